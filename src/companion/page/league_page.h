// The league's pages: its best players, every board's ranked together
// with their moves, and beside them the boards, each with its latest night
// and whether it has gone quiet; and a page for each board with every
// player of its latest night.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "companion/page/league_table.h"
#include "companion/page/web_page.h"

// The league's page's name in a folder it is published into.
constexpr char LeaguePageFileName[] = "league.html";

// How many the league's page lists where no number is asked for: each
// board's own page lists the rest.
constexpr int64_t LeaguePagePlayers = 100;

// The name of the page of the board of `node`: by its number alone, never
// by its name, which another board chose.
std::string LeagueBoardPageName(int64_t node);

// The page of `table`, its best `top` players (0: all of them); with
// `boardPages`, each board named links its own page, which lies beside it.
std::string LeaguePage(const LeagueTable& table, const PageOptions& options, int64_t top, bool boardPages = false);

// The page of the board of `node`, as `table` shows it (its row there is
// that of the node): every player of its latest night ranked among the
// board's own, equal scores in the packet's order, each with its move
// against the board's night before. Made a row at a time and handed to
// `put` in pieces, so that it is written as it is made.
void LeagueBoardPage(const LeagueNode& node, const LeagueTable& table, const PageOptions& options,
                     const std::function<void(const std::string&)>& put);
