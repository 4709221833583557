// The run's fixed-seed generator: a 32-bit linear congruential generator that
// starts at 0 and is never reseeded, so a run is a fixed function of its data.
#pragma once

#include <cstdint>

struct RandomSource {
  uint32_t Seed = 0;
};

constexpr uint32_t RandomMultiplier = 134775813u;  // 0x08088405
constexpr uint32_t RandomIncrement = 1u;

// n steps of Seed := Seed * a + c compose to one affine map.
struct AffineStep {
  uint32_t multiplier;
  uint32_t increment;
};

constexpr AffineStep ComposeSteps(unsigned steps) {
  AffineStep total{1u, 0u};
  for (unsigned i = 0; i < steps; ++i) {
    total.multiplier *= RandomMultiplier;
    total.increment = total.increment * RandomMultiplier + RandomIncrement;
  }
  return total;
}

// floor(seed * n / 2^32): where a step's seed lands among n values.
inline uint16_t DrawBelow(uint32_t seed, uint16_t n) { return static_cast<uint16_t>((uint64_t{seed} * n) >> 32); }

// One generator step, then floor(Seed * n / 2^32): 0..n-1, or 0 for n = 0.
inline uint16_t RandomBelow(RandomSource& random, uint16_t n) {
  random.Seed = random.Seed * RandomMultiplier + RandomIncrement;
  return DrawBelow(random.Seed, n);
}

// A uniform draw below a uniform draw, 1..900, leaning to small values.
// It stands for 100 draws below 900 and then 100 below the last of them;
// only the 100th of each decides the result, so the 99 before it are
// skipped in one multiply-add. Seed ends exactly 200 steps on.
inline uint16_t RandomAmount(RandomSource& random) {
  constexpr AffineStep hundred = ComposeSteps(100);
  random.Seed = random.Seed * hundred.multiplier + hundred.increment;
  const uint16_t a = static_cast<uint16_t>(DrawBelow(random.Seed, 900) + 1);
  random.Seed = random.Seed * hundred.multiplier + hundred.increment;
  return static_cast<uint16_t>(DrawBelow(random.Seed, a) + 1);
}
