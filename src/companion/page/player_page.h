// A page per listed player, of a size that does not grow with the history:
// the figures of their whole history (best score and rank, nights played),
// their recent nights in full, rank and score drawn over them, and the
// nights before summed by month, then by year. Each is named by the
// player's record index, never by the name, which the player chose.
#pragma once

#include <string>
#include <vector>

#include "companion/page/web_page.h"

// "player-12.html": the pattern by which our own player pages are known
// in a folder, so that only those are ever removed from it.
std::string PlayerPageName(int64_t record);
bool IsPlayerPageName(const std::string& name);

// The most listed players, the best first, that get a page of their own.
constexpr size_t MostPlayerPages = 100;

// The nights a page shows in full (and draws): the player's last ones.
constexpr size_t RecentNights = 30;
// The months summed one by one, the latest (and the rest of the oldest
// one's year); those before by year, the latest years; anything earlier
// in one line.
constexpr size_t ShownMonths = 24;
constexpr size_t ShownYears = 20;

struct PlayerNightShown {
  std::string night;
  int64_t rank = 0, score = 0;
};
// Nights of a player summed: a month's, a year's, or all before them.
struct PlayerSpan {
  std::string span;  // "2026-03", "2025", or "" for all before those shown
  int64_t nights = 0, bestScore = 0, lastScore = 0, bestRank = 0;
};

// One player's history as their page shows it, summed as the nights are
// read (AddPlayerNight, oldest first): no night is kept but the recent.
struct PlayerStory {
  Standing standing;
  int64_t nights = 0;
  std::string first, bestNight;
  int64_t bestScore = 0, bestRank = 0;
  std::vector<PlayerNightShown> recent;  // the last RecentNights, oldest first
  std::vector<PlayerSpan> months;        // every month played, oldest first
};
void AddPlayerNight(PlayerStory& story, const std::string& night, int64_t rank, int64_t score);

std::string PlayerPage(const PlayerStory& story, const ShownNight& shown, const PageOptions& options);
