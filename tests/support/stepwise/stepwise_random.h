// The generator exactly as defined, one step per draw, 200 per amount: the
// reference the fast generator is checked against and benchmarked beside.
#pragma once

#include <cstdint>

struct StepwiseRandom {
  uint32_t seed = 0;
  int Below(uint16_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int>((uint64_t{seed} * n) >> 32);
  }
  int Amount() {
    int a = 0;
    for (int i = 0; i < 100; ++i) a = Below(900) + 1;
    int b = 0;
    for (int i = 0; i < 100; ++i) b = Below(static_cast<uint16_t>(a)) + 1;
    return b;
  }
};
