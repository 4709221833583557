#include "companion/history/files.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

#include "common/os_confined_open.h"
#include "common/os_file_info.h"
#include "companion/cli/output.h"

namespace {

const char FileSystemName[] = "cinderlattice-history";

sqlite3_vfs* platform = nullptr;  // SQLite's own, which does the work
sqlite3_vfs ours;
std::string history;  // the history's full name, as SQLite names it
std::string given;    // and as the user named it, for messages
// Keeps the first reason only, since later refusals tend to follow from it; it stays until taken
// or until the next ConfineHistoryFiles.
std::string refusal;

void refuse(const std::string& why) {
  if (refusal.empty()) refusal = why;
}

bool ownJournal(const std::string& name) { return name == history + "-journal" || name == history + "-wal"; }

// After a failed open: what stands at the name, in the words of the check
// made before SQLite was asked.
void explainFailedOpen(const std::string& name) {
  std::string why;
  // The suffix moves from the full name to the user's: with history "/a/h.db" and given "h.db",
  // "/a/h.db-wal" is checked as "h.db-wal". The name must begin with the history's, which openFile
  // has made sure of.
  if (!CheckHistoryName(given + name.substr(history.size()), true, why)) refuse(why);
}

// A journal that names another file: written by no history, so planted.
void refuseNamed(const std::string& name, const char* what) {
  refuse("refused: its journal names another file, " + ShownPath(name) + what +
         ", as no history's journal does (remove " + ShownPath(given) + "-journal if no record is running)");
}

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  const std::string wanted = name ? name : "";
  // Only the bits for the file's type are kept, so that read, write and create flags don't disturb
  // the comparisons below. Type and name must both match: the history's name opened as a journal
  // is refused.
  const int kind =
      flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL |
               SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB);
  const bool allowed = !history.empty() && ((kind == SQLITE_OPEN_MAIN_DB && wanted == history) ||
                                            (kind == SQLITE_OPEN_MAIN_JOURNAL && wanted == history + "-journal") ||
                                            (kind == SQLITE_OPEN_WAL && wanted == history + "-wal"));
  if (!allowed) {
    // SQLite closes a file whose methods are set even after a failed open; null tells it that
    // there is nothing to close.
    file->pMethods = nullptr;
    if (kind == SQLITE_OPEN_SUPER_JOURNAL)
      refuseNamed(wanted, "");
    else
      refuse("refused: SQLite asked for another file" + (wanted.empty() ? "" : ", " + ShownPath(wanted)));
    return SQLITE_CANTOPEN;
  }
  // The platform fills in its own methods here, so later reads, writes and locks on the file go
  // straight to it.
  const int code = platform->xOpen(platform, name, file, flags, outFlags);
  if (code != SQLITE_OK) explainFailedOpen(wanted);
  return code;
}

// The history itself is refused here too, as ownJournal matches only its two companions.
int deleteFile(sqlite3_vfs*, const char* name, int syncDir) {
  if (name && ownJournal(name)) return platform->xDelete(platform, name, syncDir);
  refuseNamed(name ? name : "", " to remove");
  return SQLITE_IOERR_DELETE;
}

int accessFile(sqlite3_vfs*, const char* name, int flags, int* result) {
  const std::string wanted = name ? name : "";
  if (!history.empty() && (wanted == history || ownJournal(wanted)))
    return platform->xAccess(platform, name, flags, result);
  *result = 0;
  refuseNamed(wanted, "");
  return SQLITE_IOERR_ACCESS;
}

}  // namespace

const char* HistoryFileSystem() {
  if (platform) return FileSystemName;
  // SQLite counts no memory it takes: nothing here asks how much, and the
  // count would take a lock for every allocation.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  platform = sqlite3_vfs_find(nullptr);
  // Every open SQLite makes, through its own file system too, is held to
  // the history's folder.
  const OsConfinedOpenCall call = OsConfinedOpen();
  platform->xSetSystemCall(platform, call.name, reinterpret_cast<sqlite3_syscall_ptr>(call.call));
  ours = *platform;
  ours.pNext = nullptr;
  ours.zName = FileSystemName;
  ours.xOpen = openFile;
  ours.xDelete = deleteFile;
  ours.xAccess = accessFile;
  sqlite3_vfs_register(&ours, 0);
  return FileSystemName;
}

bool ConfineHistoryFiles(const std::string& path, std::string& error) {
  HistoryFileSystem();
  refusal.clear();
  // One byte more than the longest name, for the closing zero.
  std::vector<char> full(static_cast<size_t>(platform->mxPathname) + 1, '\0');
  if (platform->xFullPathname(platform, path.c_str(), platform->mxPathname, full.data()) != SQLITE_OK) {
    error = "cannot open: its full name is too long";
    return false;
  }
  if (const int osError = OsConfineOpensToFolderOf(full.data())) {
    error = "cannot open: " + SystemReason(osError);
    return false;
  }
  // Set only once the folder is held. The full name is kept because that is what SQLite passes to
  // openFile, and names are compared as plain text.
  history = full.data();
  given = path;
  return true;
}

// The refusal is left in place, so its reason can still be taken afterwards.
void ReleaseHistoryFiles() {
  OsReleaseConfinedOpens();
  history.clear();
  given.clear();
}

std::string TakeHistoryFileRefusal() {
  std::string why;
  why.swap(refusal);
  return why;
}

// Success is judged by `error` alone, so it must come in empty. A missing file passes when
// `mayBeMissing` is set.
bool CheckHistoryName(const std::string& path, bool mayBeMissing, std::string& error) {
  OsFileInfo info;
  const int osError = OsLookAt(path.c_str(), false, &info);
  if (osError == OsNoEntry) {
    if (!mayBeMissing) error = "no history there (no night has been recorded)";
  } else if (osError) {
    error = "cannot look at " + ShownPath(path) + ": " + SystemReason(osError);
  } else if (info.link) {
    error = ShownPath(path) + " is a link; a history is never followed through one";
  } else if (info.kind != EntryFile) {
    error = ShownPath(path) + " is not a regular file";
  }
  return error.empty();
}
