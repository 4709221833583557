#pragma once

#include <cstdint>

// The run's counts by kind. Wider than the game's own 16- and 32-bit
// counters so that no file, however large, makes a count wrap.
struct KindTotals {
  int64_t humans = 0;
  int64_t nonHumans = 0;  // kind 2 and above
  int64_t networks = 0;
  int64_t isps = 0;
  int64_t governments = 0;
  int64_t banks = 0;
  int64_t hackers = 0;
};
