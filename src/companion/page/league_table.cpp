#include "companion/page/league_table.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "companion/cli/night.h"
#include "companion/page/ranking.h"

namespace {

// A player in one table: its board, its name and which one of that name
// in the board's night it is.
using PlayerKey = std::tuple<int64_t, std::string, int64_t>;

struct Entry {
  int64_t score;
  int64_t node;
  const LeaguePlayer* player;
  int64_t sameName;  // players of this name before it in its night
  size_t board;
};

// The players of one night each, node by node, in the order that breaks ties.
void addNight(std::vector<Entry>& entries, int64_t node, const LeagueNight& night, size_t board) {
  std::map<std::string, int64_t> seen;
  for (const LeaguePlayer& p : night.players) entries.push_back({p.score, node, &p, seen[p.name]++, board});
}

// Whether `night` is QuietDays or more before `newest`.
bool quietBy(const std::string& night, const std::string& newest) {
  std::string day = night;
  for (int i = 0; i < QuietDays; ++i)
    if (!DayAfter(day, day)) return false;  // nothing comes after the last day
  return day <= newest;
}

}  // namespace

LeagueTable MakeLeagueTable(const std::vector<LeagueNode>& nodes) {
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
  std::vector<Entry> now, before;
  for (size_t b = 0; b < byNode.size(); ++b) {
    const LeagueNode& n = *byNode[b];
    addNight(now, n.node, n.latest, b);
    if (n.latest.night != table.newest)
      addNight(before, n.node, n.latest, b);
    else if (n.hasPrevious)
      addNight(before, n.node, n.previous, b);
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
  std::vector<RankedPlayer> ranked;
  RankInListOrder(before, ranked);
  std::map<PlayerKey, int64_t> rankBefore;
  for (const RankedPlayer& r : ranked) {
    const Entry& e = before[static_cast<size_t>(r.index)];
    rankBefore[{e.node, e.player->name, e.sameName}] = r.rank;
  }
  RankInListOrder(now, ranked);
  for (const RankedPlayer& r : ranked) {
    const Entry& e = now[static_cast<size_t>(r.index)];
    const auto found = rankBefore.find({e.node, e.player->name, e.sameName});
    table.rows.push_back({*e.player, e.board, r.rank, found == rankBefore.end() ? 0 : found->second});
  }
  return table;
}

bool ReadLeagueTable(const std::string& path, LeagueTable& table, std::string& error) {
  const HistoryHandle history = OpenLeagueHistory(path, HistoryReading, error);
  std::vector<LeagueNode> nodes;
  if (!history || !ReadLeagueNodes(*history, nodes, error)) return false;
  if (nodes.empty()) {
    error = "no board has sent a night yet";
    return false;
  }
  table = MakeLeagueTable(nodes);
  return true;
}
