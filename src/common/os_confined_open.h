// Opens that a library makes on the program's behalf, held to one folder.
// A library that opens files by name (SQLite: its database, journal and
// whatever a journal names) gets, in place of its platform's own open call,
// one that takes only a regular file directly in that folder, the folder
// itself (to sync it) and the system's random source; it follows no link,
// never blocks (a FIFO fails at once), and is resolved from the folder as
// it was when confined, so that a folder swapped for a link later is not
// followed either. Anything else fails the open.
#pragma once

// Holds the library's opens to the folder of `file`, a full path as the
// library names it. 0 or the system's error.
int OsConfineOpensToFolderOf(const char* file);
void OsReleaseConfinedOpens();

// The platform's open call that the library's own is replaced with: its
// name as the library knows it ("open", "CreateFileW") and the call.
struct OsConfinedOpenCall {
  const char* name;
  void (*call)(void);
};
OsConfinedOpenCall OsConfinedOpen();
