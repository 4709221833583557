// What the companion's `nightly` needs of the platform: reaching the game
// directory without following any link, finding the maintenance beside its
// own program, running it, and the system log.
#pragma once

#include <cstdint>
#include <string>

#include "common/process_start.h"

// How entering a directory went. `account` is whom the process acts as
// from now on; RunSharedByRoot and RunOwnerNotTaken are refusals, with
// `osError` as BecomeRunAccount gives it. `stoppedAt` is the path up to
// the component that could not be taken.
struct EnteredDirectory {
  int osError = 0;
  RunAccount account = RunAsSelf;
  std::string stoppedAt;
};

// Makes `path` the working directory. On POSIX it is opened one component
// at a time from "/" or the working directory, following no link, so that
// no one can swap a folder on the way for a link while it is walked; the
// working directory is then set from the last descriptor. Started by root,
// the process becomes the owner of the first directory on the way that
// another account may change (one it owns, or one it may write without a
// sticky bit keeping root's entries in place), by BecomeRunAccount's rule,
// before it looks inside it. On Windows the directory is simply entered.
// Returns whether it was entered.
bool OsEnterDirectory(const std::string& path, EnteredDirectory& entered);

// The same walk for root when no account is known to act as (DIR was not
// reached), to write a file in `path`: it becomes no one, and refuses
// (RunSharedByRoot, at `stoppedAt`) a folder on the way that another account
// may change, and a last folder that one may add names to. Not started by
// root, or on Windows, it walks as OsEnterDirectory does.
bool OsEnterDirectoryAsRoot(const std::string& path, EnteredDirectory& entered);

// The code the maintenance ends with for the same refusal of root's.
int RefusalCode(RunAccount account, int osError);

// The folder this program's own executable is in; 0 or an error.
int OsOwnProgramDirectory(std::string& folder);

// Runs `program` without arguments in the working directory, standard
// input on the null device, standard error shared, and its standard output
// (at most `most` bytes of it kept) in `out`. `status` is its exit status,
// or, when a signal ended it, `signal` is that signal. 0 or the error that
// kept it from starting.
int OsRunProgram(const std::string& program, size_t most, std::string& out, int& status, int& signal);

// When the file `path` names (following links) last changed, in seconds since
// 1970 (UTC); 0 or an error.
int OsPathModified(const char* path, int64_t* seconds);

// The system log, as `ident`: lines at error, warning or info priority.
// Nothing on Windows, where standard error is what a scheduler keeps.
enum LogPriority { LogError, LogWarning, LogInfo };
void OsOpenSystemLog(const char* ident);
void OsSystemLog(LogPriority priority, const std::string& line);

// The file of the program `name` in `folder`, as the platform names
// programs ("name.exe" on Windows).
std::string OsProgramFile(const std::string& folder, const char* name);

// Whether an error from OsEnterDirectory means a link, or something other
// than a folder, stood where a folder was to be.
bool OsIsLinkOrNotFolder(int osError);
