// The entity re-roll through the real program on a real file.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct Rolled {
  int32_t cash, stat2, stat3, stat4;
  int32_t amounts[11];
  int32_t stat7, stat8;
  uint16_t stat9, stat10, stat11;
};

// The numbers of the first entity re-rolled in a run, for kind 2 and k = -1.
const Rolled FirstNetwork = {722, 34, 46, 46, {160, 454, 78, 4, 792, 896, 106, 122, 178, 1532, 304},
                             100, 42, 4,  76, 66};
// Kind 65535 scales as -1, so these are the draws behind FirstNetwork with the sign turned: Cash
// 722 / 2 = 361 gives -361. The last three fields are unsigned 16-bit, where -2 reads as 65534,
// -38 as 65498 and -33 as 65503.
const Rolled FirstMinusOne = {-361, -17, -23,   -23,   {-80, -227, -39, -2, -396, -448, -53, -61, -89, -766, -152},
                              -50,  -21, 65534, 65498, 65503};

// The fields compared with literals get the same value whatever the kind; the others come from the
// draws. Kind and the texts are left to the callers.
void ExpectRolled(const EntityRecord& r, const Rolled& want) {
  EXPECT_EQ(Get(r.Stat1), 1);
  EXPECT_EQ(Get(r.Score), 0);
  EXPECT_EQ(Get(r.Quota), 0);
  EXPECT_EQ(Get(r.Cash), want.cash);
  EXPECT_EQ(Get(r.Stat2), want.stat2);
  EXPECT_EQ(Get(r.Stat3), want.stat3);
  EXPECT_EQ(Get(r.Stat4), want.stat4);
  EXPECT_EQ(Get(r.Stat5), 0);
  EXPECT_EQ(Get(r.Stat6), 0);
  for (int j = 0; j < 11; ++j) EXPECT_EQ(Get(r.Amounts[j]), want.amounts[j]) << "Amounts " << j;
  EXPECT_EQ(Get(r.Stat7), want.stat7);
  EXPECT_EQ(Get(r.Stat8), want.stat8);
  EXPECT_EQ(Get(r.Stat9), want.stat9);
  EXPECT_EQ(Get(r.Stat10), want.stat10);
  EXPECT_EQ(Get(r.Stat11), want.stat11);
  for (int j = 0; j < 15; ++j) EXPECT_EQ(Get(r.Tail[j]), 0) << "Tail " << j;
}

// The status is checked with EXPECT, not ASSERT, because gtest's fatal assertions need a function
// that returns void.
std::string RunOver(const std::string& game) {
  const MaintainedFiles after = MaintainWorld(game);
  EXPECT_EQ(after.run.status, 0);
  EXPECT_EQ(after.run.out, "");
  return after.game;
}

TEST(Reroll, FirstNetworkGetsTheKnownNumbersAndKeepsItsIdentity) {
  const EntityRecord before = FilledRecord(KindNetwork, 0xA5);
  const std::string after = RunOver(GameFile({before}));
  ExpectRolled(RecordAt(after, 1), FirstNetwork);
  // Record 0 is the game's own, so the first entity starts at RecordSize. Its first 104 bytes hold
  // the texts, which a re-roll must leave alone when their lengths are within bounds.
  EXPECT_EQ(after.substr(RecordSize, 104), RecordBytes(before).substr(0, 104));
}

// The network in record 2 still gets the first entity's numbers, which it could not if the human
// before it had moved the generator on.
TEST(Reroll, HumanPlayersDrawNothing) {
  const std::string after = RunOver(GameFile({HumanRecord("d", "n", "i", 0, 0), FilledRecord(KindNetwork, 0x01)}));
  ExpectRolled(RecordAt(after, 2), FirstNetwork);
}

// Both records go in identical, so a difference afterwards can come only from the generator having
// moved on.
TEST(Reroll, SecondEntityGetsTheNextDraws) {
  const std::string after = RunOver(GameFile({FilledRecord(KindNetwork, 1), FilledRecord(KindNetwork, 1)}));
  ExpectRolled(RecordAt(after, 1), FirstNetwork);
  EXPECT_NE(after.substr(RecordSize, RecordSize), after.substr(2 * RecordSize, RecordSize));
  EXPECT_NE(Get(RecordAt(after, 2).Cash), FirstNetwork.cash);
}

