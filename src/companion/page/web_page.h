// The standalone web pages of the standings: no scripts, no outside
// requests, light and dark, and rank, name and score in view on a phone.
#pragma once

#include <set>
#include <string>

#include "companion/page/shown_night.h"

// The page's name in a folder it is published into.
constexpr char PageFileName[] = "scores.html";
// The feeds' names beside it.
constexpr char StandingsFileName[] = "standings.json";
constexpr char FeedFileName[] = "news.atom";
// Each night the feed lists has a page of its own beside them, named by
// its night: night-YYYY-MM-DD.html.
std::string NightPageName(const std::string& night);
// The night a name of that pattern names, "" for any other name.
std::string NightOfPageName(const std::string& name);

// What every page says beside the standings.
struct PageOptions {
  std::string title;                                // the board's name, UTF-8 ("" for the game's)
  int64_t madeAt = 0;                               // seconds since 1970
  std::string link;                                 // the board's own site, for the footer ("" none)
  bool published = false;                           // beside its feeds, linked
  std::set<std::pair<int64_t, std::string>> paged;  // the players with a page of their own
  std::string baseUrl;                              // where the published files are found ("" relative)
  const char* moreStyle = "";                       // rules of this page's own, after PageStyle
  // Published beside it, so linked from its footer: the league's pages,
  // and for those the board's own page.
  bool leagueBeside = false, boardBeside = false;
};

// The page of a night from the history, whole.
std::string HistoryPage(const ShownNight& shown, const PageOptions& options);

// The page of the best by score gained over the last 7 (`week`) or 30
// recorded nights, `top` of them (0: as many as are kept).
std::string GainedPage(const ShownNight& shown, const PageOptions& options, bool week, int64_t top);

// The page of the world as it is now, in pieces, so that it is written as
// its rows are read: the head for the night the world is named by, a row
// for each player ranked, and the tail with the counts by kind.
std::string WorldPageHead(const std::string& night, const PageOptions& options);
std::string WorldPageRow(int64_t rank, const EntityRecord& record);
std::string WorldPageTail(bool noPlayers, const KindTotals& totals, const PageOptions& options);

// The pieces every page is made of, for the player pages and the league.
std::string PageHead(const PageOptions& options, const std::string& heading, const std::string& night);
std::string PageFooter(const PageOptions& options);
std::string Grouped(int64_t value);
// When the page was made, and after it what it covers ("" nothing).
std::string MadeLine(const PageOptions& options, const std::string& covering);
// A player's move in rank since `previousRank` (0: none), a table cell
// with a mark for the eye and words for a screen reader.
std::string MoveCell(int64_t previousRank, int64_t rank);
// A line through `values` (NoScore where none) scaled between `low` and
// `high`, `width` by `height` pixels, with its tooltip and spoken text.
std::string ValuesSvg(const std::vector<int64_t>& values, int64_t low, int64_t high, double width, double height,
                      const std::string& cls, const std::string& label);

// A chart of a trend: its caption, the line (ValuesSvg), the values at its
// top and bottom beside it, the first and last night under it, and words
// for a screen reader ("" none beside the line's own).
std::string ChartFigure(const std::string& id, const std::string& caption, const std::string& svg,
                        const std::string& top, const std::string& bottom, const std::string& first,
                        const std::string& last, const std::string& spoken);

// The style rules of every page: dark or light as the reader prefers, and
// on a phone only rank, name and score (and the score line where room).
extern const char PageStyle[];
