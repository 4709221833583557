#include "companion/page/night_series.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "companion/page/ranking.h"

namespace {

// The farthest a move looks back, in recorded nights.
constexpr size_t Reach = 30;

struct Seen {
  size_t night;  // index into the recorded nights
  int64_t rank;
  int32_t score, cash;
};

// Where a player stood on the nights that moves look back to: the last
// Reach nights it was seen in, and the latest before those.
struct Trail {
  std::deque<Seen> recent;
  bool hasOlder = false;
  Seen older{};
};

// The player's latest night at or before `night`, or none.
const Seen* latestBy(const Trail& trail, size_t night) {
  for (auto it = trail.recent.rbegin(); it != trail.recent.rend(); ++it)
    if (it->night <= night) return &*it;
  return trail.hasOlder && trail.older.night <= night ? &trail.older : nullptr;
}

void note(Trail& trail, const Seen& seen) {
  trail.recent.push_back(seen);
  while (trail.recent.front().night + Reach < seen.night) {
    trail.older = trail.recent.front();
    trail.hasOlder = true;
    trail.recent.pop_front();
  }
}

const Seen* seenBack(const Trail& trail, size_t night, size_t back) {
  return night < back ? nullptr : latestBy(trail, night - back);
}

// Every player's trail in the order a night lists its players (by record,
// then name), so that a night's players find theirs in one walk.
struct Trails {
  std::vector<std::pair<PlayerKey, Trail>> sorted;
  std::vector<std::pair<PlayerKey, Trail>> arriving;  // players new to them tonight
};

bool before(const PlayerKey& key, const Standing& p) {
  return key.first != p.record ? key.first < p.record : key.second < p.name;
}

// The trails of a night's players (`players` in record order); those of
// players seen for the first time are kept aside until settle().
void findTrails(Trails& trails, const std::vector<Standing>& players, std::vector<Trail*>& found) {
  found.resize(players.size());
  trails.arriving.clear();
  trails.arriving.reserve(players.size());  // no reallocation: the pointers stay good
  size_t at = 0;
  for (size_t i = 0; i < players.size(); ++i) {
    const Standing& p = players[i];
    while (at < trails.sorted.size() && before(trails.sorted[at].first, p)) ++at;
    if (at < trails.sorted.size() && trails.sorted[at].first.first == p.record &&
        trails.sorted[at].first.second == p.name) {
      found[i] = &trails.sorted[at].second;
    } else {
      trails.arriving.push_back({{p.record, p.name}, Trail{}});
      found[i] = &trails.arriving.back().second;
    }
  }
}

void settle(Trails& trails) {
  if (trails.arriving.empty()) return;
  const auto middle = static_cast<std::ptrdiff_t>(trails.sorted.size());
  for (auto& arrived : trails.arriving) trails.sorted.push_back(std::move(arrived));
  trails.arriving.clear();
  std::inplace_merge(trails.sorted.begin(), trails.sorted.begin() + middle, trails.sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

bool VisitNightMoves(History& history, const std::vector<NightTotals>& nights, size_t from, size_t to,
                     const MovesVisit& visit, std::string& error, MovesBack back) {
  if (from > to || to >= nights.size()) return true;
  const size_t spanFrom = back == BackLastNightOnly ? std::min(from, to > Reach ? to - Reach : 0)
                          : from > Reach            ? from - Reach
                                                    : 0;
  // Where the history keeps each night's ranks, the nights before those
  // shown are not ranked whole: a rank there is looked up in the night's
  // ranks when a move needs it, and a player who arrives after the first
  // night read is looked up then, alone. An older history is ranked night
  // by night, and its arrivals looked up before the nights are read.
  const bool keepsRanks = HoldsRanks(history);
  std::map<PlayerKey, Trail> older;
  // Players last seen before the nights read: where they stood then.
  if (spanFrom > 0 && !keepsRanks) {
    // Only those who arrive in the nights read were anywhere else before:
    // the others are on the first of them, and stand there.
    std::set<PlayerKey> arrivals;
    std::vector<int64_t> records;
    if (!VisitArrivals(
            history, nights[spanFrom].night, nights[to].night,
            [&](int64_t record, const std::string& name) {
              if (arrivals.insert({record, name}).second) records.push_back(record);
            },
            error))
      return false;
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    std::map<std::string, std::set<PlayerKey>> lastSeen;
    if (!VisitLastNightsBefore(
            history, nights[spanFrom].night,
            [&](int64_t record, const std::string& name, const std::string& night) {
              if (arrivals.count({record, name})) lastSeen[night].insert({record, name});
            },
            error, &records))
      return false;
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < spanFrom; ++i) indexOf[nights[i].night] = i;
    std::vector<RankedPlayer> ranked;
    for (const auto& night : lastSeen) {
      const auto at = indexOf.find(night.first);
      if (at == indexOf.end()) continue;
      if (!VisitNights(
              history, night.first, night.first,
              [&](const std::string&, const std::vector<Standing>& players) {
                RankInListOrder(players, ranked);
                for (const RankedPlayer& r : ranked) {
                  const Standing& p = players[static_cast<size_t>(r.index)];
                  if (!night.second.count({p.record, p.name})) continue;
                  Trail& trail = older[{p.record, p.name}];
                  trail.hasOlder = true;
                  trail.older = {at->second, r.rank, p.score, p.cash};
                }
              },
              error))
        return false;
    }
  }
  Trails trails;
  for (auto& player : older) trails.sorted.emplace_back(player.first, std::move(player.second));
  older.clear();
  // A rank not yet known (0) is looked up in its night's ranks.
  std::map<size_t, std::vector<int32_t>> ranksOf;
  std::string failure;
  const auto rankOf = [&](const Seen& seen) -> int64_t {
    if (seen.rank || !failure.empty()) return seen.rank;
    auto kept = ranksOf.find(seen.night);
    if (kept == ranksOf.end()) {
      std::vector<int32_t> best;
      if (!ReadRanks(history, nights[seen.night].night, best, failure)) return 0;
      kept = ranksOf.emplace(seen.night, std::move(best)).first;
    }
    const std::vector<int32_t>& best = kept->second;
    const auto above = std::lower_bound(best.begin(), best.end(), seen.score, std::greater<int32_t>());
    if (above != best.end() && *above == seen.score) return above - best.begin() + 1;
    failure = "damaged (ranks no history holds)";
    return 0;
  };
  // Where a player who arrives after the first night read last stood.
  const auto lookUpOlder = [&](const PlayerKey& key, Trail& trail) {
    bool found = false;
    std::string first, last;
    Standing standing;
    if (!ReadRunBefore(history, key.first, key.second, nights[spanFrom].night, found, first, last, standing, failure) ||
        !found)
      return;
    const auto after = std::upper_bound(nights.begin(), nights.begin() + static_cast<std::ptrdiff_t>(spanFrom), last,
                                        [](const std::string& night, const NightTotals& n) { return night < n.night; });
    if (after == nights.begin()) return;
    trail.hasOlder = true;
    trail.older = {static_cast<size_t>(after - nights.begin()) - 1, 0, standing.score, standing.cash};
  };
  size_t at = spanFrom;
  std::vector<RankedPlayer> ranked;
  std::vector<PlayerMoves> shown;
  std::vector<Trail*> found;
  const bool read = VisitNights(
      history, nights[spanFrom].night, nights[to].night,
      [&](const std::string& night, const std::vector<Standing>& players) {
        if (!failure.empty()) return;
        while (at < to && nights[at].night < night) ++at;
        findTrails(trails, players, found);
        if (keepsRanks && at > spanFrom && spanFrom > 0)
          for (auto& arrived : trails.arriving) lookUpOlder(arrived.first, arrived.second);
        if (keepsRanks && at < from) {
          for (size_t i = 0; i < players.size(); ++i) note(*found[i], {at, 0, players[i].score, players[i].cash});
          settle(trails);
          return;
        }
        // Players come in record order, so their places order ties as
        // their record indexes would.
        RankInListOrder(players, ranked);
        shown.clear();
        for (const RankedPlayer& r : ranked) {
          const Standing& p = players[static_cast<size_t>(r.index)];
          Trail& trail = *found[static_cast<size_t>(r.index)];
          if (at >= from) {
            PlayerMoves moves;
            moves.standing = p;
            moves.rank = r.rank;
            if (const Seen* before = at > 0 ? latestBy(trail, at - 1) : nullptr) {
              moves.seenBefore = true;
              moves.previousRank = rankOf(*before);
              moves.previousScore = before->score;
              moves.previousCash = before->cash;
            }
            if (back == BackEveryNight || at == to) {
              if (const Seen* then = seenBack(trail, at, 7)) {
                moves.rankBack7 = rankOf(*then);
                moves.scoreBack7 = then->score;
              }
              if (const Seen* then = seenBack(trail, at, 30)) {
                moves.rankBack30 = rankOf(*then);
                moves.scoreBack30 = then->score;
              }
            }
            shown.push_back(moves);
          }
          note(trail, {at, r.rank, p.score, p.cash});
        }
        settle(trails);
        if (at >= from && failure.empty()) visit(night, shown);
      },
      error);
  if (read && !failure.empty()) error = failure;
  return read && failure.empty();
}

bool ReadPlayerNights(History& history, const std::vector<NightTotals>& nights, size_t to,
                      const std::vector<PlayerKey>& players, std::vector<std::vector<PlayerNight>>& series,
                      std::string& error) {
  series.assign(players.size(), {});
  if (to >= nights.size()) return true;
  const auto indexOf = [&](const std::string& night) {
    return static_cast<size_t>(
        std::lower_bound(nights.begin(), nights.begin() + static_cast<std::ptrdiff_t>(to) + 1, night,
                         [](const NightTotals& n, const std::string& d) { return n.night < d; }) -
        nights.begin());
  };
  // Each player's runs laid over the recorded nights they cover.
  for (size_t i = 0; i < players.size(); ++i)
    if (!VisitPlayerRuns(
            history, players[i].first, players[i].second, nights[to].night,
            [&](const std::string& first, const std::string& last, const Standing& standing) {
              for (size_t n = indexOf(first); n <= to && nights[n].night <= last; ++n)
                series[i].push_back({n, 0, standing});
            },
            error))
      return false;
  // Then every night any of them played is looked up once, in order.
  std::vector<std::pair<size_t, PlayerNight*>> wanted;
  for (auto& nightsOfOne : series)
    for (PlayerNight& n : nightsOfOne) wanted.push_back({n.night, &n});
  std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int32_t> best;
  for (size_t i = 0; i < wanted.size(); ++i) {
    const size_t night = wanted[i].first;
    if ((i == 0 || wanted[i - 1].first != night) && !ReadRanks(history, nights[night].night, best, error)) return false;
    // Ranks that do not hold the night's players, or this one's score, are
    // no history's.
    PlayerNight& n = *wanted[i].second;
    const auto above = std::lower_bound(best.begin(), best.end(), n.standing.score, std::greater<int32_t>());
    if (static_cast<int64_t>(best.size()) != nights[night].totals.humans || above == best.end() ||
        *above != n.standing.score) {
      error = "damaged (ranks no history holds)";
      return false;
    }
    n.rank = above - best.begin() + 1;
  }
  return true;
}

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
