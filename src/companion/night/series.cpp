#include "companion/night/series.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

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
// Reach nights it was seen in, and the latest before those. A night's
// players are each found in their trails, so those are kept in place, one
// ring of nights each, rather than in blocks of their own.
struct Trail {
  Seen recent[Reach + 1];  // from `start`, oldest first; a player is seen once a night
  uint32_t start = 0, size = 0;
  bool hasOlder = false;
  Seen older{};

  const Seen& at(size_t i) const { return recent[(start + i) % (Reach + 1)]; }
};

// The player's latest night at or before `night`, or none.
const Seen* latestBy(const Trail& trail, size_t night) {
  for (size_t i = trail.size; i-- > 0;)
    if (trail.at(i).night <= night) return &trail.at(i);
  return trail.hasOlder && trail.older.night <= night ? &trail.older : nullptr;
}

void note(Trail& trail, const Seen& seen) {
  // The nights now out of reach go first, which leaves room for this one:
  // nights only go forward.
  while (trail.size > 0 && (trail.at(0).night + Reach < seen.night || trail.size == Reach + 1)) {
    trail.older = trail.at(0);
    trail.hasOlder = true;
    trail.start = (trail.start + 1) % (Reach + 1);
    --trail.size;
  }
  trail.recent[(trail.start + trail.size) % (Reach + 1)] = seen;
  ++trail.size;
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
  // On the first night read every player arrives, in order: the trails are
  // taken as they are, not moved into a second block of memory.
  if (trails.sorted.empty()) {
    trails.sorted.swap(trails.arriving);
    return;
  }
  const auto middle = static_cast<std::ptrdiff_t>(trails.sorted.size());
  for (auto& arrived : trails.arriving) trails.sorted.push_back(std::move(arrived));
  trails.arriving.clear();
  std::inplace_merge(trails.sorted.begin(), trails.sorted.begin() + middle, trails.sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// A score's rank in a night's ranks (best first), or 0 where the ranks do
// not hold it, which no history's do.
int64_t rankIn(const std::vector<int32_t>& best, int32_t score) {
  const auto above = std::lower_bound(best.begin(), best.end(), score, std::greater<int32_t>());
  return above != best.end() && *above == score ? above - best.begin() + 1 : 0;
}

// Ranks looked up in the nights' ranks, each night read once; a rank not
// found there is damage, kept in `failure`, after which every rank is 0.
struct RankLookup {
  History& history;
  const std::vector<NightTotals>& nights;
  std::map<size_t, std::vector<int32_t>> kept;
  std::string failure;

  int64_t of(size_t night, int32_t score) {
    if (!failure.empty()) return 0;
    auto found = kept.find(night);
    if (found == kept.end()) {
      std::vector<int32_t> best;
      if (!ReadRanks(history, nights[night].night, best, failure)) return 0;
      found = kept.emplace(night, std::move(best)).first;
    }
    const int64_t rank = rankIn(found->second, score);
    if (!rank) failure = "damaged (ranks no history holds)";
    return rank;
  }
};

// Where a player not on the night `spanFrom` last stood before it, its
// rank still to be looked up (0); false where the player was never there.
bool lastBefore(RankLookup& ranks, size_t spanFrom, const PlayerKey& key, Seen& seen) {
  bool found = false;
  std::string first, last;
  Standing standing;
  if (!ranks.failure.empty() || spanFrom == 0 ||
      !ReadRunBefore(ranks.history, key.first, key.second, ranks.nights[spanFrom].night, found, first, last, standing,
                     ranks.failure) ||
      !found)
    return false;
  const auto begin = ranks.nights.begin();
  const auto after = std::upper_bound(begin, begin + static_cast<std::ptrdiff_t>(spanFrom), last,
                                      [](const std::string& night, const NightTotals& n) { return night < n.night; });
  if (after == begin) return false;
  seen = {static_cast<size_t>(after - begin) - 1, 0, standing.score, standing.cash};
  return true;
}

// One night's moves alone, from the runs that reach into it and the Reach
// recorded nights before it, without reading those nights whole: a player's
// latest night by a given one is read off the player's runs, and its rank
// off that night's ranks. Only where the history keeps them.
bool oneNightMoves(History& history, const std::vector<NightTotals>& nights, size_t n, const MovesVisit& visit,
                   std::string& error) {
  const size_t spanFrom = n > Reach ? n - Reach : 0;
  const auto begin = nights.begin() + static_cast<std::ptrdiff_t>(spanFrom);
  const auto end = nights.begin() + static_cast<std::ptrdiff_t>(n) + 1;
  // Each player's runs as the recorded nights they cover, within the window.
  struct Span {
    size_t first, last;
    Standing standing;
  };
  std::unordered_map<PlayerKey, std::vector<Span>, PlayerKeyHash> spans;
  if (!VisitRunsWithin(
          history, nights[spanFrom].night, nights[n].night,
          [&](const std::string& first, const std::string& last, const Standing& standing) {
            const auto from = std::lower_bound(begin, end, first,
                                               [](const NightTotals& t, const std::string& d) { return t.night < d; });
            const auto to = std::upper_bound(begin, end, last,
                                             [](const std::string& d, const NightTotals& t) { return d < t.night; });
            if (from >= to) return;  // no recorded night in it
            spans[{standing.record, standing.name}].push_back(
                {static_cast<size_t>(from - nights.begin()), static_cast<size_t>(to - nights.begin()) - 1, standing});
          },
          error))
    return false;
  // Tonight's players in record order, which breaks ties: each with runs
  // that follow one another, one player a record.
  std::vector<std::pair<PlayerKey, std::vector<Span>*>> here;
  bool good = true;
  for (auto& player : spans) {
    std::vector<Span>& runs = player.second;
    std::sort(runs.begin(), runs.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    for (size_t i = 1; i < runs.size(); ++i) good = good && runs[i - 1].last < runs[i].first;
    if (runs.back().last == n) here.push_back({player.first, &runs});
  }
  std::sort(here.begin(), here.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < here.size(); ++i) good = good && here[i - 1].first.first != here[i].first.first;
  if (!good) {
    error = "damaged (runs of nights no history holds)";
    return false;
  }
  std::vector<Standing> players;
  players.reserve(here.size());
  for (const auto& player : here) players.push_back(player.second->back().standing);
  std::vector<RankedPlayer> ranked;
  RankInListOrder(players, ranked);
  RankLookup ranks{history, nights, {}, {}};
  std::vector<PlayerMoves> shown;
  shown.reserve(ranked.size());
  for (const RankedPlayer& r : ranked) {
    const auto& player = here[static_cast<size_t>(r.index)];
    const std::vector<Span>& runs = *player.second;
    bool looked = false, older = false;
    Seen before{};
    // The player's latest night by `night`, and where it stood then.
    const auto latest = [&](size_t night, Seen& seen) {
      for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (it->first <= night) {
          const size_t on = std::min(it->last, night);
          seen = {on, ranks.of(on, it->standing.score), it->standing.score, it->standing.cash};
          return true;
        }
      if (!looked) older = lastBefore(ranks, spanFrom, player.first, before);
      looked = true;
      if (older) seen = {before.night, ranks.of(before.night, before.score), before.score, before.cash};
      return older;
    };
    PlayerMoves moves;
    moves.standing = players[static_cast<size_t>(r.index)];
    moves.rank = r.rank;
    Seen seen{};
    if (n > 0 && latest(n - 1, seen)) {
      moves.seenBefore = true;
      moves.previousRank = seen.rank;
      moves.previousScore = seen.score;
      moves.previousCash = seen.cash;
    }
    if (n >= 7 && latest(n - 7, seen)) {
      moves.rankBack7 = seen.rank;
      moves.scoreBack7 = seen.score;
    }
    if (n >= 30 && latest(n - 30, seen)) {
      moves.rankBack30 = seen.rank;
      moves.scoreBack30 = seen.score;
    }
    shown.push_back(moves);
  }
  if (!ranks.failure.empty()) {
    error = ranks.failure;
    return false;
  }
  visit(nights[n].night, shown);
  return true;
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
  if (keepsRanks && from == to && from > 0) return oneNightMoves(history, nights, to, visit, error);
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
  RankLookup ranks{history, nights, {}, {}};
  std::string& failure = ranks.failure;
  const auto rankOf = [&](const Seen& seen) { return seen.rank ? seen.rank : ranks.of(seen.night, seen.score); };
  const auto lookUpOlder = [&](const PlayerKey& key, Trail& trail) {
    trail.hasOlder = lastBefore(ranks, spanFrom, key, trail.older);
  };
  size_t at = spanFrom;
  std::vector<RankedPlayer> ranked;
  std::vector<PlayerMoves> shown;
  std::vector<Trail*> found;
  std::vector<int64_t> rankOn;     // by place in record order
  std::vector<PlayerMoves> moved;  // likewise, without standing and rank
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
        rankOn.resize(players.size());
        for (const RankedPlayer& r : ranked) rankOn[static_cast<size_t>(r.index)] = r.rank;
        // The trails are walked in record order, as they are kept; the
        // moves are then listed best first.
        moved.resize(players.size());
        for (size_t i = 0; i < players.size(); ++i) {
          const Standing& p = players[i];
          Trail& trail = *found[i];
          if (at >= from) {
            PlayerMoves& moves = moved[i];
            moves = PlayerMoves();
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
          }
          note(trail, {at, rankOn[i], p.score, p.cash});
        }
        shown.clear();
        if (at >= from)
          for (const RankedPlayer& r : ranked) {
            shown.push_back(moved[static_cast<size_t>(r.index)]);
            shown.back().standing = players[static_cast<size_t>(r.index)];
            shown.back().rank = r.rank;
          }
        settle(trails);
        if (at >= from && failure.empty()) visit(night, shown);
      },
      error);
  if (read && !failure.empty()) error = failure;
  return read && failure.empty();
}

bool VisitPlayerNights(History& history, const std::vector<NightTotals>& nights, size_t to,
                       const std::vector<PlayerKey>& players, const PlayerNightVisit& visit, std::string& error) {
  if (to >= nights.size()) return true;
  const auto indexOf = [&](const std::string& night) {
    return static_cast<size_t>(
        std::lower_bound(nights.begin(), nights.begin() + static_cast<std::ptrdiff_t>(to) + 1, night,
                         [](const NightTotals& n, const std::string& d) { return n.night < d; }) -
        nights.begin());
  };
  // Each player's runs, as the recorded nights they cover: a run is kept,
  // never the nights it stands for.
  struct Run {
    size_t first, last;  // indexes into `nights`, inclusive
    Standing standing;
  };
  std::vector<std::vector<Run>> runs(players.size());
  for (size_t i = 0; i < players.size(); ++i)
    if (!VisitPlayerRuns(
            history, players[i].first, players[i].second, "", nights[to].night,
            [&](const std::string& first, const std::string& last, const Standing& standing) {
              const size_t from = indexOf(first);
              size_t end = from;
              while (end <= to && nights[end].night <= last) ++end;
              if (end > from) runs[i].push_back({from, end - 1, standing});
            },
            error))
      return false;
  // Then night by night, in one pass over the nights' ranks: each night
  // has the ranks of the latest night by it that keeps its own.
  std::vector<size_t> at(players.size(), 0);
  std::vector<int32_t> best;
  std::string damage;
  size_t night = 0;
  const auto through = [&](const std::string* next) {
    for (; night <= to && (!next || nights[night].night < *next); ++night)
      for (size_t i = 0; i < players.size(); ++i) {
        while (at[i] < runs[i].size() && runs[i][at[i]].last < night) ++at[i];
        if (at[i] == runs[i].size() || runs[i][at[i]].first > night) continue;
        if (!damage.empty()) {
          error = damage;
          return false;
        }
        // Ranks that do not hold the night's players, or this one's score,
        // are no history's.
        const Standing& standing = runs[i][at[i]].standing;
        const int64_t rank = rankIn(best, standing.score);
        if (static_cast<int64_t>(best.size()) != nights[night].totals.humans || !rank) {
          error = "damaged (ranks no history holds)";
          return false;
        }
        visit(i, night, rank, standing);
      }
    return true;
  };
  bool good = true;
  if (!VisitRanks(
          history, nights[to].night,
          [&](const std::string& from, const std::vector<int32_t>& scores, const std::string& wrong) {
            good = through(&from);
            best = scores;
            damage = wrong;
            return good && night <= to;
          },
          error))
    return false;
  return good && through(nullptr);
}

bool ReadPlayerNights(History& history, const std::vector<NightTotals>& nights, size_t to,
                      const std::vector<PlayerKey>& players, std::vector<std::vector<PlayerNight>>& series,
                      std::string& error) {
  series.assign(players.size(), {});
  return VisitPlayerNights(
      history, nights, to, players,
      [&](size_t player, size_t night, int64_t rank, const Standing& standing) {
        series[player].push_back({night, rank, standing});
      },
      error);
}
