// A page per listed player: their whole history, rank and score over time,
// their best night and how many nights they played. Each is named by the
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

// One player's recorded nights, oldest first.
struct PlayerStory {
  Standing standing;
  std::vector<std::string> nights;
  std::vector<int64_t> ranks, scores;
};

std::string PlayerPage(const PlayerStory& story, const ShownNight& shown, const PageOptions& options);
