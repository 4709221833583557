// The few file services the program needs, over the platform's own calls.
// Each returns 0 or the operating system's error number; interrupted calls
// are made again and partial transfers continued, so a caller sees either
// the whole transfer, a short one at end of file or device, or an error.
#pragma once

#include <cstddef>
#include <cstdint>

using OsHandle = intptr_t;
constexpr OsHandle NoHandle = -1;

enum OpenMode {
  OpenRead,       // an existing file, for reading
  OpenReadWrite,  // an existing file, for reading and writing
  OpenCreate,     // created or emptied, for writing
  OpenCreateNew,  // created for writing; fails if the name exists, even as a link
};

// What an open may reach. Either way it never blocks (a FIFO with no one at
// the other end fails at once) and never ends on a FIFO, a socket or any
// device but a memory device: those fail with the "no such device" error
// (ENXIO), so that a planted name cannot hang the run or send its bytes
// elsewhere.
enum OpenTarget {
  RegularFile,  // the game's own file: a regular file and nothing else
  // A bulletin: also a memory device (null, zero, full; NUL on Windows),
  // which takes every byte at once and shows it to no one, so that a link to
  // /dev/null switches it off. A terminal or a pty could block a write for
  // good or put the text on someone's screen.
  FileOrDevice,
};

int OsOpen(const char* path, OpenMode mode, OpenTarget target, OsHandle* handle);
// OpenCreateNew for a secret: readable by its owner alone from its first
// byte (on POSIX mode 0600, whatever the umask); on Windows, as any file, by
// the folder's rights.
int OsCreatePrivate(const char* path, OsHandle* handle);

// The memory devices, known by what the system says a device is, never by
// its name: on POSIX by device number (null, zero, full), on Windows NUL by
// the device type of an open handle. Each is defined on its platform only.
bool OsIsMemoryDevice(uint64_t deviceNumber);
bool OsIsNullDevice(OsHandle handle);

// For a run that stays root: from now on OsOpen takes a link only from a
// directory that root alone may change (owned by root, no group or other
// write), resolving each name in turn without following any other link;
// a link elsewhere fails the open with "access denied" (EACCES).
void OsTrustOnlyRootsLinks();
// Whether resolving `name` that way, from the directory `dir` ("" for the
// working directory), meets a link that may not be taken. Only looks;
// OsOpen still refuses such a link should one appear later.
bool OsTakesUntrustedLink(const char* dir, const char* name);

// The folder `path` ("" the working one), opened to work in by the names in
// it (POSIX only: see OsOpenFolder), its links taken as OsOpen takes them.
int OsOpenFolderToWorkIn(const char* path, OsHandle* handle);

int OsClose(OsHandle handle);
int OsFileSize(OsHandle handle, int64_t* size);

int OsReadAt(OsHandle handle, void* data, size_t size, int64_t offset, size_t* done);
int OsWriteAt(OsHandle handle, const void* data, size_t size, int64_t offset, size_t* done);
int OsWrite(OsHandle handle, const void* data, size_t size, size_t* done);

// Writes the file's data through to the disk.
int OsSync(OsHandle handle);
// Renames `from` over `to` in one step; a link named `to` is replaced, not
// followed.
int OsReplace(const char* from, const char* to);
// Moves `from` to the name `to` only if nothing has that name, not even a
// link (a dangling one too), checked and moved in one step; OsNameTaken if
// something has it, and `from` stays.
int OsPlaceNew(const char* from, const char* to);
int OsRemove(const char* path);
int OsProcessId();

// The errors that callers tell apart, in the platform's own numbers.
extern const int OsNotAFile;   // OsOpen found something its target may not reach
extern const int OsNameTaken;  // OpenCreateNew found the name taken
extern const int OsNoSpace;    // the disk is full

void OsWriteStdout(const void* data, size_t size);
// The same to standard error; both are safe in a signal handler.
void OsWriteStderr(const void* data, size_t size);
