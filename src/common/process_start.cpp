#include "common/process_start.h"

#include "common/io_error.h"

#ifdef _WIN32
#include <windows.h>

void StartSafely() {
  // A missing disk or an unready drive fails the call; no dialog waits for
  // someone to answer it in an unattended run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

static void becomeOwner(const struct stat& directory) {
  const passwd* account = ::getpwuid(directory.st_uid);
  const gid_t group = account ? account->pw_gid : directory.st_gid;
  // An owner with no account entry gets the directory's group and no others.
  const int grouped = account ? ::initgroups(account->pw_name, group) : ::setgroups(0, nullptr);
  if (grouped != 0 || ::setgid(group) != 0 || ::setuid(directory.st_uid) != 0)
    failStart(MapOsError(errno, StepOpenExisting), OffsetBecomeOwner);
  if (::setuid(0) == 0) failStart(IoAccessDenied, OffsetBecomeOwner);  // the switch must not be undoable
}

void StartSafely() {
  openStandardFiles();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  if (::geteuid() != 0) return;

  struct stat directory;
  if (::stat(".", &directory) != 0) failStart(MapOsError(errno, StepOpenExisting), OffsetLookAtDirectory);
  if (directory.st_uid != 0) {
    becomeOwner(directory);
    return;
  }
  // Another account that may write here could plant links that root follows.
  if (directory.st_mode & (S_IWGRP | S_IWOTH)) failStart(IoAccessDenied, OffsetSharedDirectory);
}
#endif
