// Ranking for the pages that show standings: highest score first, equal
// scores in record order sharing the rank of the first of them.
#include "companion/page/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// "rank@record" for each player, in the order ranked.
std::string Ranked(std::vector<RankedPlayer> players) {
  RankPlayers(players);
  std::string shown;
  for (const RankedPlayer& p : players)
    shown += (shown.empty() ? "" : " ") + std::to_string(p.rank) + "@" + std::to_string(p.index);
  return shown;
}

TEST(Ranking, HighestFirstTiesInRecordOrderSharingTheFirstsRank) {
  const struct {
    const char* name;
    std::vector<int32_t> scores;  // of records 1, 2, 3, ...
    const char* ranked;
  } cases[] = {
      {"none", {}, ""},
      {"one", {5}, "1@1"},
      {"descending", {30, 20, 10}, "1@1 2@2 3@3"},
      {"ascending", {10, 20, 30}, "1@3 2@2 3@1"},
      {"a tie after the first", {100, 50, 50, 10}, "1@1 2@2 2@3 4@4"},
      {"all tied", {7, 7, 7, 7}, "1@1 1@2 1@3 1@4"},
      {"ties apart in the file", {50, 900, 50, 10, 50}, "1@2 2@1 2@3 2@5 5@4"},
      {"two ties", {1, 2, 1, 2}, "1@2 1@4 3@1 3@3"},
      {"negative scores", {-5, 0, -5, 7}, "1@4 2@2 3@1 3@3"},
      {"extremes", {INT32_MIN, INT32_MAX, INT32_MIN, 0}, "1@2 2@4 3@1 3@3"},
  };
  for (const auto& c : cases) {
    std::vector<RankedPlayer> players;
    for (size_t i = 0; i < c.scores.size(); ++i) players.push_back({c.scores[i], static_cast<int64_t>(i + 1), 0});
    EXPECT_EQ(Ranked(players), c.ranked) << c.name;
    // However the players come in, the ranking is the same.
    std::reverse(players.begin(), players.end());
    EXPECT_EQ(Ranked(players), c.ranked) << c.name << ", given in reverse";
  }
}

// Record indices need not be dense, nor start at 1: a ranked list of a world
// with empty slots and other kinds between the players.
TEST(Ranking, RecordOrderIsByIndexNotByPlace) {
  std::vector<RankedPlayer> players = {{40, 9000, 0}, {40, 12, 0}, {70, 32768, 0}, {40, 300, 0}};
  EXPECT_EQ(Ranked(players), "1@32768 2@12 2@300 2@9000");
}

// A large field of many ties ranks like a small one, rank by rank.
TEST(Ranking, ManyTiesInALargeField) {
  std::vector<RankedPlayer> players;
  for (int64_t i = 1; i <= 100000; ++i) players.push_back({static_cast<int32_t>(i % 10), i, 0});
  RankPlayers(players);
  for (size_t i = 0; i < players.size(); ++i) {
    const int32_t score = 9 - static_cast<int32_t>(i / 10000);
    ASSERT_EQ(players[i].score, score) << i;
    ASSERT_EQ(players[i].rank, static_cast<int64_t>(i / 10000 * 10000 + 1)) << i;
    if (i % 10000 != 0) {
      ASSERT_LT(players[i - 1].index, players[i].index) << i;
    }
  }
}

}  // namespace
