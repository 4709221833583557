#pragma once

#include <cstdint>

#include "data/entity_record.h"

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

// Counts one record under its kind; empty slots count nowhere, kinds 7 and
// above only among the non-humans.
inline void CountKind(KindTotals& totals, uint16_t kind) {
  if (kind == KindEmpty) return;
  if (kind == KindHuman) {
    ++totals.humans;
    return;
  }
  ++totals.nonHumans;
  switch (kind) {
    case KindNetwork: ++totals.networks; break;
    case KindIsp: ++totals.isps; break;
    case KindGovernment: ++totals.governments; break;
    case KindBank: ++totals.banks; break;
    case KindHacker: ++totals.hackers; break;
    default: break;
  }
}
