// The league history as its readers find it: every night kept as taken,
// the two latest of each board with their players, and any value a crafted
// file holds that no league history does refused as damage.
#include <gtest/gtest.h>

#include "crafted_history.h"
#include "league_nights.h"
#include "test_support.h"

namespace {

std::vector<LeaguePlayer> playersOf(size_t count, int32_t base) {
  std::vector<LeaguePlayer> players;
  for (size_t i = 0; i < count; ++i)
    players.push_back(
        {"P\xC3\xAB" + std::to_string(i % 1000), static_cast<int32_t>(base - i), -static_cast<int32_t>(i)});
  return players;
}

bool readNodes(const std::string& path, std::vector<LeagueNode>& nodes, std::string& error) {
  const HistoryHandle history = OpenLeagueHistory(path, HistoryReading, error);
  return history && ReadLeagueNodes(*history, nodes, error);
}

TEST(LeagueStore, KeepsEachBoardsTwoLatestNightsWhole) {
  ScratchDir dir;
  // More players than one stored part holds, a night of none, three nights.
  TakeNights(dir / "league.sqlite", {{1, "2026-12-20", playersOf(20000, 900000)},
                                     {2, "2026-12-20", {}},
                                     {1, "2026-12-21", playersOf(8192, 5)},
                                     {1, "2026-12-22", playersOf(8193, 7)}});
  std::vector<LeagueNode> nodes;
  std::string error;
  ASSERT_TRUE(readNodes(dir / "league.sqlite", nodes, error)) << error;
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].latest.night, "2026-12-22");
  ASSERT_TRUE(nodes[0].hasPrevious);
  EXPECT_EQ(nodes[0].previous.night, "2026-12-21");
  const std::vector<LeaguePlayer> latest = playersOf(8193, 7), previous = playersOf(8192, 5);
  ASSERT_EQ(nodes[0].latest.players.size(), latest.size());
  ASSERT_EQ(nodes[0].previous.players.size(), previous.size());
  for (size_t i = 0; i < latest.size(); ++i) {
    EXPECT_EQ(nodes[0].latest.players[i].name, latest[i].name);
    EXPECT_EQ(nodes[0].latest.players[i].score, latest[i].score);
    EXPECT_EQ(nodes[0].latest.players[i].cash, latest[i].cash);
  }
  EXPECT_EQ(nodes[0].previous.players.back().cash, previous.back().cash);
  EXPECT_TRUE(nodes[1].latest.players.empty());
  EXPECT_FALSE(nodes[1].hasPrevious);
  // The first night's players are gone, the night itself still known.
  const HistoryHandle history = OpenLeagueHistory(dir / "league.sqlite", HistoryReading, error);
  std::map<int64_t, NodeSent> sent;
  ASSERT_TRUE(history && ReadNodesSent(*history, sent, error)) << error;
  EXPECT_EQ(sent[1].night, "2026-12-22");
  EXPECT_EQ(sent[1].sequence, 4);
  EXPECT_EQ(sent[2].night, "2026-12-20");
}

TEST(LeagueStore, WhatNoLeagueHistoryHoldsIsDamage) {
  const struct {
    const char* what;
    const char* sql;
    const char* error;
  } cases[] = {
      {"players cut short", "UPDATE players SET players = substr(players, 1, length(players) - 3)", "damaged ("},
      {"a name's length past the end", "UPDATE players SET players = CAST(x'ff' || players AS BLOB)", "damaged ("},
      {"a name holding an escape",
       "UPDATE players SET players = CAST(x'021b5b' || zeroblob(8) || players AS BLOB); UPDATE packets SET players = 3",
       "damaged ("},
      {"players as text", "UPDATE players SET players = 'Ann'", "damaged ("},
      {"a part missing", "UPDATE players SET part = 1", "damaged ("},
      {"a night's players gone", "DELETE FROM players", "damaged ("},
      {"a count not the players'", "UPDATE packets SET players = 3", "damaged ("},
      {"a board named with a control byte", "UPDATE packets SET board = 'a' || char(7)", "damaged ("},
      {"a node out of range", "UPDATE packets SET node = 70000", "damaged ("},
      {"a table of its own", "CREATE TABLE extra(x)", "not a league history (its tables are not a league history's)"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    TakeNights(dir / "league.sqlite", {{1, "2026-12-20", playersOf(2, 10)}});
    Craft(dir / "league.sqlite", c.sql);
    std::vector<LeagueNode> nodes;
    std::string error;
    EXPECT_FALSE(readNodes(dir / "league.sqlite", nodes, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

// A damaged tree can hold one key twice, which no SQL can write: the key is
// widened, the row added, and the key narrowed again, so the file reads back
// with one board's night twice, as a file cut or overwritten may.
TEST(LeagueStore, ANightHeldTwiceIsDamage) {
  ScratchDir dir;
  const std::string path = dir / "league.sqlite";
  TakeNights(path, {{1, "2026-12-20", playersOf(2, 10)}, {1, "2026-12-21", playersOf(2, 10)}});
  const std::string narrow = "PRIMARY KEY(node, night)", wide = "PRIMARY KEY(node, night, sequence)";
  Craft(path, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '" + narrow + "', '" + wide +
                  "') WHERE name = 'packets'");
  Craft(path,
        "INSERT INTO packets SELECT node, night, sequence + 1, league, board, players, received FROM packets "
        "WHERE night = '2026-12-21'; PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '" +
            wide + "', '" + narrow + "') WHERE name = 'packets'");
  std::vector<LeagueNode> nodes;
  std::string error;
  EXPECT_FALSE(readNodes(path, nodes, error));
  EXPECT_NE(error.find("damaged (nights out of order or taken twice)"), std::string::npos) << error;
}

}  // namespace
