#include "common/process_start.h"

#include "common/file_names.h"
#include "common/io_error.h"
#include "common/os_file.h"
#include "common/os_file_info.h"

#ifdef _WIN32
#include <windows.h>

void StartSafely(const char* const*, int) {
  // A missing disk or an unready drive fails the call; no dialog waits for
  // someone to answer it in an unattended run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // One run at a time: a file of our own that no other handle may share,
  // deleted by the system when this process ends, however it ends.
  const HANDLE lock = CreateFileA(RunLockName, GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
    FatalIoError(IoLockViolation, {SegmentStart, OffsetAnotherRun});
  // Where no file can be made (a read-only folder), the run goes unlocked.
}

#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

[[noreturn]] static void failStart(int code, FatalOffset offset) { FatalIoError(code, {SegmentStart, offset}); }

static void openStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened;
    do opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    while (opened < 0 && errno == EINTR);
    if (opened != fd) failStart(MapOsError(opened < 0 ? errno : EBADF, StepOpenExisting), OffsetStandardFiles);
  }
}

static void endOnCpuLimit(int) { FatalIoErrorFromSignal(IoCpuLimit, {SegmentStart, OffsetCpuLimit}); }

// Root stays root only in its own directory that no one else may write;
// links are then taken only from such directories. One planted elsewhere on
// the way to a game file stops the run before any file is touched.
static void refuseUntrustedLinks(const char* const* files, int count) {
  OsTrustOnlyRootsLinks();
  constexpr int Most = 4;
  FileName names[Most] = {};
  if (count > Most) count = Most;
  for (int i = 0; i < count; ++i) std::strncpy(names[i].text, files[i], FileNameSpace - 1);
  MatchFileNames("", names, count);
  for (int i = 0; i < count; ++i)
    if (OsTakesUntrustedLink(names[i].text)) failStart(IoAccessDenied, OffsetUntrustedLink);
}

// One run at a time: a lock on the game directory itself, which the game
// does not use, held until the process ends however it ends. A file system
// that cannot lock (some network ones) runs unlocked, as before.
static void lockDirectory(int directory) {
  int locked;
  do locked = ::flock(directory, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) failStart(IoLockViolation, OffsetAnotherRun);
}

void StartSafely(const char* const* files, int count) {
  openStandardFiles();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction cpuLimit = {};
  cpuLimit.sa_handler = endOnCpuLimit;
  ::sigaction(SIGXCPU, &cpuLimit, nullptr);

  // Kept open, never closed: the lock lasts as long as the process. A
  // directory the account may enter but not read cannot be locked; it runs
  // unlocked, as it always could.
  int directory;
  do directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  while (directory < 0 && errno == EINTR);
  if (directory >= 0)
    lockDirectory(directory);
  else if (errno != EACCES)
    failStart(MapOsError(errno, StepOpenExisting), OffsetLookAtDirectory);
  if (::geteuid() != 0) return;

  OsFileInfo info;
  if (const int error = OsLookAt(".", true, &info))
    failStart(MapOsError(error, StepOpenExisting), OffsetLookAtDirectory);
  if (info.owner != 0) {
    // Exactly the owner, or no run at all.
    if (const int error = OsBecomeOwner(info))
      failStart(error == OsNoAccount ? IoAccessDenied : MapOsError(error, StepOpenExisting), OffsetBecomeOwner);
    return;
  }
  // Another account that may write here could plant links that root follows.
  if (info.mode & (S_IWGRP | S_IWOTH)) failStart(IoAccessDenied, OffsetSharedDirectory);
  refuseUntrustedLinks(files, count);
}
#endif
