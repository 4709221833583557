// The companion's commands, each defined in its own file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "companion/cli/options.h"
#include "companion/world/world.h"

extern const Command CheckCommand, DumpCommand, ForgetCommand, HistoryCommand, LeagueCommand, NightlyCommand,
    RecordCommand, SampleCommand, ScoresCommand;
// The league's own commands, each of two words: "league export".
extern const Command LeagueKeygenCommand, LeagueExportCommand, LeagueImportCommand;

// Adds the standings of the world in `dir` to the history at `path` as
// `night`, as `record` does, waiting up to `waitSeconds` for a maintenance
// run to let go of the directory; a failure is reported in its line.
// `humans`, if given, is then the number of human players recorded.
bool RecordWorld(const std::string& dir, const std::string& path, const std::string& night, int64_t* humans,
                 int64_t waitSeconds = LockWaitSeconds);

// What `scores` writes, its options checked: `format` one of its formats,
// `output` "" for standard output, `history` "" for the world as it is, and
// `night` "" for the latest recorded night.
struct ScoresRequest {
  std::string dir, format, output, history, night, title;
  std::string list;                       // "" the standings, or "news", "week" or "month"
  std::string publish;                    // a folder for the page and everything beside it
  std::string league;                     // a league history: its table instead of the world's
  std::string link, baseUrl;              // the board's site; where the published files are
  bool ranked = false;                    // ranked by score, as for --top or --title
  int64_t top = 0;                        // 0: every player
  int64_t waitSeconds = LockWaitSeconds;  // for a maintenance run to let go of DIR
};
// 0, or 2 with the failure reported in one line.
int WriteScores(const ScoresRequest& request);

// A night sent to the league, as `league export` sends it; the caller has
// become DIR's owner. 0, or 2 with the failure reported in its line. With
// `written`, the packets' paths are added to it rather than printed.
struct LeagueExport {
  std::string dir, leagueFile, key, history, night;  // night "" for the latest recorded
  int64_t node = 0;
  std::vector<std::string> outbound;
};
int ExportLeagueNight(const LeagueExport& request, std::string* written);

// The packets taken in, as `league import` takes them: 0 all taken, 1 some
// refused (each with its line), 2 none could be. With `imported`, the
// packets are counted there rather than each taken one printed.
struct LeagueImport {
  std::string leagueFile, inbound, leagueHistory;
};
struct LeagueImported {
  int64_t taken = 0, refused = 0;
  int64_t boards = 0;  // that have sent a night, this import's included
};
int ImportLeaguePackets(const LeagueImport& request, LeagueImported* imported);
