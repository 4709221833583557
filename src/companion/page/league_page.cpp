/*
 * Writes the league's web pages: the main page with its players' and boards' tables, and one page
 * for a single board with its own ranks and moves. The main page is built from the finished league
 * table and returned whole. A board's page ranks the node's latest night itself, works out each
 * player's earlier rank from the previous night, and hands the HTML to `put` in pieces. Both share
 * the state wording, the name cells and the league's style, so a board reads the same on either
 * page.
 */
#include "companion/page/league_page.h"

#include <algorithm>
#include <vector>

#include "companion/cli/escaping.h"
#include "companion/page/ranking.h"

namespace {

// Stored names are text, so they are escaped; an empty one would leave a blank cell and gets a
// placeholder.
std::string nameHtml(const std::string& utf8) { return utf8.empty() ? "(no name)" : HtmlEscaped(utf8); }

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A board's name, and where it has a page of its own, a link to it.
std::string boardCell(const LeagueBoardRow& board, bool linked) {
  // The link is made from the node number, so a board's name can hold characters that would not do
  // in a file name.
  const std::string name = HtmlEscaped(board.board);
  return linked ? "<a href=\"" + LeagueBoardPageName(board.node) + "\">" + name + "</a>" : name;
}

// The same in the players' table, where a phone shows it cut, the whole
// name in its title.
std::string boardCut(const LeagueBoardRow& board, bool linked) {
  // The title repeats the whole name, since the style cuts the visible text at a phone's width.
  // The link sits inside the cut span, so it still works on what remains visible.
  return "<span class=\"cut\" title=\"" + HtmlEscaped(board.board) + "\">" + boardCell(board, linked) + "</span>";
}

// Rows are taken in the order the table holds them, so it must come already ranked. `row.board` is
// an index into `table.boards`, not a node number.
std::string playersTable(const LeagueTable& table, int64_t top, bool linked) {
  std::string html =
      "<div class=\"wide\">\n<table id=\"players\">\n<thead><tr><th class=\"n\">Rank</th><th>Move</th>"
      "<th>Player Name</th><th>Board</th><th class=\"n opt\">Cash</th><th class=\"n\">Score</th>"
      "</tr></thead>\n<tbody>\n";
  const size_t listed = top > 0 ? std::min(table.rows.size(), static_cast<size_t>(top)) : table.rows.size();
  for (size_t i = 0; i < listed; ++i) {
    const LeagueRow& row = table.rows[i];
    // MoveCell supplies its own table cell, so none is opened around it here.
    html += "<tr><td class=\"n\">" + std::to_string(row.rank) + "</td>" + MoveCell(row.previousRank, row.rank) +
            "<td>" + nameHtml(row.player.name) + "</td><td class=\"wrap\">" +
            boardCut(table.boards[row.board], linked) + "</td><td class=\"n opt\">" + Grouped(row.player.cash) +
            "</td><td class=\"n\">" + Grouped(row.player.score) + "</td></tr>\n";
  }
  // The test is on the table's rows and not on `top`. The span of 6 matches the head's columns and
  // has to change with them.
  if (table.rows.empty()) html += "<tr><td colspan=\"6\">No players yet.</td></tr>\n";
  return html + "</tbody>\n</table>\n</div>\n";
}

// Where a board stands, in words: a colour alone would say nothing to
// some readers.
std::string stateWords(const LeagueBoardRow& board, const std::string& newest) {
  // Quiet is tested first, so a quiet board is never called merely behind. With the newest night
  // the 10th, a board last heard on the 10th is up to date, and one from the 9th that is not quiet
  // is behind.
  return board.quiet ? "quiet since " + board.night : board.night == newest ? "up to date" : "behind";
}

std::string stateCell(const LeagueBoardRow& board, const std::string& newest) {
  return (board.quiet ? "<td class=\"quiet\">" : "<td>") + stateWords(board, newest) + "</td>";
}

std::string boardsTable(const LeagueTable& table, bool linked) {
  std::string html =
      "<h2>Boards</h2>\n<div class=\"wide\">\n<table id=\"boards\">\n<thead><tr><th>Board</th>"
      "<th class=\"n opt\">Node</th><th class=\"n opt\">Players</th><th>Best player</th><th class=\"n\">Best score</th>"
      "<th>Last night</th><th>State</th></tr></thead>\n<tbody>\n";
  // A board without a best player still gets both cells, "none" and a dash, so that its later
  // columns stay under their heads.
  for (const LeagueBoardRow& b : table.boards) {
    html += "<tr><td>" + boardCell(b, linked) + "</td><td class=\"n opt\">" + std::to_string(b.node) +
            "</td><td class=\"n opt\">" + Grouped(b.players) + "</td>" +
            (b.hasBest ? "<td>" + nameHtml(b.best.name) + "</td><td class=\"n\">" + Grouped(b.best.score) + "</td>"
                       : std::string("<td>none</td><td class=\"n\">&#8212;</td>")) +
            "<td>" + b.night + "</td>" + stateCell(b, table.newest) + "</tr>\n";
  }
  return html + "</tbody>\n</table>\n</div>\n";
}

}  // namespace

