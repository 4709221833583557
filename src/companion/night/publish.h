// Publishing: the night's screens for callers and its page with everything
// beside it, all made from one reading of the night, each file written
// whole and renamed into place.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "companion/night/reading.h"
#include "companion/page/web_page.h"

// The night as everything published shows it, read once: from the history
// in one snapshot, or from the world as it is under the maintenance's lock.
struct NightShown {
  bool fromHistory = false;
  HistoryNight read;      // read.shown lists every player
  std::string worldPage;  // from the world: its page, where one was asked for
};

// The world in `dir` as it is now, read once under the maintenance's lock,
// waiting up to `waitSeconds` for a run to let go: its best `top` (0: all)
// ranked, and
// with `page`, the page (its rows are read again as it is made). `error`
// says why not.
bool ReadWorldShown(const std::string& dir, int64_t waitSeconds, int64_t top, const PageOptions* page,
                    NightShown& night, std::string& error);

// The page, standings.json, the feed and a page for each of the best
// MostPlayerPages listed players, into `folder`; pages of players no longer
// listed are removed. From a history, each night the feed lists has its
// page: tonight's the page's bytes, an earlier one's (read.earlier) as
// `scores --night` makes it, where it has none yet; the pages of nights
// no longer listed are removed. `options.published` is set for it.
bool PublishPage(const std::string& folder, const NightShown& night, PageOptions options, std::string& error);

// The nights whose page is in `folder` as publishing made it (a regular
// file of this account's that no other may write), to be kept as they are.
std::set<std::string> PagedNights(const std::string& folder);

struct PublishRequest {
  std::string screensIn;   // the folder of the screens: "" the current one
  std::string shownIn;     // how it is named in lines
  std::string title;       // the board's name
  std::string pageFolder;  // "" no page
  PageOptions page;        // for the page
};
// The files published, named as lines name them, or the one that was not.
struct Published {
  bool done = false;
  std::vector<std::string> files;
  std::string notPublished;  // the file that was not, where not done
  std::string failure;       // why, a line of its own
};
// SCORES.ANS (every player, ranked), TOP.ANS (the best MostScreenPlayers)
// and, from a history, NEWS.ANS; then, with a page folder, the page and
// everything beside it. Stops at the first that cannot be written.
Published PublishNight(const NightShown& night, const PublishRequest& request);

// Names of the night's screens in the game's folder.
constexpr char ScreenName[] = "SCORES.ANS";
constexpr char TopScreenName[] = "TOP.ANS";
constexpr char NewsScreenName[] = "NEWS.ANS";
constexpr char LeagueScreenName[] = "LEAGUE.ANS";

// `name` in `dir` as the night's lines name it ("" or "." for the current
// folder names it alone).
std::string Within(const std::string& dir, const std::string& name);
