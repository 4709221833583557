// What a name in a directory is, and what an account may do with it, for
// the companion's checks before it writes and its foresight of a run.
// Each call that can fail returns 0 or the operating system's error number.
#pragma once

#include <cstdint>

#include "common/os_file.h"

enum OsEntryKind {
  EntryFile,  // a regular file
  EntryDirectory,
  EntryMemoryDevice,  // one that can neither block nor reach anyone: null, zero, full (NUL)
  EntryDevice,        // any other device, a terminal among them
  EntryPipeOrSocket,
  EntryOther,
};

struct OsFileInfo {
  OsEntryKind kind;
  bool link;        // the name itself is a symbolic link (when looked at without following)
  uint64_t device;  // with `inode`, the file's identity
  uint64_t inode;
  uint32_t mode;  // permission bits
  uint32_t owner;
  uint32_t group;
};

// What the program does with the names in a folder, which decides what the
// sticky bit (as on /tmp) is worth there. It stops others renaming or
// removing entries they do not own, but they may still add names of their own.
enum FolderUse {
  // Only walked through: each next folder is opened without following a
  // link and then judged itself, so a name added there is judged as well.
  FolderWalkedThrough,
  // Files are made in it or links in it followed: a name another account
  // adds there (a link at a name root is about to make, a link it follows)
  // aims root's opens, sticky bit or not.
  FolderWorkedIn,
  // A box another account is meant to fill or empty (a mailer's outbound):
  // only new names are made in it, exclusively, through the folder held
  // open, and nothing is ever followed or read there, so whatever others
  // do to its names reaches none of the program's files.
  FolderOnlyAddedTo,
};

// Whether an account other than root, and other than `acting` (the account
// the program acts as, where that is not root), may change what a name in
// `folder` reaches: it owns the folder, or it may write it. Group write
// counts as others' write whatever the group, the acting account's own
// among them: being in a group shares the folder with its other members
// (a mailer's account), and vouches for none of them.
inline bool OthersMayChange(const OsFileInfo& folder, FolderUse use, uint32_t acting = 0) {
  constexpr uint32_t WritableByOthers = 022, Sticky = 01000;
  if (use == FolderOnlyAddedTo) return false;
  if (folder.owner != 0 && folder.owner != acting) return true;
  if (!(folder.mode & WritableByOthers)) return false;
  return use == FolderWorkedIn || !(folder.mode & Sticky);
}

// Looks at `path`, following a final link or not.
int OsLookAt(const char* path, bool followLink, OsFileInfo* info);

// When the open file's contents last changed, in seconds since 1970 (UTC).
int OsFileModified(OsHandle handle, int64_t* seconds);

// Gives a new file the permission bits of the file it will replace, and its
// group where this account may set it (a group it is not in is left as made).
int OsKeepModeAndGroup(OsHandle handle, const OsFileInfo& old);

// Whether this account may read and write the file `path` names, following links.
int OsMayReadWrite(const char* path);
// Whether this account may create a file in the directory `dir`.
int OsMayCreateIn(const char* dir);

// The text of a symbolic link, in `target` (`size` bytes); 0 or an error.
int OsReadLink(const char* path, char* target, int size);

// The errors that callers tell apart, in the platform's own numbers.
extern const int OsNoEntry;  // nothing has that name

// The account: whether it is the administrator, and becoming another one
// for good (its own group and groups), as the maintenance does when root
// starts it in a directory that account owns. OsBecomeOwner fails with
// OsNoAccount when the owner has no account entry.
bool OsIsAdministrator();
int OsBecomeOwner(const OsFileInfo& directory);
extern const int OsNoAccount;
