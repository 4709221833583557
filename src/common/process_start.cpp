#include "common/process_start.h"

#include "common/file_names.h"
#include "common/io_error.h"
#include "common/os_file.h"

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
#include <grp.h>
#include <pwd.h>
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

// The most groups an account may be in for the run to take them all.
constexpr int MostGroups = 1024;

static bool sameGroups(const gid_t* wanted, int count) {
  static gid_t held[MostGroups];
  if (::getgroups(MostGroups, held) != count) return false;
  for (int i = 0; i < count; ++i) {
    bool found = false;
    for (int j = 0; j < count && !found; ++j) found = held[j] == wanted[i];
    if (!found) return false;
  }
  return true;
}

// Exactly the directory's owner, or no run: its uid, its own group and its
// supplementary groups, and none of root's. An owner with no account has no
// groups of its own to take, so the run refuses rather than keep root's.
static void becomeOwner(const struct stat& directory) {
  const uid_t uid = directory.st_uid;
  const passwd* account = ::getpwuid(uid);
  if (!account) failStart(IoAccessDenied, OffsetBecomeOwner);
  const gid_t gid = account->pw_gid;
  static gid_t groups[MostGroups];
  int count = MostGroups;
  if (::getgrouplist(account->pw_name, gid, groups, &count) < 0) failStart(IoAccessDenied, OffsetBecomeOwner);
  if (::setgroups(static_cast<size_t>(count), groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
    failStart(MapOsError(errno, StepOpenExisting), OffsetBecomeOwner);
  uid_t realUid = static_cast<uid_t>(-1), effectiveUid = realUid, savedUid = realUid;
  gid_t realGid = static_cast<gid_t>(-1), effectiveGid = realGid, savedGid = realGid;
  const bool exact = ::getresuid(&realUid, &effectiveUid, &savedUid) == 0 &&
                     ::getresgid(&realGid, &effectiveGid, &savedGid) == 0 && realUid == uid && effectiveUid == uid &&
                     savedUid == uid && realGid == gid && effectiveGid == gid && savedGid == gid &&
                     sameGroups(groups, count);
  // ... and the switch must not be undoable.
  if (!exact || ::setuid(0) == 0) failStart(IoAccessDenied, OffsetBecomeOwner);
}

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

  struct stat info;
  if (::stat(".", &info) != 0) failStart(MapOsError(errno, StepOpenExisting), OffsetLookAtDirectory);
  if (info.st_uid != 0) {
    becomeOwner(info);
    return;
  }
  // Another account that may write here could plant links that root follows.
  if (info.st_mode & (S_IWGRP | S_IWOTH)) failStart(IoAccessDenied, OffsetSharedDirectory);
  refuseUntrustedLinks(files, count);
}
#endif
