/*
 * Turns a finished LeagueTable into the league's page, one HTML string put together from top to
 * bottom. LeaguePage writes the head, the line on how many boards are in it and the legend, then
 * appends the players' table and the boards' table. Nothing is ranked or sorted here: rows and
 * boards appear in the order the table holds them. The names of players, boards and the league are
 * escaped on their way in, while nights and numbers are not.
 */
#include "companion/page/league_page.h"

#include <algorithm>

#include "companion/cli/escaping.h"

namespace {

std::string nameHtml(const std::string& utf8) { return utf8.empty() ? "(no name)" : HtmlEscaped(utf8); }

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string playersTable(const LeagueTable& table, int64_t top) {
  std::string html =
      "<div class=\"wide\">\n<table id=\"players\">\n<thead><tr><th class=\"n\">Rank</th><th>Move</th>"
      "<th>Player Name</th><th class=\"opt\">Board</th><th class=\"n opt\">Cash</th><th class=\"n\">Score</th>"
      "</tr></thead>\n<tbody>\n";
  // A `top` of 0 or less lists every row; the test comes before the cast, which would make a
  // negative number huge. The smaller of the two keeps the loop inside the rows: top 50 with 12
  // rows lists 12.
  const size_t listed = top > 0 ? std::min(table.rows.size(), static_cast<size_t>(top)) : table.rows.size();
  for (size_t i = 0; i < listed; ++i) {
    const LeagueRow& row = table.rows[i];
    // `row.board` is an index into `table.boards`, so the boards must keep the order they had when
    // the rows were made.
    html += "<tr><td class=\"n\">" + std::to_string(row.rank) + "</td>" + MoveCell(row.previousRank, row.rank) +
            "<td>" + nameHtml(row.player.name) + "</td><td class=\"opt wrap\">" +
            HtmlEscaped(table.boards[row.board].board) + "</td><td class=\"n opt\">" + Grouped(row.player.cash) +
            "</td><td class=\"n\">" + Grouped(row.player.score) + "</td></tr>\n";
  }
  // The colspan must equal the number of columns in the heading above.
  if (table.rows.empty()) html += "<tr><td colspan=\"6\">No players yet.</td></tr>\n";
  return html + "</tbody>\n</table>\n</div>\n";
}

// Where a board stands, in words: a colour alone would say nothing to
// some readers.
std::string stateCell(const LeagueBoardRow& board, const std::string& newest) {
  // Quiet is tested first, since a quiet board's night is also not the newest and would read as
  // behind. With the newest night on the 10th, a board last heard on the 7th is quiet, one on the
  // 8th only behind.
  if (board.quiet) return "<td class=\"quiet\">quiet since " + board.night + "</td>";
  return board.night == newest ? "<td>up to date</td>" : "<td>behind</td>";
}

std::string boardsTable(const LeagueTable& table) {
  std::string html =
      "<h2>Boards</h2>\n<div class=\"wide\">\n<table id=\"boards\">\n<thead><tr><th>Board</th>"
      "<th class=\"n opt\">Node</th><th class=\"n opt\">Players</th><th>Best player</th><th class=\"n\">Best score</th>"
      "<th>Last night</th><th>State</th></tr></thead>\n<tbody>\n";
  for (const LeagueBoardRow& b : table.boards) {
    // A board whose night had no players has no best; both branches give two cells, so the later
    // columns stay in line.
    html += "<tr><td>" + HtmlEscaped(b.board) + "</td><td class=\"n opt\">" + std::to_string(b.node) +
            "</td><td class=\"n opt\">" + Grouped(b.players) + "</td>" +
            (b.hasBest ? "<td>" + nameHtml(b.best.name) + "</td><td class=\"n\">" + Grouped(b.best.score) + "</td>"
                       : std::string("<td>none</td><td class=\"n\">&#8212;</td>")) +
            "<td>" + b.night + "</td>" + stateCell(b, table.newest) + "</tr>\n";
  }
  return html + "</tbody>\n</table>\n</div>\n";
}

}  // namespace

std::string LeaguePage(const LeagueTable& table, const PageOptions& options, int64_t top) {
  const std::string league = table.league.empty() ? "League" : HtmlEscaped(table.league);
  // The header element is closed here, after MadeLine, so the parts before it must leave it open.
  // The legend takes its number of days from QuietDays and so follows the constant.
  return PageHead(options, league, table.newest) +
         MadeLine(options, "the latest night of " + counted(table.boards.size(), "board", "boards") + ", the newest " +
                               table.newest) +
         "</header>\n<main>\n<p class=\"legend\">Moves against the table before the newest night, " + table.newest +
         ": <span class=\"up\">&#9650;2</span> up two places, <span class=\"down\">&#9660;1</span> down one, = none, "
         "<span class=\"new\">new</span> not in it. A board is quiet when its latest night is " +
         std::to_string(QuietDays) + " days or more before the newest; its players stay at that night's scores.</p>\n" +
         playersTable(table, top) + boardsTable(table) + "</main>\n" + PageFooter(options);
}
