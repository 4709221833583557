#include "companion/page/ranking.h"

#include <algorithm>

void RankPlayers(std::vector<RankedPlayer>& players) {
  std::sort(players.begin(), players.end(), [](const RankedPlayer& a, const RankedPlayer& b) {
    return a.score != b.score ? a.score > b.score : a.index < b.index;
  });
  for (size_t i = 0; i < players.size(); ++i)
    players[i].rank =
        i > 0 && players[i].score == players[i - 1].score ? players[i - 1].rank : static_cast<int64_t>(i) + 1;
}

std::string MoveText(int64_t previousRank, int64_t rank) {
  if (!previousRank) return "new";
  const int64_t up = previousRank - rank;
  return up > 0 ? "+" + std::to_string(up) : up < 0 ? std::to_string(up) : "=";
}
