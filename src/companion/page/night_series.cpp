/*
 * Works out a player's moves on one of its nights from that player's own nights, which must be in
 * rising order of night for the search to hold. A night back that isn't found leaves its fields at
 * 0.
 */
#include "companion/page/night_series.h"

#include <algorithm>

PlayerMoves MovesOn(const std::vector<PlayerNight>& series, size_t at) {
  const PlayerNight& now = series[at];
  PlayerMoves moves;
  moves.standing = now.standing;
  moves.rank = now.rank;
  if (at > 0) {
    const PlayerNight& before = series[at - 1];
    moves.seenBefore = true;
    moves.previousRank = before.rank;
    moves.previousScore = before.standing.score;
    moves.previousCash = before.standing.cash;
  }
  // The player's latest night at least `back` recorded nights ago.
  const auto then = [&](size_t back) -> const PlayerNight* {
    // Without this the unsigned subtraction below would wrap. With nights 0, 4 and 9 and the last
    // asked for, 7 back means night 2 or earlier, so night 0 is taken.
    if (now.night < back) return nullptr;
    const auto after =
        std::upper_bound(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(at), now.night - back,
                         [](size_t night, const PlayerNight& n) { return night < n.night; });
    return after == series.begin() ? nullptr : &*(after - 1);
  };
  if (const PlayerNight* back = then(7)) {
    moves.rankBack7 = back->rank;
    moves.scoreBack7 = back->standing.score;
  }
  if (const PlayerNight* back = then(30)) {
    moves.rankBack30 = back->rank;
    moves.scoreBack30 = back->standing.score;
  }
  return moves;
}
