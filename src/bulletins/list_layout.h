// The layout of both lists, the one home of their texts and of the order of
// their lines: every writer of a list (the maintenance's bulletins, each of
// the companion's formats) builds from these. A list is its head, one row
// per human player in record order (PlayerRow, player_line.h), then its
// tail. "\xF0" is the code page 437 triple bar.
#pragma once

#include "data/entity_record.h"
#include "data/kind_totals.h"

// What a line is, for writers that show lines differently.
enum LineRole {
  RoleFrame,    // rules, frames and blank lines
  RoleHeading,  // the game's name
  RoleColumns,  // column header and its underline
  RolePlayer,   // one human player
  RoleTotal,    // one line of counts
  RoleGuide,    // the user list's guide to game addresses
};

// One line: its bytes (code page 437, no line end) and its role.
struct ListLine {
  LineRole role;
  Text255 text;
};

constexpr int MostBlockLines = 16;

// The lines of a list before or after its players.
struct ListBlock {
  int count;
  ListLine lines[MostBlockLines];
};

ListBlock ScoreHead();
ListBlock ScoreTail(const KindTotals& totals);  // rule, five counts, closing line
ListBlock UserHead();                           // title and the guide to addresses
ListBlock UserTail();                           // the closing rule

// Written only while a bulletin is being made sure of, and emptied again.
ListBlock ProvisionalScoreHead();
ListBlock ProvisionalUserHead();

// The parts of the score list's head, for formats that lay it out their own
// way; ScoreHead is made of them.
inline constexpr char ScoreListTitle[] = "Cinderlattice Scores";
inline constexpr char GameTitle[] = "Cinderlattice BBS Door Game Version 1.0";
inline constexpr const char* ScoreColumns[] = {"Date Played", "Player Name", "Game I.P.", "Cash", "Score"};
