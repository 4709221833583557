// The league's page made from a table by hand, and from boards' nights
// made by hand: ranks and moves, every board's state in words, counts in
// the singular and plural, and the league's names escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/page/league_page.h"
#include "page_text.h"

namespace {

PageOptions Options() {
  PageOptions options;
  options.madeAt = 1768280400;
  return options;
}

// Puts in one table the cases the page must put into words: a tie, a new player, a player with no
// name, a board without a best, and markup in the league's, a board's and a player's name.
LeagueTable ThreeBoards() {
  LeagueTable table;
  table.league = "Cinder <League> & Co";
  table.newest = "2026-01-11";
  // One board for each state. The first has the newest night, the second an older one without the
  // quiet flag, so it reads "behind", and the third is flagged quiet and has no best player.
  table.boards = {{1, "Ember Board", "2026-01-11", 2, true, {"Zo\u00eb", 3000, 12}, false},
                  {2, "<i>Ash</i>", "2026-01-10", 1, true, {"", 200, 5}, false},
                  {3, "Slag Pit", "2026-01-07", 0, false, {}, true}};
  // After the player come the index into boards (not the node), the rank and the rank before. So
  // 0, 1, 2 is Ember Board's player at rank 1, up from 2, and a rank before of 0 makes a new
  // player.
  table.rows = {{{"Zo\u00eb", 3000, 12}, 0, 1, 2}, {{"", 200, 5}, 1, 2, 1}, {{"</td>x", 200, 0}, 0, 2, 0}};
  return table;
}

TEST(LeagueTablePage, RowsAndBoardsInWords) {
  const std::string page = LeaguePage(ThreeBoards(), Options(), 0);
  EXPECT_EQ(Rows(page, "players"), (std::vector<std::string>{"1|up 1 place|Zo\u00eb|Ember Board|12|3,000",
                                                             "2|down 1 place|(no name)|&lt;i&gt;Ash&lt;/i&gt;|5|200",
                                                             "2|new player|&lt;/td&gt;x|Ember Board|0|200"}));
  EXPECT_EQ(Rows(page, "boards"),
            (std::vector<std::string>{"Ember Board|1|2|Zo\u00eb|3,000|2026-01-11|up to date",
                                      "&lt;i&gt;Ash&lt;/i&gt;|2|1|(no name)|200|2026-01-10|behind",
                                      "Slag Pit|3|0|none|&#8212;|2026-01-07|quiet since 2026-01-07"}));
  EXPECT_TRUE(Has(page, "<td class=\"quiet\">quiet since 2026-01-07</td>"));
  EXPECT_TRUE(Has(page, "<h1>Cinder &lt;League&gt; &amp; Co</h1>"));
  EXPECT_TRUE(Has(page, "<title>Cinder &lt;League&gt; &amp; Co - Cinderlattice Scores</title>"));
  // The raw names must be nowhere on the page, which the row checks alone would not show.
  EXPECT_FALSE(Has(page, "<League>"));
  EXPECT_FALSE(Has(page, "<i>Ash"));
  EXPECT_TRUE(Has(page, "</time>; the latest night of 3 boards, the newest 2026-01-11.</p>"));
  EXPECT_TRUE(Has(page, "the newest night, 2026-01-11: "));
  EXPECT_TRUE(Has(page, "3 days or more before the newest"));
  EXPECT_TRUE(Has(page, ".quiet{")) << "the league's own style";

  // A last argument of 1 keeps one player row, where the 0 above kept all three.
  EXPECT_EQ(Rows(LeaguePage(ThreeBoards(), Options(), 1), "players").size(), 1u);
  EXPECT_EQ(Rows(LeaguePage(ThreeBoards(), Options(), 1), "boards").size(), 3u) << "every board, whatever the top";
}

TEST(LeagueTablePage, OneBoardNoPlayersNoName) {
  LeagueTable table = ThreeBoards();
  table.league = "";
  // Keeps Ember Board alone, whose night is still the newest, so the sentence below must say "1
  // board".
  table.boards.resize(1);
  table.rows.clear();
  const std::string page = LeaguePage(table, Options(), 0);
  EXPECT_TRUE(Has(page, "<h1>League</h1>"));
  EXPECT_TRUE(Has(page, "</time>; the latest night of 1 board, the newest 2026-01-11.</p>"));
  // The notice is itself a row of one cell, so the table still has one row. Its colspan matches
  // the six cells of a player's row.
  EXPECT_EQ(Rows(page, "players"), std::vector<std::string>{"No players yet."});
  EXPECT_TRUE(Has(page, "<td colspan=\"6\">No players yet.</td>"));
}

TEST(LeagueTablePage, MadeFromBoardsNightsByHand) {
  LeagueNode ember;
  ember.node = 1;
  ember.league = "Cinder League";
  ember.board = "Ember Board";
  ember.latest = {"2026-01-11", 2, 0, {{"Ann", 100, 1}, {"Bob", 200, 2}, {"Cid", 10, 3}}};
  ember.hasPrevious = true;
  // With Slag Pit's only night counted as it stands, the table before was Eve 300, Ann 100, Bob
  // 50. Bob's 200 now passes Ann, so he goes from 3 to 2 and she from 2 to 3.
  ember.previous = {"2026-01-10", 1, 0, {{"Ann", 100, 1}, {"Bob", 50, 2}}};
  LeagueNode slag;
  slag.node = 3;
  slag.league = "Old Name";
  slag.board = "Slag Pit";
  slag.latest = {"2026-01-07", 1, 0, {{"Eve", 300, 5}}};
  // Given out of node order: the table is by node.
  const LeagueTable table = MakeLeagueTable({slag, ember});
  const std::string page = LeaguePage(table, Options(), 0);
  EXPECT_TRUE(Has(page, "<h1>Cinder League</h1>")) << "the name as the newest night came";
  EXPECT_EQ(Rows(page, "players"),
            (std::vector<std::string>{"1|no move|Eve|Slag Pit|5|300", "2|up 1 place|Bob|Ember Board|2|200",
                                      "3|down 1 place|Ann|Ember Board|1|100", "4|new player|Cid|Ember Board|3|10"}));
  EXPECT_EQ(Rows(page, "boards"), (std::vector<std::string>{"Ember Board|1|3|Bob|200|2026-01-11|up to date",
                                                            "Slag Pit|3|1|Eve|300|2026-01-07|quiet since 2026-01-07"}));
}

}  // namespace
