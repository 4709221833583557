// "SCORES.TXT" and "UserList.Txt": replaced on every run, written through a
// buffer, CP437 bytes with CR LF after every line. Every open, write and close
// is checked; the first failure ends the run through FatalIoError, and text
// still in the buffer then is dropped, not written.
#pragma once

#include <cstddef>

#include "bulletins/list_layout.h"
#include "common/file_names.h"
#include "common/io_error.h"
#include "common/os_file.h"
#include "data/kind_totals.h"

constexpr size_t BulletinBufferSize = 64 * 1024;

struct BulletinFile {
  FileName name;  // as found in the directory, or as the game spells it
  FatalSegment segment;
  OsHandle handle;
  FatalOffset writeAt;  // where a failed flush is reported
  size_t used;
  char buffer[BulletinBufferSize];
};

// Both bulletins, owned by the run. Nothing in them needs a starting value:
// PrepareBulletins sets every field before it is used.
struct Bulletins {
  BulletinFile score;
  BulletinFile user;
};

// Makes sure both files exist, empties them and writes their heads.
void PrepareBulletins(Bulletins& bulletins);

// One player's row, to the score list and then the user list.
void ListPlayer(Bulletins& bulletins, const ListLine& row);

// The score list's tail, then the user list's, each file closed after its text.
void FinishBulletins(Bulletins& bulletins, const KindTotals& totals);
