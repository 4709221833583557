// The league's table: the latest night received from every board, all
// boards' players ranked together, each with its move against the table as
// it stood before the newest night.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "companion/league/store.h"
#include "companion/page/ranking.h"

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

// The night of `node` that the table before the newest night, `newest`,
// takes, by the rule above; null for none.
const LeagueNight* LeagueNightBefore(const LeagueNode& node, const std::string& newest);

// The place in `night` of each player of `latest`: the same name, and as
// many of it before; -1 for none.
std::vector<int64_t> PlacesBefore(const LeagueNight& latest, const LeagueNight& night);

// The same table made a board at a time, for a league too large to hold:
// only the best `wanted` rows are kept as the boards go by, in memory that
// grows with them, not with the league. Started with every node's nights
// (their players are not needed), in node order; then each node is handed
// over once with the players of its latest night and of its night before
// where that is its previous (AddLeagueBoard), and once more with those of
// its night before alone (CountLeagueBefore), for the kept rows' moves.
struct LeagueRowKept {
  size_t board = 0;  // its place in the table's boards
  LeaguePlayer player;
  bool before = false;  // in the table before, with this score
  int32_t beforeScore = 0;
};
struct LeagueTableMaking {
  LeagueTable table;
  int64_t wanted = 0;
  int64_t players = 0;                              // of the latest nights handed over
  std::vector<RankedPlayer> best;                   // a heap, the last of the best first
  std::unordered_map<int64_t, LeagueRowKept> kept;  // by place in the whole list
  std::vector<int32_t> asked;                       // the kept rows' scores before, lowest first
  std::vector<int64_t> above;                       // how many scores before come above each
  bool counting = false;
};
void StartLeagueTable(LeagueTableMaking& making, const std::vector<LeagueNode>& nodes, int64_t wanted);
void AddLeagueBoard(LeagueTableMaking& making, const LeagueNode& node);
void CountLeagueBefore(LeagueTableMaking& making, const LeagueNode& node);
LeagueTable EndLeagueTable(LeagueTableMaking& making);
