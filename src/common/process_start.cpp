#include "common/process_start.h"

#include "common/file_names.h"
#include "common/io_error.h"
#include "common/os_file.h"
#include "common/os_file_info.h"
#include "common/os_limits.h"
#include "common/os_retry_posix.h"
#include "common/os_streams.h"
#include "common/path_parts.h"

RunAccount BecomeRunAccount(const OsFileInfo& directory, int& osError) {
  osError = 0;
  if (!OsIsAdministrator()) return RunAsSelf;
  if (directory.owner == 0) return OthersMayChange(directory, FolderWorkedIn) ? RunSharedByRoot : RunAsRoot;
  osError = OsBecomeOwner(directory);
  return osError ? RunOwnerNotTaken : RunAsOwner;
}

#ifdef _WIN32
#include <windows.h>

// The lock file, shared with no other handle while it is open.
static HANDLE openLock(const char* path, DWORD disposition, DWORD flags) {
  return CreateFileA(path, GENERIC_WRITE | DELETE, 0, nullptr, disposition, FILE_ATTRIBUTE_HIDDEN | flags, nullptr);
}

bool AnotherRunHolds(const char* dir) {
  const std::string path = JoinedPath(dir, RunLockName, '\\');
  if (path.size() >= MAX_PATH) return false;
  // Opened only if it is there, and closed at once: a probe leaves no file.
  const HANDLE lock = openLock(path.c_str(), OPEN_EXISTING, 0);
  if (lock != INVALID_HANDLE_VALUE) {
    CloseHandle(lock);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

RunLockState HoldRunLock(const char* dir, int waitMilliseconds, OsHandle* lock) {
  *lock = NoHandle;
  const std::string path = JoinedPath(dir, RunLockName, '\\');
  if (path.size() >= MAX_PATH) return RunLockNone;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const HANDLE held = openLock(path.c_str(), OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
    if (held != INVALID_HANDLE_VALUE) {
      *lock = reinterpret_cast<OsHandle>(held);
      return RunLockHeld;
    }
    // Where no file can be made (a read-only folder), it is read unlocked.
    if (GetLastError() != ERROR_SHARING_VIOLATION) return RunLockNone;
    if (GetTickCount64() - start >= static_cast<ULONGLONG>(waitMilliseconds)) return RunLockBusy;
    Sleep(50);
  }
}

void LetGoRunLock(OsHandle lock) {
  if (lock != NoHandle) CloseHandle(reinterpret_cast<HANDLE>(lock));
}

void StartSafely(const char* const*, int) {
  // A missing disk or an unready drive fails the call; no dialog waits for
  // someone to answer it in an unattended run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // One run at a time: a file of our own that no other handle may share,
  // deleted by the system when this process ends, however it ends.
  const HANDLE lock = openLock(RunLockName, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
  if (lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
    FatalIoError(IoLockViolation, {SegmentStart, OffsetAnotherRun});
  // Where no file can be made (a read-only folder), the run goes unlocked.
}

#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

[[noreturn]] static void failStart(int code, FatalOffset offset) { FatalIoError(code, {SegmentStart, offset}); }

static void openStandardFiles() {
  if (const int error = OsOpenClosedStandardFiles(nullptr))
    failStart(MapOsError(error, StepOpenExisting), OffsetStandardFiles);
}

static void endOnCpuLimit(int) { FatalIoErrorFromSignal(IoCpuLimit, {SegmentStart, OffsetCpuLimit}); }

// Root stays root only in its own directory that no one else may write;
// links are then taken only from such directories. One planted elsewhere on
// the way to a game file stops the run before any file is touched.
static void refuseUntrustedLinks(const char* const* files, int count) {
  OsTrustOnlyRootsLinks();
  // Looked up a few at a time, so that no name goes unchecked.
  constexpr int Batch = 4;
  for (int first = 0; first < count; first += Batch) {
    const int n = count - first < Batch ? count - first : Batch;
    FileName names[Batch] = {};
    for (int i = 0; i < n; ++i) std::strncpy(names[i].text, files[first + i], FileNameSpace - 1);
    MatchFileNames("", names, n);
    for (int i = 0; i < n; ++i)
      if (OsTakesUntrustedLink("", names[i].text)) failStart(IoAccessDenied, OffsetUntrustedLink);
  }
}

static int openDirectory(const char* path) {
  return OsOpenRetrying(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
}

// One run at a time: a lock on the game directory itself, which the game
// does not use, taken without waiting. 0, or EWOULDBLOCK while another run
// holds it, or why it cannot be taken (a file system that cannot lock, such
// as some network ones, runs unlocked, as before).
static int tryLock(int directory) {
  return OsRetrying([&] { return ::flock(directory, LOCK_EX | LOCK_NB); }) == 0 ? 0 : errno;
}

// What the system's list of locks shows of a flock on the directory:
// ListedHeld, ListedFree, or ListedUnsure when the list cannot be read or
// shows a flock on an inode of that number under another device number (a
// btrfs subvolume's files are listed under the file system's own). Reading
// it takes no lock, so a run starting at that moment cannot be turned away
// by the look.
enum Listed { ListedFree, ListedHeld, ListedUnsure };

static Listed listedLock(const struct stat& directory) {
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return ListedUnsure;
  // The system makes the list afresh for each read, at most a page of it:
  // a lock listed before ours that is let go between two reads moves ours
  // back into the part already read, and it is missed. stdio would read it
  // 1 KiB at a time; in reads this large a list of up to a page comes whole.
  char pieces[16 * 1024];
  std::setvbuf(locks, pieces, _IOFBF, sizeof pieces);
  Listed listed = ListedFree;
  char line[256];
  while (listed != ListedHeld && std::fgets(line, sizeof line, locks)) {
    // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:11407826 0 EOF"; waiters read "1: -> FLOCK ..."
    char kind[16];
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*d: %15s %*s %*s %*d %x:%x:%llu", kind, &major, &minor, &inode) != 4 ||
        std::strcmp(kind, "FLOCK") != 0 || inode != static_cast<unsigned long long>(directory.st_ino))
      continue;
    listed = makedev(major, minor) == directory.st_dev ? ListedHeld : ListedUnsure;
  }
  std::fclose(locks);
  return listed;
}

bool AnotherRunHolds(const char* dir) {
  const int directory = openDirectory(*dir ? dir : ".");
  if (directory < 0) return false;  // a run could not lock it either, or ends before
  struct stat info;
  const Listed listed = ::fstat(directory, &info) == 0 ? listedLock(info) : ListedUnsure;
  // Only when the list cannot tell is the lock itself tried, and let go at
  // once; where a run holds it, trying it takes nothing.
  const bool held = listed == ListedHeld || (listed == ListedUnsure && tryLock(directory) == EWOULDBLOCK);
  ::close(directory);
  return held;
}

RunLockState HoldRunLock(const char* dir, int waitMilliseconds, OsHandle* lock) {
  *lock = NoHandle;
  // O_NONBLOCK: whatever stands at the name, the open cannot wait (a FIFO
  // is no directory and fails at once).
  const int directory =
      OsOpenRetrying(AT_FDCWD, *dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (directory < 0) return RunLockNone;
  struct timespec start, now;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    const int error = tryLock(directory);
    if (error == 0) {
      *lock = directory;
      return RunLockHeld;
    }
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (error != EWOULDBLOCK || waited >= waitMilliseconds) {
      ::close(directory);
      return error == EWOULDBLOCK ? RunLockBusy : RunLockNone;
    }
    const struct timespec pause = {0, 50 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);  // a signal only ends the pause early
  }
}

void LetGoRunLock(OsHandle lock) {
  if (lock != NoHandle) ::close(static_cast<int>(lock));
}

void StartSafely(const char* const* files, int count) {
  openStandardFiles();
  ::signal(SIGPIPE, SIG_IGN);
  OsWritesFailPastSizeLimit();
  OsOnCpuLimit(endOnCpuLimit);

  // Kept open, never closed: the lock lasts as long as the process. A
  // directory the account may enter but not read cannot be locked; it runs
  // unlocked, as it always could.
  const int directory = openDirectory(".");
  if (directory >= 0) {
    if (tryLock(directory) == EWOULDBLOCK) failStart(IoLockViolation, OffsetAnotherRun);
  } else if (errno != EACCES) {
    failStart(MapOsError(errno, StepOpenExisting), OffsetLookAtDirectory);
  }
  if (!OsIsAdministrator()) return;

  OsFileInfo info;
  if (const int error = OsLookAt(".", true, &info))
    failStart(MapOsError(error, StepOpenExisting), OffsetLookAtDirectory);
  int error = 0;
  switch (BecomeRunAccount(info, error)) {
    case RunAsSelf:
    case RunAsOwner: return;
    // Exactly the owner, or no run at all.
    case RunOwnerNotTaken:
      failStart(error == OsNoAccount ? IoAccessDenied : MapOsError(error, StepOpenExisting), OffsetBecomeOwner);
    // Another account that may write here could plant links that root follows.
    case RunSharedByRoot: failStart(IoAccessDenied, OffsetSharedDirectory);
    case RunAsRoot: refuseUntrustedLinks(files, count); return;
  }
}
#endif
