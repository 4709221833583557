#include "companion/page/league_table.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "companion/cli/night.h"
#include "companion/page/ranking.h"

namespace {

// Whether `night` is QuietDays or more before `newest`.
bool quietBy(const std::string& night, const std::string& newest) {
  std::string day = night;
  for (int i = 0; i < QuietDays; ++i)
    if (!DayAfter(day, day)) return false;  // nothing comes after the last day
  return day <= newest;
}

// The place in `night` of the player who was the one at `place` of
// `latest`: the same name, and as many of it before; -1 for none.
int64_t placeBefore(const LeagueNight& latest, size_t place, const LeagueNight& night) {
  const std::string& name = latest.players[place].name;
  int64_t same = 0;
  for (size_t i = 0; i < place; ++i) same += latest.players[i].name == name;
  for (size_t i = 0; i < night.players.size(); ++i)
    if (night.players[i].name == name && same-- == 0) return static_cast<int64_t>(i);
  return -1;
}

// The same for every player of `latest` at once, in one pass over each
// night: for a board with many players shown, where a search a row would
// make the page take the square of the board's players.
std::vector<int64_t> placesBefore(const LeagueNight& latest, const LeagueNight& night) {
  std::unordered_map<std::string_view, std::vector<int64_t>> places;
  for (size_t i = 0; i < night.players.size(); ++i) places[night.players[i].name].push_back(static_cast<int64_t>(i));
  std::unordered_map<std::string_view, size_t> seen;
  std::vector<int64_t> found(latest.players.size(), -1);
  for (size_t i = 0; i < latest.players.size(); ++i) {
    const std::string& name = latest.players[i].name;
    const size_t same = seen[name]++;
    const auto at = places.find(name);
    if (at != places.end() && same < at->second.size()) found[i] = at->second[same];
  }
  return found;
}

}  // namespace

LeagueTable MakeLeagueTable(const std::vector<LeagueNode>& nodes, int64_t wanted) {
  LeagueTable table;
  std::vector<const LeagueNode*> byNode;
  for (const LeagueNode& n : nodes) byNode.push_back(&n);
  std::stable_sort(byNode.begin(), byNode.end(),
                   [](const LeagueNode* a, const LeagueNode* b) { return a->node < b->node; });
  for (const LeagueNode* n : byNode)
    if (n->latest.night > table.newest) {
      table.newest = n->latest.night;
      table.league = n->league;
    }
  // Each board's night in the table before the newest night: its latest,
  // unless that is the newest, then the one before it (none where it sent
  // no other).
  const auto nightBefore = [&](const LeagueNode& n) -> const LeagueNight* {
    return n.latest.night != table.newest ? &n.latest : n.hasPrevious ? &n.previous : nullptr;
  };
  std::vector<int64_t> scoresBefore;
  std::vector<RankedPlayer> ranked;
  std::vector<size_t> starts;  // where each board's players begin in the table's list
  for (size_t b = 0; b < byNode.size(); ++b) {
    const LeagueNode& n = *byNode[b];
    if (const LeagueNight* before = nightBefore(n))
      for (const LeaguePlayer& p : before->players) scoresBefore.push_back(p.score);
    starts.push_back(ranked.size());
    for (const LeaguePlayer& p : n.latest.players) ranked.push_back({p.score, static_cast<int64_t>(ranked.size()), 0});
    LeagueBoardRow row;
    row.node = n.node;
    row.board = n.board;
    row.night = n.latest.night;
    row.players = static_cast<int64_t>(n.latest.players.size());
    for (const LeaguePlayer& p : n.latest.players)
      if (!row.hasBest || p.score > row.best.score) {
        row.hasBest = true;
        row.best = p;
      }
    row.quiet = quietBy(n.latest.night, table.newest);
    table.boards.push_back(std::move(row));
  }
  std::sort(scoresBefore.begin(), scoresBefore.end(), std::greater<int64_t>());
  // Only the rows shown are ranked in full; ranks need only the scores.
  RankBest(ranked, wanted > 0 ? static_cast<size_t>(wanted) : ranked.size());
  table.rows.reserve(ranked.size());
  // A board's first rows shown are searched for; past those, its places
  // are found all at once, which costs about as much as that many searches.
  constexpr size_t SearchedRows = 16;
  std::vector<size_t> shown(byNode.size());
  std::vector<std::vector<int64_t>> places(byNode.size());  // by board
  for (const RankedPlayer& r : ranked) {
    const size_t at = static_cast<size_t>(r.index);
    const size_t board = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    const LeagueNode& n = *byNode[board];
    const size_t place = at - starts[board];
    const LeagueNight* before = nightBefore(n);
    const bool moved = before && before != &n.latest;
    if (moved && ++shown[board] > SearchedRows && places[board].empty())
      places[board] = placesBefore(n.latest, *before);
    const int64_t then = !before                 ? -1
                         : !moved                ? static_cast<int64_t>(place)
                         : places[board].empty() ? placeBefore(n.latest, place, *before)
                                                 : places[board][place];
    table.rows.push_back({n.latest.players[place], board, r.rank,
                          then < 0 ? 0 : RankOfScore(scoresBefore, before->players[static_cast<size_t>(then)].score)});
  }
  return table;
}
