// A folder held open and worked in by the names directly inside it, for
// folders that another account (a mailer's) may write: once it is open, a
// folder on the way renamed, or swapped for a link, is not followed. On
// POSIX it is a descriptor and every call an *at() call on it; Windows has
// no such calls, so there it is the folder's path, checked for a link
// (a reparse point) when opened, and each call goes by name.
// Each call that can fail returns 0 or the operating system's error number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/os_file_info.h"

struct OsFolder {
  intptr_t handle = -1;  // POSIX: the descriptor
  std::string path;      // as it was given, for names in messages (and on Windows, the calls)
};

// How reaching a folder went: the system's error, or the rule's refusal,
// at `stoppedAt`, the path up to the folder where the walk stopped.
struct OsFolderReach {
  int osError = 0;
  bool othersMayChange = false;  // refused: that folder fails OthersMayChange
  bool itself = false;           // it stopped at the folder itself, not one on the way
  std::string stoppedAt;
  bool reached() const { return !osError && !othersMayChange; }
};

// Opens the folder at `path` a folder at a time from "/" or the working
// directory, following no link on the way or at its end, and judges each
// folder on the way (as walked through) and the folder itself (as `use`
// says) by OthersMayChange for the account this process acts as: the walk
// stops at the first that another account may change. On Windows, where
// ownership does not decide who may write, only links are refused.
OsFolderReach OsReachFolder(const std::string& path, FolderUse use, OsFolder& folder);
// Opens the folder at `path` to work in by its names, taking links on the
// way as OsOpen takes them, for a folder the account names itself (where
// pages are published). On Windows it only keeps the path: the calls by
// name then fail as they would on the path itself.
int OsOpenFolder(const std::string& path, OsFolder& folder);
void OsCloseFolder(OsFolder& folder);

// What the open folder itself is: its owner and mode, as OthersMayChange
// judges them.
int OsFolderInfo(const OsFolder& folder, OsFileInfo* info);

// The folder `name` in `parent`, made there where it is missing, readable
// and writable by this account alone, and opened without following a link:
// a link, or anything but a folder, at that name fails (ENOTDIR or ELOOP).
int OsOpenPrivateFolderIn(const OsFolder& parent, const char* name, OsFolder& folder);

// The names in the folder, but "." and "..".
int OsListFolder(const OsFolder& folder, std::vector<std::string>& names);

// Looks at `name` in the folder, without following a link unless told to.
int OsLookIn(const OsFolder& folder, const char* name, OsFileInfo* info, bool followLink = false);

// Moves `name` from `from` into `to` as `newName` only if nothing has that
// name there, not even a link, checked and moved in one step; OsNameTaken
// if something has it, and `name` stays.
int OsPlaceNewBetween(const OsFolder& from, const char* name, const OsFolder& to, const char* newName);

// Whether what `info` describes is this account's own (on Windows, where
// ownership does not decide who may write, always).
bool OsOwnedByThisAccount(const OsFileInfo& info);

// Renames `from` over `to` within the folder in one step; a link named
// `to` is replaced, not followed.
int OsReplaceIn(const OsFolder& folder, const char* from, const char* to);

// Opens `name` in the folder for reading only if it is a file as this
// account makes one, whose bytes no one else can have put there: a regular
// file (no link is followed), of one name, owned by this account, which no
// other account may write and which carries no set-id bit (on Windows, a
// file of one name). OsNotAsMade if it is not; `info` says what it is.
int OsOpenOwnFileIn(const OsFolder& folder, const char* name, OsHandle* handle, OsFileInfo* info);
extern const int OsNotAsMade;

// Removes the file `name` from the folder.
int OsRemoveIn(const OsFolder& folder, const char* name);

// Opens `name` in the folder as OsOpen opens a path, a regular file only
// (RegularFile), following no link and never blocking. OpenCreateNew makes
// it exclusively, 0666 less the umask.
int OsOpenIn(const OsFolder& folder, const char* name, OpenMode mode, OsHandle* handle);

// Flushes the folder's own entries (names made or moved in it) to disk.
int OsSyncFolder(const OsFolder& folder);

// Holds the open folder's own lock (on Linux a flock on its descriptor)
// until the folder is closed, so that two processes working in one folder
// take turns. The folder itself is locked, not a file in it: an account
// that may add files there cannot put a lock of its own in its place. While
// another holds it, it waits up to `waitMilliseconds`, listed by the system
// as waiting all the while; OsLockBusy if it is still held then. Any other
// error says it cannot be locked (a file system without locks, Windows),
// where the caller works unlocked.
int OsLockFolder(const OsFolder& folder, int waitMilliseconds);
extern const int OsLockBusy;