// The league's rules beside every page's: a quiet board in the colour of a
// fall, long board and league names wrapped rather than widening a phone's
// page, and on a phone the players' boards cut short.
const char LeagueStyle[] =
    ".quiet{color:#f77}header,#boards td,td.wrap{overflow-wrap:anywhere}#boards td,td.wrap{white-space:normal}\n"
    "@media (prefers-color-scheme: light){.quiet{color:#b00}}\n"
    "@media (max-width: 40em){td.wrap{white-space:nowrap}.cut{display:inline-block;max-width:8em;overflow:hidden;"
    "text-overflow:ellipsis;vertical-align:bottom}}\n";

// The links in both tables use this name, so whoever saves a board's page has to save it under the
// same one.
std::string LeagueBoardPageName(int64_t node) { return "league-board-" + std::to_string(node) + ".html"; }

std::string LeaguePage(const LeagueTable& table, const PageOptions& given, int64_t top, bool boardPages) {
  // A copy, because the league's style is added for this page and the caller's options are not to
  // change.
  PageOptions options = given;
  options.moreStyle = LeagueStyle;
  const std::string league = table.league.empty() ? "League" : HtmlEscaped(table.league);
  int64_t players = 0;
  // The total adds up each board's own count, which can be more than the rows listed: with `top`
  // at 100 and boards of 80 and 70 players, the sentence says the best 100 of 150.
  for (const LeagueBoardRow& b : table.boards) players += b.players;
  // The same limit as in playersTable; the two have to change together, or the sentence would give
  // another number than the table shows.
  const size_t listed = top > 0 ? std::min(table.rows.size(), static_cast<size_t>(top)) : table.rows.size();
  return PageHead(options, league, table.newest) +
         MadeLine(options, "the latest night of " + counted(table.boards.size(), "board", "boards") + ", the newest " +
                               table.newest) +
         "</header>\n<main>\n<p class=\"legend\">Moves against the table before the newest night, " + table.newest +
         ": <span class=\"up\">&#9650;2</span> up two places, <span class=\"down\">&#9660;1</span> down one, = none, "
         "<span class=\"new\">new</span> not in it. A board is quiet when its latest night is " +
         std::to_string(QuietDays) + " days or more before the newest; its players stay at that night's scores.</p>\n" +
         (boardPages ? "<p>The best " + Grouped(static_cast<int64_t>(listed)) + " of " + Grouped(players) +
                           (players == 1 ? " player" : " players") +
                           "; each board's page, linked from its name, lists every player of its own.</p>\n"
                     : std::string()) +
         playersTable(table, top, boardPages) + boardsTable(table, boardPages) + "</main>\n" + PageFooter(options);
}

