// The files SQLite may touch for a history. The history's folder is the
// game account's, so everything in it is untrusted, and so is every name
// that a file in it holds: a journal may name a "super-journal" that SQLite
// would open and then delete. SQLite is therefore given a file system of
// our own that opens only the history and its journal, deletes only the
// journal, and looks at no other name; and its opens are held to the
// history's folder, following no link and never blocking (see
// common/os_confined_open.h), so that a name swapped after it was checked
// is refused too.
#pragma once

#include <string>

// The name of that file system, for sqlite3_open_v2; made on first use.
const char* HistoryFileSystem();

// From now until ReleaseHistoryFiles, SQLite may touch only the history at
// `path` and its journal. `error` is why not, to follow "PATH: ".
bool ConfineHistoryFiles(const std::string& path, std::string& error);
void ReleaseHistoryFiles();

// Why SQLite was last refused a file, in words, or "" if it was not; the
// reason is given once and then forgotten.
std::string TakeHistoryFileRefusal();

// What may stand at a history's name: nothing (where `mayBeMissing`), or a
// regular file; never a link, a FIFO or a device. `error` says what is there.
bool CheckHistoryName(const std::string& path, bool mayBeMissing, std::string& error);
