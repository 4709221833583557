/*
 * Pins the exact draw sequence of RandomSource: its first values from the starting seed as literal
 * numbers, then its results and seed against StepwiseRandom, the step-by-step reference. The same
 * comparison is carried up to RerollEntity, whose records depend on the number and order of draws.
 * A draw added or dropped leaves the two seeds apart, even where the values still look plausible.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "maintenance/random_source.h"
#include "maintenance/reroll.h"
#include "stepwise_random.h"
#include "test_support.h"

namespace {

TEST(RandomSource, FirstDrawsBelow900FromTheFixedSeed) {
  RandomSource random;
  const int expected[] = {0, 28, 774, 182, 245};
  for (int value : expected) EXPECT_EQ(random.Below(900), value);
}

TEST(RandomSource, FirstAmountsFromTheFixedSeed) {
  RandomSource random;
  const int expected[] = {361, 3, 435, 131, 399};
  for (int value : expected) EXPECT_EQ(random.Amount(), value);
}

// Below(1) moves the reference on by one step a call, so equal seeds mean that one Amount() takes
// 200 steps.
TEST(RandomSource, AmountConsumesTwoHundredSteps) {
  RandomSource fast;
  StepwiseRandom reference;
  fast.Amount();
  for (int i = 0; i < 200; ++i) reference.Below(1);
  EXPECT_EQ(fast.Seed, reference.seed);
}

TEST(RandomSource, ZeroAndOneReturnZeroAndStillAdvance) {
  for (uint16_t n : {0, 1}) {
    RandomSource random;
    for (int i = 0; i < 1000; ++i) {
      const uint32_t before = random.Seed;
      EXPECT_EQ(random.Below(n), 0);
      EXPECT_NE(random.Seed, before);
    }
  }
}

// The fast generator against the step-by-step definition over a long mixed
// sequence: every result and every Seed must agree.
TEST(RandomSource, FastFormMatchesStepwiseInLockstep) {
  RandomSource fast;
  StepwiseRandom reference;
  uint32_t pick = 12345;
  for (int i = 0; i < 1'200'000; ++i) {
    pick = pick * 1103515245u + 12345u;
    // About one call in five asks for 0 or 1, the edge cases; the rest take 16 bits from the
    // middle of pick.
    const uint16_t n = (pick >> 16) % 5 == 0 ? static_cast<uint16_t>(pick >> 24) % 2 : static_cast<uint16_t>(pick >> 8);
    ASSERT_EQ(fast.Below(n), reference.Below(n)) << "call " << i << " n " << n;
    if (i % 97 == 0) {
      ASSERT_EQ(fast.Amount(), reference.Amount()) << "amount after call " << i;
    }
    ASSERT_EQ(fast.Seed, reference.seed) << "call " << i;
  }
}

TEST(RerollEntity, FastAndStepwiseGiveTheSameRecords) {
  RandomSource fast;
  StepwiseRandom reference;
  for (uint16_t kind : {2, 3, 4, 5, 6, 7, 37, 50, 32767, 32768, 65535}) {
    EntityRecord a = FilledRecord(kind, static_cast<uint8_t>(kind));
    EntityRecord b = a;
    RerollEntity(a, fast);
    RerollEntityWith(b, reference);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "kind " << kind;
    EXPECT_EQ(fast.Seed, reference.seed) << "kind " << kind;
  }
}

// The sum is 13 * 200 + 6: Cash, Stat8 and the eleven Amounts at 200 steps each, and one step each
// for Stat2 to Stat4 and Stat9 to Stat11.
TEST(RerollEntity, ConsumesExactly2606Steps) {
  RandomSource random;
  EntityRecord record = FilledRecord(KindBank, 0);
  RerollEntity(record, random);
  StepwiseRandom reference;
  for (int i = 0; i < 2606; ++i) reference.Below(1);
  EXPECT_EQ(random.Seed, reference.seed);
}

}  // namespace