// The first entity's draws scaled by a large kind: the 16-bit products wrap,
// the 32-bit ones do not.
TEST(Reroll, KindsAbove36WrapSixteenBitProducts) {
  // The draws are those of FirstNetwork halved: 361 for Cash, 766 for Amounts[9]. Wrapping takes
  // off 65,536, so 36,100 becomes -29,436 and 38,300 becomes -27,236. With 900 as the largest
  // draw, kind 36 still fits (32,400) and kind 37 may not (33,300).
  const struct {
    const char* field;
    uint16_t kind;
    int32_t (*read)(const EntityRecord&);
    int32_t value;
  } cases[] = {
      {"Cash", 100, [](const EntityRecord& r) { return Get(r.Cash); }, -29436},             // 361 * 100 = 36,100 wraps
      {"Amounts[9]", 50, [](const EntityRecord& r) { return Get(r.Amounts[9]); }, -27236},  // 766 * 50 = 38,300
      {"Stat2", 50, [](const EntityRecord& r) { return Get(r.Stat2); }, 850},
      {"Stat7", 50, [](const EntityRecord& r) { return Get(r.Stat7); }, 2500},
  };
  // Each case has a run of its own, so that its entity is the first and gets the same draws.
  for (const auto& c : cases)
    EXPECT_EQ(c.read(RecordAt(RunOver(GameFile({FilledRecord(c.kind, 0)})), 1)), c.value)
        << c.field << " kind " << c.kind;
}

TEST(Reroll, KindsFrom32768ScaleNegative) {
  const EntityRecord after = RecordAt(RunOver(GameFile({FilledRecord(65535, 0x5C)})), 1);
  ExpectRolled(after, FirstMinusOne);
  EXPECT_EQ(Get(after.Kind), 65535);
}

// Only the four length bytes, at offsets 0, 16, 67 and 93, may change, to 15, 50, 15 and 10. The
// characters beyond the new length stay in the record, so the rest of the 104 bytes must match.
TEST(Reroll, TextLengthsAboveMaximumAreCutKeepingCharacters) {
  EntityRecord before = FilledRecord(KindBank, 0x41);
  before.Name.Length = 20;
  before.LongText.Length = 255;
  before.GameIp.Length = 16;
  before.DatePlayed.Length = 11;
  const std::string after = RunOver(GameFile({before})).substr(RecordSize, RecordSize);
  std::string expected = RecordBytes(before).substr(0, 104);
  expected[0] = 15;
  expected[16] = 50;
  expected[67] = 15;
  expected[93] = 10;
  EXPECT_EQ(after.substr(0, 104), expected);
}

// Kinds 2 to 6 keep the largest product at 900 * 6 = 5,400, so nothing wraps and the bounds hold
// as plain multiples of the kind. The lower bound is k, not 0, because a draw counts from 1.
TEST(Reroll, EveryFieldLandsInItsRangeForNamedKinds) {
  std::vector<EntityRecord> records;
  for (int i = 0; i < 5000; ++i)
    records.push_back(FilledRecord(static_cast<uint16_t>(2 + i % 5), static_cast<uint8_t>(i)));
  const std::string game = GameFile(records);
  const std::string after = RunOver(game);
  for (int i = 1; i <= 5000; ++i) {
    const EntityRecord r = RecordAt(after, i);
    const int k = Get(r.Kind);
    const auto within = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    ASSERT_TRUE(within(Get(r.Cash), k, 900 * k)) << i;
    ASSERT_TRUE(within(Get(r.Stat8), k, 900 * k)) << i;
    for (const LeI32& a : r.Amounts) ASSERT_TRUE(within(Get(a), k, 900 * k)) << i;
    for (int32_t v : {Get(r.Stat2), Get(r.Stat3), int32_t{Get(r.Stat9)}, int32_t{Get(r.Stat10)}})
      ASSERT_TRUE(within(v, k, 50 * k)) << i;
    ASSERT_TRUE(within(Get(r.Stat4), k, 100 * k)) << i;
    ASSERT_TRUE(within(Get(r.Stat11), k, 60 * k)) << i;
    ASSERT_EQ(Get(r.Stat7), 50 * k) << i;
    ASSERT_EQ(after.substr(i * RecordSize, 104), game.substr(i * RecordSize, 104)) << i;
  }
}

}  // namespace
