// Ranking players by score for the pages that show standings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What ranking needs of one player: its score and where its record is.
struct RankedPlayer {
  int64_t score;  // a score, or a score gained
  int64_t index;  // record index in the game file
  int64_t rank;   // 1 for the highest score; set by RankPlayers
};

// Whether `a` comes before `b`: the higher score, and of equal scores the
// lower index.
bool RanksBefore(const RankedPlayer& a, const RankedPlayer& b);

// Orders the players by score, highest first, equal scores in record order,
// and gives each its rank: equal scores share the rank of the first of them
// (1, 2, 2, 4). O(n log n), ties included.
void RankPlayers(std::vector<RankedPlayer>& players);

// The same for only the best `best` of them, which are all that is kept:
// O(n log best).
void RankBest(std::vector<RankedPlayer>& players, size_t best);

// The rank by that rule of `score` among `scoresBestFirst`, which hold every
// score of a list, highest first.
int64_t RankOfScore(const std::vector<int64_t>& scoresBestFirst, int64_t score);

// Ranks a list in the order that breaks its ties (players in record order,
// or the best first): each one's `index` is its place in `list`.
template <typename Scored>
void RankInListOrder(const std::vector<Scored>& list, std::vector<RankedPlayer>& ranked) {
  ranked.clear();
  for (size_t i = 0; i < list.size(); ++i) ranked.push_back({list[i].score, static_cast<int64_t>(i), 0});
  RankPlayers(ranked);
}

// A player's move in rank since the previous recorded night, as every text
// form shows it: "new" without one (`previousRank` 0), "+n" for a climb of
// n places, "-n" for a fall, "=" for none.
std::string MoveText(int64_t previousRank, int64_t rank);
