// One night's standings as the ranked lists and the page show them: from
// the history, the latest recorded night with each player's move and
// recent scores, the hall of fame and the counts of every night; or the
// world as it is now, ranked.
#pragma once

#include <string>
#include <vector>

#include "companion/history/store.h"
#include "companion/page/night_story.h"
#include "companion/page/ranking.h"

// The nights a score line covers.
constexpr size_t TrendNights = 30;

constexpr int64_t NoScore = INT64_MIN;

struct ShownPlayer {
  Standing standing;
  int64_t rank = 0;
  // From the history: the rank on the player's previous recorded night (0:
  // none), and the scores on the recent nights (NoScore where the player
  // was not recorded).
  int64_t previousRank = 0;
  std::vector<int64_t> recent;
  // The rank 7 and 30 recorded nights back (0: none then).
  int64_t rankBack7 = 0, rankBack30 = 0;
};

// One night's standings as a ranked list or page shows them.
struct ShownNight {
  std::string night;
  KindTotals totals;
  std::vector<ShownPlayer> listed;  // best first
  bool fromHistory = false;
  std::vector<std::string> recentNights;
  std::vector<BestScore> fame;
  std::vector<NightTotals> nights;
  NightStory story;  // the last TrendNights recorded nights' news
};
