// The league's page: every board's players ranked together with their
// moves, and beside them the boards, each with its latest night and
// whether it has gone quiet.
#pragma once

#include <cstdint>
#include <string>

#include "companion/page/league_table.h"
#include "companion/page/web_page.h"

// The page of `table`, its best `top` players (0: all of them).
std::string LeaguePage(const LeagueTable& table, const PageOptions& options, int64_t top);
