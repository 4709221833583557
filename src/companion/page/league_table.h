// The league's table: the latest night received from every board, all
// boards' players ranked together, each with its move against the table as
// it stood before the newest night.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "companion/league/store.h"

// A board whose latest night is this many days or more before the newest
// night any board sent has gone quiet: its players stay in the table, and
// the page says since when it has been quiet.
constexpr int QuietDays = 3;

struct LeagueRow {
  LeaguePlayer player;
  size_t board = 0;  // its place in the table's boards
  int64_t rank = 0;
  int64_t previousRank = 0;  // in the table before the newest night; 0: not in it
};

// A board as the table shows it.
struct LeagueBoardRow {
  int64_t node = 0;
  std::string board;  // its name, UTF-8
  std::string night;  // the latest night received from it
  int64_t players = 0;
  bool hasBest = false;
  LeaguePlayer best;   // its highest score, the first in its night of those who share it
  bool quiet = false;  // its night is QuietDays or more before the newest
};

struct LeagueTable {
  std::string league;                  // the league's name, as the newest night came
  std::string newest;                  // the latest night any board sent
  std::vector<LeagueBoardRow> boards;  // by node
  std::vector<LeagueRow> rows;         // ranked, best first
};

// The table of `nodes`, at least one, as the league history gives them.
// Equal scores share a rank and keep the order of node and then of the
// packet. The table before the newest night takes, of each board that sent
// the newest night, the night before it (none where it sent no other), and
// of every other board its latest night again; a player is the board, the
// name and which one of that name in the board's night.
// Only the best `wanted` rows are made (0: every one).
LeagueTable MakeLeagueTable(const std::vector<LeagueNode>& nodes, int64_t wanted = 0);
