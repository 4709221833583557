// The run's fixed-seed generator: a 32-bit linear congruential generator that
// starts at 0 and is never reseeded, so a run is a fixed function of its data.
#pragma once

#include <cstdint>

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

// The generator's state and the two draws the re-roll makes of it.
struct RandomSource {
  uint32_t Seed = 0;

  // One generator step, then floor(Seed * n / 2^32): 0..n-1, or 0 for n = 0.
  uint16_t Below(uint16_t n) {
    Seed = Seed * RandomMultiplier + RandomIncrement;
    return DrawBelow(Seed, n);
  }

  // A uniform draw below a uniform draw, 1..900, leaning to small values.
  // It stands for 100 draws below 900 and then 100 below the last of them;
  // only the 100th of each decides the result, so the 99 before it are
  // skipped in one multiply-add. Seed ends exactly 200 steps on.
  uint16_t Amount() {
    constexpr AffineStep hundred = ComposeSteps(100);
    Seed = Seed * hundred.multiplier + hundred.increment;
    const uint16_t a = static_cast<uint16_t>(DrawBelow(Seed, 900) + 1);
    Seed = Seed * hundred.multiplier + hundred.increment;
    return static_cast<uint16_t>(DrawBelow(Seed, a) + 1);
  }
};
