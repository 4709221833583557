#include "companion/page/ranking.h"

#include <algorithm>
#include <functional>

namespace {

void giveRanks(std::vector<RankedPlayer>& players) {
  for (size_t i = 0; i < players.size(); ++i)
    players[i].rank =
        i > 0 && players[i].score == players[i - 1].score ? players[i - 1].rank : static_cast<int64_t>(i) + 1;
}

}  // namespace

bool RanksBefore(const RankedPlayer& a, const RankedPlayer& b) {
  return a.score != b.score ? a.score > b.score : a.index < b.index;
}

void RankPlayers(std::vector<RankedPlayer>& players) {
  // Called, not passed as a pointer, so that the sort compares in line.
  std::sort(players.begin(), players.end(),
            [](const RankedPlayer& a, const RankedPlayer& b) { return RanksBefore(a, b); });
  giveRanks(players);
}

void RankBest(std::vector<RankedPlayer>& players, size_t best) {
  if (best >= players.size()) return RankPlayers(players);
  // Everyone above one of the best is among them: their ranks need no more.
  std::partial_sort(players.begin(), players.begin() + static_cast<std::ptrdiff_t>(best), players.end(),
                    [](const RankedPlayer& a, const RankedPlayer& b) { return RanksBefore(a, b); });
  players.resize(best);
  giveRanks(players);
}

int64_t RankOfScore(const std::vector<int64_t>& scoresBestFirst, int64_t score) {
  // One more than the scores above it, as the ranks of equal scores are.
  return 1 + (std::lower_bound(scoresBestFirst.begin(), scoresBestFirst.end(), score, std::greater<int64_t>()) -
              scoresBestFirst.begin());
}

std::string MoveText(int64_t previousRank, int64_t rank) {
  if (!previousRank) return "new";
  const int64_t up = previousRank - rank;
  return up > 0 ? "+" + std::to_string(up) : up < 0 ? std::to_string(up) : "=";
}
