// The world as it is now, read a chunk at a time: ranked for the lists
// and the page, whose forms are written as its records are read, so that a
// world of any size takes little memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "companion/page/ranking.h"
#include "companion/page/screens.h"
#include "companion/page/shown_night.h"
#include "companion/page/web_page.h"
#include "companion/world/world.h"

// The world as it is now: the date its file last changed, its counts, and
// its human players ranked, of whom only scores and record indexes are
// kept. `error` says why not.
bool RankWorld(const World& world, std::string& night, KindTotals& totals, std::vector<RankedPlayer>& ranked,
               std::string& error);

// The world as it is now, named by the date its file last changed: its
// best `top`, whose rows are read again once ranked, so that only scores
// and record indexes are kept for all. `error` says why not.
bool ReadWorldNight(const World& world, int64_t top, ShownNight& shown, std::string& error);

using PutText = std::function<void(const std::string&)>;

// The page of the world as it is now, handed to `put` a piece at a time:
// it ranks the players, keeping only each one's score and record index,
// and reads their rows again as it writes them. `error` says why not.
bool WriteWorldPage(const World& world, int64_t top, const PageOptions& options, const PutText& put,
                    std::string& error);

// The score list in `format` (not Html) as the maintenance will write it:
// head, one row per player in record order, then the tail from the totals.
bool WriteWorldList(const World& world, Format format, const PutText& put, std::string& error);
