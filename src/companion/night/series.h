// Reading a run of recorded nights from a history: each night ranked,
// with every player's moves since the player's previous recorded night and
// over the last 7 and 30, and one player's nights alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "companion/history/store.h"
#include "companion/page/night_series.h"

// Which nights get their moves over 7 and 30 nights: every night visited,
// or only the last, for which less has to be read before `from`.
enum MovesBack { BackEveryNight, BackLastNightOnly };

// visit(night, players best first) for each recorded night from index
// `from` to `to` of `nights` (all recorded nights, oldest first).
using MovesVisit = std::function<void(const std::string& night, const std::vector<PlayerMoves>& players)>;
bool VisitNightMoves(History& history, const std::vector<NightTotals>& nights, size_t from, size_t to,
                     const MovesVisit& visit, std::string& error, MovesBack back = BackEveryNight);

// The recorded nights of each of `players` up to index `to` of `nights`,
// oldest first, each ranked as the whole night ranks it, read through the
// index by player and each night's ranks, never a night whole. Only where
// the history HoldsRanks.
// visit(player, night, rank, standing), an index into `players` and one
// into `nights`, for the same nights, night by night, holding only the
// players' runs.
using PlayerNightVisit = std::function<void(size_t player, size_t night, int64_t rank, const Standing& standing)>;
bool VisitPlayerNights(History& history, const std::vector<NightTotals>& nights, size_t to,
                       const std::vector<PlayerKey>& players, const PlayerNightVisit& visit, std::string& error);
bool ReadPlayerNights(History& history, const std::vector<NightTotals>& nights, size_t to,
                      const std::vector<PlayerKey>& players, std::vector<std::vector<PlayerNight>>& series,
                      std::string& error);