// The caller's table has to hold at least one board, since the row sought starts as the last one.
// The page goes out in order, its head first, then the rows in pieces, then the footer with
// whatever rows are left.
void LeagueBoardPage(const LeagueNode& node, const LeagueTable& table, const PageOptions& given,
                     const std::function<void(const std::string&)>& put) {
  PageOptions options = given;
  options.moreStyle = LeagueStyle;
  const LeagueBoardRow* row = &table.boards.back();
  // The row is needed for the board's state, which depends on the league's newest night and so is
  // not known from the node alone.
  for (const LeagueBoardRow& b : table.boards)
    if (b.node == node.node) row = &b;
  const std::string board = node.board.empty() ? "Node " + std::to_string(node.node) : HtmlEscaped(node.board);
  const std::string league = table.league.empty() ? "the league" : HtmlEscaped(table.league);
  const std::string& night = node.latest.night;
  // Ranked among the board's own; each player's rank the night before
  // among that night's players, found by name as the table finds it.
  const std::vector<LeaguePlayer>& players = node.latest.players;
  // Here each `index` is a place in `players`, not a record number in a world.
  std::vector<RankedPlayer> ranked;
  RankInListOrder(players, ranked);
  // `scoresBefore` is sorted best first to look ranks up in, while `placesBefore` follows the
  // order of the latest night's players and points into the previous night's unsorted list. Both
  // stay empty when there is no previous night.
  std::vector<int64_t> scoresBefore, placesBefore;
  if (node.hasPrevious) {
    for (const LeaguePlayer& p : node.previous.players) scoresBefore.push_back(p.score);
    std::sort(scoresBefore.begin(), scoresBefore.end(), std::greater<int64_t>());
    placesBefore = PlacesBefore(node.latest, node.previous);
  }
  put(PageHead(options, board, night) +
      MadeLine(options, "node " + std::to_string(node.node) + " of " + league + ", its latest night " + night) +
      "</header>\n<main>\n<p><a href=\"" + LeaguePageFileName + "\">The league&#39;s table</a>, the newest night " +
      table.newest + ": this board is " + (row->quiet ? "<span class=\"quiet\">" : "<span>") +
      stateWords(*row, table.newest) + "</span>.</p>\n" + "<p class=\"legend\">Ranks among this board&#39;s " +
      Grouped(static_cast<int64_t>(players.size())) + (players.size() == 1 ? " player" : " players") +
      (node.hasPrevious
           ? "; moves against its night before, " + node.previous.night +
                 ": <span class=\"up\">&#9650;2</span> up two places, <span class=\"down\">&#9660;1</span> "
                 "down one, = none, <span class=\"new\">new</span> not in it.</p>\n"
           : std::string(". It is the first night it sent: every player is new.</p>\n")) +
      "<div class=\"wide\">\n<table id=\"players\">\n<thead><tr><th class=\"n\">Rank</th><th>Move</th>"
      "<th>Player Name</th><th class=\"n opt\">Cash</th><th class=\"n\">Score</th></tr></thead>\n<tbody>\n");
  std::string rows;
  for (const RankedPlayer& r : ranked) {
    const size_t place = static_cast<size_t>(r.index);
    const LeaguePlayer& p = players[place];
    // Without a previous night `placesBefore` is empty and must not be indexed, hence the test. A
    // negative place means the player was not there then; it becomes rank 0, which is shown as
    // new.
    const int64_t then = node.hasPrevious ? placesBefore[place] : -1;
    // The earlier rank comes from the earlier score: if the scores then were 90, 70 and 50, a
    // player who had 70 was ranked 2, whatever the score is now.
    const int64_t previousRank =
        then < 0 ? 0 : RankOfScore(scoresBefore, node.previous.players[static_cast<size_t>(then)].score);
    rows += "<tr><td class=\"n\">" + std::to_string(r.rank) + "</td>" + MoveCell(previousRank, r.rank) + "<td>" +
            nameHtml(p.name) + "</td><td class=\"n opt\">" + Grouped(p.cash) + "</td><td class=\"n\">" +
            Grouped(p.score) + "</td></tr>\n";
    // Rows are handed over once 64 KiB have gathered, so a board with many players does not build
    // its whole page in memory. The test follows a complete row, so a piece never ends inside one.
    if (rows.size() >= 64 * 1024) {
      put(rows);
      rows.clear();
    }
  }
  // Five columns here, one fewer than in the league's table, since the board is the same for every
  // row.
  if (ranked.empty()) rows += "<tr><td colspan=\"5\">No players yet.</td></tr>\n";
  put(rows + "</tbody>\n</table>\n</div>\n</main>\n" + PageFooter(options));
}
