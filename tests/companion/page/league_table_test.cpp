// The league's table from a league history: all boards' players ranked
// together, and each one's move against the table before the newest night.
#include "companion/page/league_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/night/reading.h"
#include "companion/page/ranking.h"
#include "league_nights.h"
#include "test_support.h"

namespace {

// "RANK NAME@NODE MOVE" a row, best first.
std::vector<std::string> RowsOf(const LeagueTable& table) {
  std::vector<std::string> rows;
  // A row refers to its board by its place in table.boards, not by node number, so the node has to
  // be looked up there. MoveText takes the earlier rank first: from 3 to 1 it gives "+2", and a
  // player without an earlier rank gets "new".
  for (const LeagueRow& r : table.rows)
    rows.push_back(std::to_string(r.rank) + " " + r.player.name + "@" + std::to_string(table.boards[r.board].node) +
                   " " + MoveText(r.previousRank, r.rank));
  return rows;
}

// "NODE NIGHT PLAYERS BEST SCORE" a board, and "quiet" where it is.
std::vector<std::string> BoardsOf(const LeagueTable& table) {
  std::vector<std::string> boards;
  // A board's best is read only where hasBest is set, so a board whose night had no players still
  // gets its line, as in "2 2026-01-11 0 none".
  for (const LeagueBoardRow& b : table.boards)
    boards.push_back(std::to_string(b.node) + " " + b.night + " " + std::to_string(b.players) + " " +
                     (b.hasBest ? b.best.name + " " + std::to_string(b.best.score) : "none") +
                     (b.quiet ? " quiet" : ""));
  return boards;
}

TEST(LeagueTable, RanksEveryBoardTogetherWithMovesSinceTheTableBefore) {
  const struct {
    const char* what;
    std::vector<SentNight> sent;  // taken in this order
    const char* newest;
    std::vector<std::string> rows, boards;
  } cases[] = {
      {"ties share the first's rank, in node order (not the order taken), then the packet's",
       {{10, "2026-01-10", {{"Zed", 50, 1}, {"Amy", 70, 1}}},
        {2, "2026-01-10", {{"Bo", 50, 1}, {"Cy", 50, 1}, {"Di", 90, 1}}}},
       "2026-01-10",
       {"1 Di@2 new", "2 Amy@10 new", "3 Bo@2 new", "3 Cy@2 new", "3 Zed@10 new"},
       {"2 2026-01-10 3 Di 90", "10 2026-01-10 2 Amy 70"}},
      {"a board's best is the first of those who share the best score",
       {{5, "2026-01-10", {{"Cy", 50, 1}, {"Al", 50, 1}}}},
       "2026-01-10",
       {"1 Cy@5 new", "1 Al@5 new"},
       {"5 2026-01-10 2 Cy 50"}},
      {"moves are against each board's night before the newest",
       {{1, "2026-01-10", {{"Ann", 100, 1}, {"Bob", 50, 1}, {"Cid", 10, 1}}},
        {2, "2026-01-10", {{"Dee", 150, 1}}},
        {1, "2026-01-11", {{"Ann", 100, 1}, {"Bob", 200, 1}, {"Cid", 10, 1}}},
        {2, "2026-01-11", {{"Dee", 150, 1}}}},
       "2026-01-11",
       {"1 Bob@1 +2", "2 Dee@2 -1", "3 Ann@1 -1", "4 Cid@1 ="},
       {"1 2026-01-11 3 Bob 200", "2 2026-01-11 1 Dee 150"}},
      {"the night before the newest, not an older one",
       {{1, "2026-01-09", {{"Ann", 500, 1}, {"Bob", 10, 1}}},
        {1, "2026-01-10", {{"Ann", 10, 1}, {"Bob", 500, 1}}},
        {1, "2026-01-11", {{"Ann", 10, 1}, {"Bob", 500, 1}}}},
       "2026-01-11",
       {"1 Bob@1 =", "2 Ann@1 ="},
       {"1 2026-01-11 2 Bob 500"}},
      {"a new board's players are new, the others move against their own night before",
       {{1, "2026-01-10", {{"Ann", 100, 1}, {"Bob", 50, 1}}},
        {1, "2026-01-11", {{"Ann", 100, 1}, {"Bob", 50, 1}}},
        {3, "2026-01-11", {{"Eve", 75, 1}}}},
       "2026-01-11",
       {"1 Ann@1 =", "2 Eve@3 new", "3 Bob@1 -1"},
       {"1 2026-01-11 2 Ann 100", "3 2026-01-11 1 Eve 75"}},
      {"a board behind the newest night is in the table before it as it is now",
       {{2, "2026-01-09", {{"Eve", 10, 1}}},
        {2, "2026-01-10", {{"Eve", 500, 1}}},
        {1, "2026-01-10", {{"Ann", 100, 1}}},
        {1, "2026-01-11", {{"Ann", 1000, 1}}}},
       "2026-01-11",
       {"1 Ann@1 +1", "2 Eve@2 -1"},
       {"1 2026-01-11 1 Ann 1000", "2 2026-01-10 1 Eve 500"}},
      {"a board is quiet 3 days before the newest, not 2, across a month's end; one night only is not new "
       "where it is not the newest",
       {{1, "2026-03-02", {{"Ann", 100, 1}}}, {2, "2026-02-27", {{"Bo", 300, 1}}}, {3, "2026-02-28", {{"Cy", 200, 1}}}},
       "2026-03-02",
       {"1 Bo@2 =", "2 Cy@3 =", "3 Ann@1 new"},
       {"1 2026-03-02 1 Ann 100", "2 2026-02-27 1 Bo 300 quiet", "3 2026-02-28 1 Cy 200"}},
      {"a name twice on a board is two players, the same name on another board a third",
       {{1, "2026-01-10", {{"Ann", 100, 1}, {"Ann", 50, 1}}},
        {2, "2026-01-10", {{"Ann", 70, 1}}},
        {1, "2026-01-11", {{"Ann", 40, 1}, {"Ann", 200, 1}}},
        {2, "2026-01-11", {{"Ann", 70, 1}}}},
       "2026-01-11",
       {"1 Ann@1 +2", "2 Ann@2 =", "3 Ann@1 -2"},
       {"1 2026-01-11 2 Ann 200", "2 2026-01-11 1 Ann 70"}},
      {"a player gone since climbs the rest; a board's empty night has no best",
       {{1, "2026-01-10", {{"Ann", 100, 1}, {"Bob", 90, 1}}},
        {1, "2026-01-11", {{"Bob", 90, 1}}},
        {2, "2026-01-11", {}}},
       "2026-01-11",
       {"1 Bob@1 +1"},
       {"1 2026-01-11 1 Bob 90", "2 2026-01-11 0 none"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    TakeNights(dir / "league.sqlite", c.sent);
    LeagueTable table;
    std::string error;
    ASSERT_TRUE(ReadLeagueTableAt(dir / "league.sqlite", 0, table, error)) << c.what << ": " << error;
    EXPECT_EQ(table.newest, c.newest) << c.what;
    EXPECT_EQ(table.league, TestLeague) << c.what;
    EXPECT_EQ(RowsOf(table), c.rows) << c.what;
    EXPECT_EQ(BoardsOf(table), c.boards) << c.what;
    // The best rows alone are those rows of the whole, moves and all.
    LeagueTable best;
    ASSERT_TRUE(ReadLeagueTableAt(dir / "league.sqlite", 2, best, error)) << c.what << ": " << error;
    const std::vector<std::string> whole = RowsOf(table);
    EXPECT_EQ(RowsOf(best), std::vector<std::string>(whole.begin(), whole.begin() + std::min<size_t>(2, whole.size())))
        << c.what;
  }
}

// A board with many players shown: each one's move is against the same
// player the night before, the same name and which one of it, for the first
// rows and the rest alike.
TEST(LeagueTable, ABoardOfManyPlayersMovesEachAgainstItself) {
  // Twenty names twice each; the night before ranks them in their order,
  // the newest in the reverse, and a new player comes last.
  std::vector<LeaguePlayer> before, latest;
  for (int32_t i = 0; i < 40; ++i) {
    before.push_back({"P" + std::to_string(i % 20), 1000 - i, 0});
    latest.push_back({"P" + std::to_string(i % 20), 1000 + i, 0});
  }
  latest.push_back({"New", 1, 0});
  ScratchDir dir;
  TakeNights(dir / "league.sqlite", {{1, "2026-01-10", before}, {1, "2026-01-11", latest}});
  LeagueTable table;
  std::string error;
  ASSERT_TRUE(ReadLeagueTableAt(dir / "league.sqlite", 0, table, error)) << error;
  ASSERT_EQ(table.rows.size(), 41u);
  for (const LeagueRow& r : table.rows)
    EXPECT_EQ(r.previousRank, r.player.name == "New" ? 0 : 41 - r.rank) << r.player.name << " at " << r.rank;
}

// The best N alone, kept as the boards go by, are the first N of every
// player sorted whole: ranks, ties and moves, for every N. Scores repeat
// within and across boards, so that a selection that broke a tie by
// anything but node and packet order, or kept one too few of a tie,
// shows here.
TEST(LeagueTable, TheBestAloneAreTheFirstOfTheWholeSortForEveryCount) {
  std::vector<SentNight> sent;
  const int64_t nodes[] = {3, 1, 2, 5};  // taken out of node order
  for (const int64_t node : nodes) {
    std::vector<LeaguePlayer> before, latest;
    for (int32_t i = 0; i < 12; ++i) {
      const std::string name = "N" + std::to_string(node) + "P" + std::to_string(i % 9);
      before.push_back({name, static_cast<int32_t>((i * 7 + node) % 5) * 10, 0});
      latest.push_back({name, static_cast<int32_t>((i * 5 + node * 3) % 4) * 10, 0});
    }
    // Node 5 sent only an older night: it is in the table before as it is.
    if (node != 5) sent.push_back({node, "2026-01-10", before});
    sent.push_back({node, node == 5 ? "2026-01-09" : "2026-01-11", latest});
  }
  ScratchDir dir;
  TakeNights(dir / "league.sqlite", sent);
  // The whole sort, by hand: every latest player, by score, then node,
  // then place; ranks and ranks before by counting the scores above.
  struct Player {
    int64_t node;
    size_t place;
    int32_t score;
    std::string name;
    int32_t before;  // the score in the table before
  };
  std::vector<Player> all;
  std::vector<int32_t> scoresBefore;
  for (const int64_t node : {1, 2, 3, 5}) {
    const SentNight* latest = nullptr;
    const SentNight* earlier = nullptr;
    for (const SentNight& s : sent)
      if (s.node == node) (latest ? earlier : latest) = &s;
    if (earlier) std::swap(latest, earlier);
    const SentNight& then = earlier ? *earlier : *latest;
    for (const LeaguePlayer& p : then.players) scoresBefore.push_back(p.score);
    for (size_t i = 0; i < latest->players.size(); ++i)
      all.push_back({node, i, latest->players[i].score, latest->players[i].name, then.players[i].score});
  }
  std::stable_sort(all.begin(), all.end(), [](const Player& a, const Player& b) { return a.score > b.score; });
  std::vector<std::string> whole;
  for (const Player& p : all) {
    int64_t rank = 1, rankBefore = 1;
    for (const Player& q : all) rank += q.score > p.score;
    for (const int32_t s : scoresBefore) rankBefore += s > p.before;
    whole.push_back(std::to_string(rank) + " " + p.name + "@" + std::to_string(p.node) + " " +
                    MoveText(rankBefore, rank));
  }
  ASSERT_EQ(whole.size(), 48u);
  for (size_t n = 1; n <= whole.size() + 1; ++n) {
    LeagueTable best;
    std::string error;
    ASSERT_TRUE(ReadLeagueTableAt(dir / "league.sqlite", static_cast<int64_t>(n), best, error)) << error;
    EXPECT_EQ(RowsOf(best), std::vector<std::string>(whole.begin(), whole.begin() + std::min(n, whole.size())))
        << "the best " << n;
    EXPECT_EQ(best.boards.size(), 4u);
  }
}

TEST(LeagueTable, AHistoryWithoutANightIsNoTable) {
  ScratchDir dir;
  std::string error;
  const HistoryHandle history = OpenLeagueHistory(dir / "league.sqlite", HistoryWriting, error);
  ASSERT_TRUE(history) << error;
  ASSERT_TRUE(TakePackets(*history, {}, 1767225600, error)) << error;
  LeagueTable table;
  EXPECT_FALSE(ReadLeagueTableAt(dir / "league.sqlite", 0, table, error));
  EXPECT_EQ(error, "no board has sent a night yet");
}

}  // namespace
