#include "companion/page/league_table.h"

#include <algorithm>
#include <cstdint>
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

}  // namespace

// For a board with many players shown, all of them found in one pass over
// each night, where a search a row would take the square of its players.
std::vector<int64_t> PlacesBefore(const LeagueNight& latest, const LeagueNight& night) {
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

const LeagueNight* LeagueNightBefore(const LeagueNode& n, const std::string& newest) {
  return n.latest.night != newest ? &n.latest : n.hasPrevious ? &n.previous : nullptr;
}

void StartLeagueTable(LeagueTableMaking& making, const std::vector<LeagueNode>& nodes, int64_t wanted) {
  making = LeagueTableMaking();
  making.wanted = wanted;
  LeagueTable& table = making.table;
  // The newest night, and the league's name as the first board by node
  // that sent it gave it.
  int64_t first = 0;
  for (const LeagueNode& n : nodes)
    if (n.latest.night > table.newest || (n.latest.night == table.newest && n.node < first)) {
      table.newest = n.latest.night;
      table.league = n.league;
      first = n.node;
    }
}

void AddLeagueBoard(LeagueTableMaking& making, const LeagueNode& n) {
  LeagueTable& table = making.table;
  const size_t board = table.boards.size();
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
  const LeagueNight* before = LeagueNightBefore(n, table.newest);
  const bool moved = before && before != &n.latest;
  // A board's first rows kept are searched for; past those, its places
  // are found all at once, which costs about as much as that many searches.
  constexpr size_t SearchedRows = 16;
  size_t searched = 0;
  std::vector<int64_t> places;
  const size_t most = making.wanted > 0 ? static_cast<size_t>(making.wanted) : SIZE_MAX;
  for (size_t place = 0; place < n.latest.players.size(); ++place) {
    const LeaguePlayer& p = n.latest.players[place];
    const RankedPlayer ranked = {p.score, making.players++, 0};
    if (making.best.size() >= most) {
      if (!RanksBefore(ranked, making.best.front())) continue;
      std::pop_heap(making.best.begin(), making.best.end(), RanksBefore);
      making.kept.erase(making.best.back().index);
      making.best.pop_back();
    }
    making.best.push_back(ranked);
    std::push_heap(making.best.begin(), making.best.end(), RanksBefore);
    if (moved && ++searched > SearchedRows && places.empty()) places = PlacesBefore(n.latest, *before);
    const int64_t then = !before          ? -1
                         : !moved         ? static_cast<int64_t>(place)
                         : places.empty() ? placeBefore(n.latest, place, *before)
                                          : places[place];
    LeagueRowKept& row = making.kept[ranked.index];
    row.board = board;
    row.player = p;
    row.before = then >= 0;
    if (row.before) row.beforeScore = before->players[static_cast<size_t>(then)].score;
  }
}

namespace {

// The kept rows' scores before, once every board has been added.
void startCounting(LeagueTableMaking& making) {
  if (making.counting) return;
  making.counting = true;
  for (const auto& k : making.kept)
    if (k.second.before) making.asked.push_back(k.second.beforeScore);
  std::sort(making.asked.begin(), making.asked.end());
  making.above.assign(making.asked.size() + 1, 0);
}

}  // namespace

void CountLeagueBefore(LeagueTableMaking& making, const LeagueNode& n) {
  startCounting(making);
  const LeagueNight* before = LeagueNightBefore(n, making.table.newest);
  if (!before) return;
  // Each score before is above the asked scores lower than it: counted
  // where those end, and summed from the top when the table ends.
  for (const LeaguePlayer& p : before->players)
    ++making.above[static_cast<size_t>(std::lower_bound(making.asked.begin(), making.asked.end(), p.score) -
                                       making.asked.begin())];
}

LeagueTable EndLeagueTable(LeagueTableMaking& making) {
  startCounting(making);
  // How many scores before are above asked[i], for each i.
  std::vector<int64_t> aboveAsked(making.asked.size());
  int64_t sum = 0;
  for (size_t i = making.asked.size(); i-- > 0;) {
    sum += making.above[i + 1];
    aboveAsked[i] = sum;
  }
  LeagueTable table = std::move(making.table);
  std::vector<RankedPlayer> ranked = std::move(making.best);
  RankPlayers(ranked);
  table.rows.reserve(ranked.size());
  for (const RankedPlayer& r : ranked) {
    LeagueRowKept& k = making.kept.at(r.index);
    int64_t previousRank = 0;
    if (k.before) {
      // One more than the scores above it, as the ranks of equal scores are.
      const size_t at = static_cast<size_t>(std::lower_bound(making.asked.begin(), making.asked.end(), k.beforeScore) -
                                            making.asked.begin());
      previousRank = 1 + aboveAsked[at];
    }
    table.rows.push_back({std::move(k.player), k.board, r.rank, previousRank});
  }
  making = LeagueTableMaking();
  return table;
}

LeagueTable MakeLeagueTable(const std::vector<LeagueNode>& nodes, int64_t wanted) {
  std::vector<const LeagueNode*> byNode;
  for (const LeagueNode& n : nodes) byNode.push_back(&n);
  std::stable_sort(byNode.begin(), byNode.end(),
                   [](const LeagueNode* a, const LeagueNode* b) { return a->node < b->node; });
  LeagueTableMaking making;
  StartLeagueTable(making, nodes, wanted);
  for (const LeagueNode* n : byNode) AddLeagueBoard(making, *n);
  for (const LeagueNode* n : byNode) CountLeagueBefore(making, *n);
  return EndLeagueTable(making);
}
