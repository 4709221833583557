// "SCORES.TXT" and "UserList.Txt": replaced on every run, written through a
// buffer, CP437 bytes with CR LF after every line. Every open, write and close
// is checked; the first failure ends the run through FatalIoError, and text
// still in the buffer then is dropped, not written.
#pragma once

#include "data/entity_record.h"
#include "maintenance/kind_totals.h"

extern const char ScoreListName[];  // "SCORES.TXT"
extern const char UserListName[];   // "UserList.Txt"

// Makes sure both files exist, empties them and writes their title blocks.
void PrepareBulletins();

// One player's line, after a space, to the score list and then the user list.
void ListPlayer(const Text255& line);

// The totals and closing line to the score list, the closing rule to the user
// list, each closed after its text.
void FinishBulletins(const KindTotals& totals);
