// `history`: every recorded night's standings, ranked, with each player's
// move since the night the player was last recorded. Reads only.
#include <map>

#include "bulletins/number_format.h"
#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/columns.h"
#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/history/store.h"
#include "companion/page/ranking.h"

namespace {

const char HistoryHelp[] =
    "usage: cinderlattice history [DIR] [--history FILE] [--json] [--player NAME] [--since YYYY-MM-DD]\n"
    "Prints every night recorded in FILE (default: DIR/history.sqlite) with each\n"
    "player's rank (equal scores share one), score, cash and change: the rank on\n"
    "the player's previous recorded night minus this one, so that a climb is\n"
    "positive. --json writes one object a line for each night and player, with\n"
    "night, record, name, rank, score, cash and change (null on a first night).\n"
    "--player shows only players of that name, --since only nights from that date\n"
    "on (ranks and changes stay those of all players and nights).\n";

// The name in a column of 16 characters, counted in code page 437 bytes:
// the longest name (15) and a space; a longer one gets a single space.
std::string paddedName(const std::string& name) {
  return Cp437ToUtf8Pictures(name) + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ');
}

int runHistory(const Options& options) {
  const std::string since = options.Word("--since", "");
  if (!since.empty() && !IsNightDate(since)) {
    WriteErr("history: bad value '" + ShownPath(since) + "' for --since (a date, YYYY-MM-DD)");
    return 2;
  }
  const bool json = options.Flag("--json");
  const bool onePlayer = options.words.count("--player") != 0;
  const std::string player = options.Word("--player", "");
  const std::string path = HistoryPathFor(options);
  std::string error;
  if (!ActAsOwnerOf(DirectoryOf(path), error)) {
    WriteErr("history: " + error);
    return 2;
  }
  const HistoryHandle history = OpenHistory(path, HistoryReading, error);
  if (!history) {
    WriteErr("history: " + ShownPath(path) + ": " + error);
    return 2;
  }
  if (!json)
    WriteOut("Night     " + RightAligned("Rank", 5) + RightAligned("Change", 7) + " " + paddedName("Player Name") +
             RightAligned("Score", 12) + " " + RightAligned("Cash", 12) + "\n");
  std::map<std::pair<int64_t, std::string>, int64_t> lastRank;
  std::vector<RankedPlayer> ranked;
  const bool read = VisitNights(
      *history, "", "",
      [&](const std::string& night, const std::vector<Standing>& players) {
        // Players come in record order, so their places in the list order
        // ties as their record indexes would.
        RankInListOrder(players, ranked);
        std::string out;
        for (const RankedPlayer& r : ranked) {
          const Standing& p = players[static_cast<size_t>(r.index)];
          const int64_t rank = r.rank;
          int64_t& before = lastRank[{p.record, p.name}];
          const bool shown = night >= since && (!onePlayer || Cp437ToUtf8(p.name) == player);
          if (shown && json) {
            out += "{\"night\":\"" + night + "\",\"record\":" + std::to_string(p.record) +
                   ",\"name\":" + QuotedText(Cp437ToUtf8(p.name), true) + ",\"rank\":" + std::to_string(rank) +
                   ",\"score\":" + std::to_string(p.score) + ",\"cash\":" + std::to_string(p.cash) +
                   ",\"change\":" + (before ? std::to_string(before - rank) : "null") + "}\n";
          } else if (shown) {
            const std::string moved = MoveText(before, rank);
            out += night + RightAligned(std::to_string(rank), 5) + RightAligned(moved, 7) + " " + paddedName(p.name) +
                   TextOf(GroupThousands(p.score, 12)) + " " + TextOf(GroupThousands(p.cash, 12)) + "\n";
          }
          before = rank;
        }
        WriteOut(out);
      },
      error);
  if (read) return 0;
  WriteErr("history: " + ShownPath(path) + ": " + error);
  return 2;
}

}  // namespace

const Command HistoryCommand = {
    "history",
    HistoryHelp,
    {{"--history", OptionWord}, {"--json", OptionFlag}, {"--player", OptionWord}, {"--since", OptionWord}},
    false,
    runHistory,
    "history [DIR] [--json]",
    "every recorded night's standings"};
