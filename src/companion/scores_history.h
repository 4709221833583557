// The ranked forms of the score list: the best N of a night, ranked, for
// callers' screens and the web page, and what the history adds to the page
// (each player's move, a score line over the recent nights, the hall of
// fame and the counts by kind over time).
#pragma once

#include <string>
#include <vector>

#include "bulletins/list_layout.h"
#include "companion/history_store.h"
#include "companion/ranking.h"
#include "companion/world.h"

// The nights a score line covers.
constexpr size_t TrendNights = 30;
// A ranked list on an 80x24 caller's screen: its frame takes six lines,
// and the last line must not scroll the first away.
constexpr int64_t MostScreenPlayers = 17;

constexpr int64_t NoScore = INT64_MIN;

struct ShownPlayer {
  Standing standing;
  int64_t rank = 0;
  // From the history: the rank on the player's previous recorded night (0:
  // none), and the scores on the recent nights (NoScore where the player
  // was not recorded).
  int64_t previousRank = 0;
  std::vector<int64_t> recent;
};

// One night's standings as a ranked list or page shows them.
struct ShownNight {
  std::string night;
  KindTotals totals;
  std::vector<ShownPlayer> listed;  // best first
  bool fromHistory = false;
  std::vector<std::string> recentNights;
  std::vector<BestScore> fame;
  std::vector<NightTotals> nights;
};

// The latest recorded night of the history at `path`, its best `top` (0:
// all) with their moves and recent scores, the hall of fame and the counts
// of every night.
bool ReadShownNight(const std::string& path, int64_t top, ShownNight& shown, std::string& error);

// The world as it is now: the date its file last changed, its counts, and
// its human players ranked, of whom only scores and record indexes are
// kept. `error` says why not.
bool RankWorld(const World& world, std::string& night, KindTotals& totals, std::vector<RankedPlayer>& ranked,
               std::string& error);

// The world as it is now, named by the date its file last changed: its
// best `top`, whose rows are read again once ranked, so that only scores
// and record indexes are kept for all. `error` says why not.
bool ReadWorldNight(const World& world, int64_t top, ShownNight& shown, std::string& error);

// The ranked list for callers' screens, code page 437 lines; `title` names
// the board (UTF-8 from the command line; what code page 437 lacks shows
// as "?").
std::vector<ListLine> RankedLines(const ShownNight& shown, const std::string& title);

// The page's players table for a night from the history.
std::string HistoryPlayersTable(const ShownNight& shown);
// The page's hall of fame and the chart of the counts by kind over time.
std::string HistorySections(const ShownNight& shown);
// The style rules of every page: dark or light as the reader prefers, and
// on a phone only rank, name and score (and the score line where room).
extern const char PageStyle[];
