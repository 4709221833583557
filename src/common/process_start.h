// What the program makes sure of before it touches any file. Succeeds or
// ends the run through FatalIoError.
#pragma once

#include "common/os_file.h"
#include "common/os_file_info.h"

// On Windows, the file whose handle, shared with no one, keeps a second run
// out of the directory; the system deletes it when the run ends.
inline constexpr char RunLockName[] = "cinderlattice-maint.lock";

// - Standard input, output and error are open (on /dev/null where they were
//   closed), so that no file the run opens takes their place and the fatal
//   line can never land in a bulletin.
// - A full pipe or disk, or a file-size limit, fails the call with an error
//   (EPIPE, EFBIG) instead of killing the process with a signal, and the CPU
//   time limit's signal ends the run with its own line (code 200), so every
//   such end has its line and code.
// - One run at a time: the game directory is locked (on Linux a lock on the
//   directory itself, on Windows a file of our own that no one may share);
//   while another run holds it, the run ends at once (code 33).
// - Started as root in a directory that another account owns, the run
//   becomes exactly that owner (its uid, gid and groups, checked after the
//   switch) before it opens anything, so that it reads, writes and creates
//   nothing that account could not itself; an owner with no account is
//   refused. In a root-owned directory that other accounts may write, it
//   refuses to run (code 5). In root's own directory it stays root and takes
//   no link that another account could aim: each of `files` (the game's,
//   found whatever the case of their letters) reached through a link in a
//   directory that root alone may not change ends the run (code 5).
void StartSafely(const char* const* files, int count);

// Whether another run holds the lock of the game directory `dir` ("" for
// the working directory) right now, for a look ahead at a run. Read from
// the system's list of locks, so the look never holds the lock itself; only
// where that list cannot tell is the lock tried, without waiting, and let
// go at once.
bool AnotherRunHolds(const char* dir);

// The same lock, held by a program that reads the game file of `dir` ("" for
// the working directory) to publish what it holds, so that it never reads
// a world halfway through a run's rewrite. While a run holds it, it is tried
// again every 50 ms for up to `waitMilliseconds`; it never blocks, not even
// on a FIFO in the directory's place. RunLockHeld: `*lock` holds it until
// LetGoRunLock, and a run starting meanwhile ends at once (code 33), as
// beside any other holder. RunLockNone: it cannot be taken (a directory the
// account may enter but not read, a file system that cannot lock, no
// directory there), so the reader goes on unlocked, as a run would.
// RunLockBusy: a run still holds it after the wait.
enum RunLockState { RunLockHeld, RunLockNone, RunLockBusy };
RunLockState HoldRunLock(const char* dir, int waitMilliseconds, OsHandle* lock);
void LetGoRunLock(OsHandle lock);

// Whom a process started by root acts as in `directory`, the one rule for
// both programs: root only in a root-owned directory that no other account
// may write (one that others may write is refused), and in another
// account's directory exactly that account, which it becomes for good
// (`osError` says why it could not: OsNoAccount where the owner has no
// account entry). Not started by root, nothing changes: RunAsSelf.
enum RunAccount { RunAsSelf, RunAsRoot, RunAsOwner, RunSharedByRoot, RunOwnerNotTaken };
RunAccount BecomeRunAccount(const OsFileInfo& directory, int& osError);
