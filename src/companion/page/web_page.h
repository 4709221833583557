// The standalone web page of the standings: no scripts, no outside
// requests, light and dark, and rank, name and score in view on a phone.
#pragma once

#include <functional>
#include <string>

#include "companion/page/shown_night.h"

// The page of a night from the history, whole.
std::string HistoryPage(const ShownNight& shown, const std::string& title);

// The page of the world as it is now, handed to `put` a piece at a time:
// it ranks the players, keeping only each one's score and record index,
// and reads their rows again as it writes them. `error` says why not.
bool WriteWorldPage(const World& world, int64_t top, const std::string& title,
                    const std::function<void(const std::string&)>& put, std::string& error);

// The style rules of every page: dark or light as the reader prefers, and
// on a phone only rank, name and score (and the score line where room).
extern const char PageStyle[];
