#include "companion/page/night_series.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "companion/page/ranking.h"

namespace {

// The farthest a move looks back, in recorded nights.
constexpr size_t Reach = 30;

using PlayerKey = std::pair<int64_t, std::string>;

struct Seen {
  size_t night;  // index into the recorded nights
  int64_t rank;
  int32_t score, cash;
};

// Where a player stood on the nights that moves look back to: the last
// Reach nights it was seen in, and the latest before those.
struct Trail {
  std::vector<Seen> recent;
  bool hasOlder = false;
  Seen older{};
  size_t firstSeen = SIZE_MAX;  // the first night read on which it was seen
  bool lookedUp = false;        // its nights before those read were asked for
};

// The player's latest night at or before `night`, or none.
const Seen* latestBy(const Trail& trail, size_t night) {
  for (auto it = trail.recent.rbegin(); it != trail.recent.rend(); ++it)
    if (it->night <= night) return &*it;
  return trail.hasOlder && trail.older.night <= night ? &trail.older : nullptr;
}

void note(Trail& trail, const Seen& seen) {
  if (trail.firstSeen == SIZE_MAX) trail.firstSeen = seen.night;
  trail.recent.push_back(seen);
  while (trail.recent.front().night + Reach < seen.night) {
    trail.older = trail.recent.front();
    trail.hasOlder = true;
    trail.recent.erase(trail.recent.begin());
  }
}

int64_t rankBack(const Trail& trail, size_t night, size_t back) {
  if (night < back) return 0;
  const Seen* then = latestBy(trail, night - back);
  return then ? then->rank : 0;
}

}  // namespace

bool VisitNightMoves(History& history, const std::vector<NightTotals>& nights, size_t from, size_t to,
                     const MovesVisit& visit, std::string& error) {
  if (from > to || to >= nights.size()) return true;
  const size_t spanFrom = from > Reach ? from - Reach : 0;
  std::map<PlayerKey, Trail> trails;
  // A player first seen after the first night read may have stood somewhere
  // before it: looked up, by the player, when first shown; the ranks of
  // such a night are worked out once.
  std::map<std::string, std::map<PlayerKey, int64_t>> ranksOn;
  std::string lookupError;
  const auto lookUp = [&](const Standing& p, Trail& trail) {
    trail.lookedUp = true;
    std::string night;
    int32_t cash = 0, score = 0;
    if (!ReadLastNightBefore(history, p.record, p.name, nights[spanFrom].night, night, cash, score, lookupError) ||
        night.empty())
      return;
    const auto placed = std::lower_bound(nights.begin(), nights.end(), night,
                                         [](const NightTotals& n, const std::string& d) { return n.night < d; });
    if (placed == nights.end() || placed->night != night) return;
    auto ranks = ranksOn.find(night);
    if (ranks == ranksOn.end()) {
      ranks = ranksOn.emplace(night, std::map<PlayerKey, int64_t>()).first;
      std::vector<RankedPlayer> then;
      VisitNights(
          history, night, night,
          [&](const std::string&, const std::vector<Standing>& players) {
            RankInListOrder(players, then);
            for (const RankedPlayer& r : then) {
              const Standing& q = players[static_cast<size_t>(r.index)];
              ranks->second[{q.record, q.name}] = r.rank;
            }
          },
          lookupError);
    }
    const auto rank = ranks->second.find({p.record, p.name});
    if (rank == ranks->second.end() || trail.hasOlder) return;
    trail.hasOlder = true;
    trail.older = {static_cast<size_t>(placed - nights.begin()), rank->second, score, cash};
  };
  size_t at = spanFrom;
  std::vector<RankedPlayer> ranked;
  std::vector<PlayerMoves> shown;
  const bool read = VisitNights(
      history, nights[spanFrom].night, nights[to].night,
      [&](const std::string& night, const std::vector<Standing>& players) {
        while (at < to && nights[at].night < night) ++at;
        // Players come in record order, so their places order ties as
        // their record indexes would.
        RankInListOrder(players, ranked);
        shown.clear();
        for (const RankedPlayer& r : ranked) {
          const Standing& p = players[static_cast<size_t>(r.index)];
          Trail& trail = trails[{p.record, p.name}];
          if (at >= from && spanFrom > 0 && !trail.lookedUp && trail.firstSeen != spanFrom) lookUp(p, trail);
          if (at >= from) {
            PlayerMoves moves;
            moves.standing = p;
            moves.rank = r.rank;
            if (const Seen* before = at > 0 ? latestBy(trail, at - 1) : nullptr) {
              moves.seenBefore = true;
              moves.previousRank = before->rank;
              moves.previousScore = before->score;
              moves.previousCash = before->cash;
            }
            moves.rankBack7 = rankBack(trail, at, 7);
            moves.rankBack30 = rankBack(trail, at, 30);
            shown.push_back(moves);
          }
          note(trail, {at, r.rank, p.score, p.cash});
        }
        if (at >= from) visit(night, shown);
      },
      error);
  if (read && !lookupError.empty()) error = lookupError;
  return read && lookupError.empty();
}
