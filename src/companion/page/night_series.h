// A run of recorded nights, each ranked, with every player's moves: since
// the player's previous recorded night (rank, score and cash), and in rank
// over the last 7 and 30 recorded nights. Ranks and moves are always those
// of all players and nights, however few of them are shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "companion/history/store.h"

// A player: the record index and the name together, and its hash for the
// tables that look thousands of players up on every night.
using PlayerKey = std::pair<int64_t, std::string>;
struct PlayerKeyHash {
  size_t operator()(const PlayerKey& key) const {
    return std::hash<int64_t>()(key.first) * 1000003u ^ std::hash<std::string>()(key.second);
  }
};

// One player on one night, as the lists and the page show it.
struct PlayerMoves {
  Standing standing;
  int64_t rank = 0;
  bool seenBefore = false;  // recorded on an earlier night
  int64_t previousRank = 0;
  int32_t previousScore = 0, previousCash = 0;
  // The rank 7 and 30 recorded nights back (the player's latest then), 0
  // where the player has no night that far back.
  int64_t rankBack7 = 0, rankBack30 = 0;
  // The score then, where there is such a rank.
  int32_t scoreBack7 = 0, scoreBack30 = 0;
};

// One of a player's recorded nights: its index in the recorded nights, the
// player's rank among all players that night, and its standing.
struct PlayerNight {
  size_t night;
  int64_t rank;
  Standing standing;
};

// The moves of a player on the `at`th of its nights, as VisitNightMoves
// gives them, from the player's nights alone.
PlayerMoves MovesOn(const std::vector<PlayerNight>& series, size_t at);
