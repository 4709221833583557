/*
 * Works in folders through open descriptors, so that names are looked up in the folder that was
 * opened, whatever its path leads to later. A folder comes from OsReachFolder, which checks each
 * step of the way, from OsOpenFolder, or from OsOpenPrivateFolderIn, which starts from a folder
 * already open. Each of these closes what the OsFolder held before and fills it only on success,
 * so after a failure its handle is -1. The other calls pass that handle to the system, and a file
 * opened by name is judged by fstat on its own descriptor.
 */
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "common/os_folder.h"
#include "common/os_retry_posix.h"
#include "common/os_stat_posix.h"
#include "common/path_parts.h"

namespace {

// Opened for reading, not with O_PATH: readdir, fsync and flock all refuse an O_PATH descriptor
// with EBADF.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#ifdef O_PATH
// Folders on the way are only searched: one the account may not list still serves.
constexpr int WayFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int WayFlags = FolderFlags;
#endif

}  // namespace

// Holds one descriptor at a time: each folder is opened from the one before, then judged through
// its own descriptor before anything below it is opened, so the folder judged is the folder walked
// through. For "/a/b" that is "/", "a" and then "b", the last judged by `use`. `path` must not be
// folder.path itself, which the closing empties.
OsFolderReach OsReachFolder(const std::string& path, FolderUse use, OsFolder& folder) {
  OsCloseFolder(folder);
  OsFolderReach reach;
  const bool fromTop = !path.empty() && path[0] == '/';
  const uint32_t acting = static_cast<uint32_t>(::geteuid());
  std::string walked = fromTop ? "/" : ".";
  int here = OsOpenRetrying(AT_FDCWD, walked.c_str(), WayFlags);
  for (size_t at = 0;;) {
    struct stat info;
    // Also catches a failed open from the end of the previous round, which is why errno is put
    // back there after the close.
    if (here < 0 || ::fstat(here, &info) != 0) {
      reach.osError = errno;
      break;
    }
    while (at < path.size() && path[at] == '/') ++at;
    // Only slashes or nothing left means `here` is the folder asked for; an empty path thus means
    // the working directory.
    const bool last = at >= path.size();
    if (OthersMayChange(OsFileInfoOf(info), last ? use : FolderWalkedThrough, acting)) {
      reach.othersMayChange = true;
      reach.itself = last;
      break;
    }
    if (last) {
      // The folder itself, to be listed and synced: the same one, opened again.
      const int opened = OsOpenRetrying(here, ".", FolderFlags);
      if (opened < 0) {
        reach.osError = errno;
        break;
      }
      ::close(here);
      folder.handle = opened;
      folder.path = path;
      return reach;
    }
    const size_t end = path.find('/', at);
    const std::string name = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? path.size() : end;
    walked = walked == "." ? name : JoinedPath(walked, name);
    // Set before the open so that a failure there is reported rightly: in "a/b/" only a slash
    // follows "b", so "b" counts as the folder itself.
    reach.itself = path.find_first_not_of('/', at) == std::string::npos;
    const int next = OsOpenRetrying(here, name.c_str(), WayFlags);
    const int error = errno;
    ::close(here);
    here = next;
    errno = error;
  }
  if (here >= 0) ::close(here);
  reach.stoppedAt = walked;
  return reach;
}

int OsOpenFolder(const std::string& path, OsFolder& folder) {
  OsCloseFolder(folder);
  OsHandle handle = NoHandle;
  if (const int error = OsOpenFolderToWorkIn(path.c_str(), &handle)) return error;
  folder.handle = handle;
  folder.path = path;
  return 0;
}

// Goes back to handle -1, so closing twice, or closing a folder never opened, does nothing. A lock
// held through the descriptor ends here too.
void OsCloseFolder(OsFolder& folder) {
  if (folder.handle >= 0) ::close(static_cast<int>(folder.handle));
  folder = OsFolder{};
}

// The very error flock gives under LOCK_NB, so the first try in OsLockFolder can return errno as
// it is.
const int OsLockBusy = EWOULDBLOCK;

// The timer's signal only ends a flock's wait.
static void endWait(int) {}

int OsLockFolder(const OsFolder& folder, int waitMilliseconds) {
  const int fd = static_cast<int>(folder.handle);
  if (OsRetrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
  if (errno != EWOULDBLOCK || waitMilliseconds <= 0) return errno;
  // A flock that blocks, so that the system lists it as waiting, and a
  // timer of this thread's own that interrupts it every 50 ms, to give up
  // once the time is out. The handler is set without SA_RESTART.
  struct sigaction ending = {}, before = {};
  ending.sa_handler = endWait;
  sigemptyset(&ending.sa_mask);
  sigset_t alarm, mask;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  // The handler must be in place before SIGALRM is unblocked and the timer runs: the signal's
  // default action ends the process.
  if (::sigaction(SIGALRM, &ending, &before) != 0) return errno;
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, &mask);
  struct sigevent event = {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif
  // The signal has to reach this very thread, as one handled by another thread would not interrupt
  // the flock here.
  event.sigev_notify_thread_id = static_cast<pid_t>(::syscall(SYS_gettid));
  timer_t timer;
  int error = 0;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    error = errno;
  } else {
    // Repeats because a signal that lands between two flock calls interrupts nothing; the next
    // one, 50 ms on, then does.
    const struct itimerspec every = {{0, 50 * 1000 * 1000}, {0, 50 * 1000 * 1000}};
    struct timespec start, now;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    ::timer_settime(timer, 0, &every, nullptr);
    for (;;) {
      if (::flock(fd, LOCK_EX) == 0) break;
      if ((error = errno) != EINTR) break;
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond part may be negative and still adds up: from 10.900 s to 11.050 s is 1000 -
      // 850 = 150 ms. Time is only looked at on a tick, so a wait of 120 ms ends at about 150.
      const int64_t waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (waited >= waitMilliseconds) {
        error = OsLockBusy;
        break;
      }
      // Clears the EINTR, or a lock gained in the next round would be returned as an error.
      error = 0;
    }
    // Deleted before the handler goes: a signal already sent has been taken
    // by the handler, as SIGALRM is not blocked meanwhile.
    ::timer_delete(timer);
  }
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  return error;
}

int OsFolderInfo(const OsFolder& folder, OsFileInfo* info) {
  struct stat st;
  if (::fstat(static_cast<int>(folder.handle), &st) != 0) return errno;
  *info = OsFileInfoOf(st);
  return 0;
}

// Making comes first and EEXIST is let through, so there is no gap between a look and the making;
// the open then decides whether what has the name is a folder. `folder` must not be `parent`,
// whose handle would be closed before its use.
int OsOpenPrivateFolderIn(const OsFolder& parent, const char* name, OsFolder& folder) {
  OsCloseFolder(folder);
  const int at = static_cast<int>(parent.handle);
  if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return errno;
  const int opened = OsOpenRetrying(at, name, FolderFlags);
  if (opened < 0) return errno;
  folder.handle = opened;
  folder.path = JoinedPath(parent.path, name);
  return 0;
}

int OsListFolder(const OsFolder& folder, std::vector<std::string>& names) {
  names.clear();
  // A descriptor of its own: the listing moves through it.
  const int fd = OsOpenRetrying(static_cast<int>(folder.handle), ".", FolderFlags);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  // From here on the descriptor belongs to `dir` and closedir closes it; only when fdopendir fails
  // is it closed by hand.
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is cleared before each call. After an error, `names` keeps what was read so far.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  return error;
}

int OsLookIn(const OsFolder& folder, const char* name, OsFileInfo* info, bool followLink) {
  struct stat st;
  if (::fstatat(static_cast<int>(folder.handle), name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
  *info = OsFileInfoOf(st);
  return 0;
}

int OsPlaceNewBetween(const OsFolder& from, const char* name, const OsFolder& to, const char* newName) {
  const int source = static_cast<int>(from.handle), target = static_cast<int>(to.handle);
#ifdef RENAME_NOREPLACE
  if (::renameat2(source, name, target, newName, RENAME_NOREPLACE) == 0) return 0;
  // A file system that cannot rename so (NFS) still links without replacing.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
  // Fails with EEXIST if the new name is taken. Until the old name is removed the file has two,
  // and OsOpenOwnFileIn refuses it for its link count.
  if (::linkat(source, name, target, newName, 0) != 0) return errno;
  ::unlinkat(source, name, 0);
  return 0;
}

bool OsOwnedByThisAccount(const OsFileInfo& info) { return info.owner == ::geteuid(); }

int OsReplaceIn(const OsFolder& folder, const char* from, const char* to) {
  const int at = static_cast<int>(folder.handle);
  return OsRetrying([&] { return ::renameat(at, from, at, to); }) == 0 ? 0 : errno;
}

const int OsNotAsMade = EPERM;

// Opens first and judges the open descriptor, so a name swapped meanwhile cannot change what was
// checked. O_NONBLOCK keeps a FIFO under that name from holding up the open. `info` is filled even
// when the file is refused, but not when the open fails.
int OsOpenOwnFileIn(const OsFolder& folder, const char* name, OsHandle* handle, OsFileInfo* info) {
  constexpr mode_t OthersWriteOrSetId = S_ISUID | S_ISGID | S_IWGRP | S_IWOTH;
  *handle = NoHandle;
  const int fd =
      OsOpenRetrying(static_cast<int>(folder.handle), name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat st;
  int error = ::fstat(fd, &st) != 0 ? errno : 0;
  if (!error) {
    *info = OsFileInfoOf(st);
    // Mode 0644 passes, while 0664 is refused for its group write bit.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() || (st.st_mode & OthersWriteOrSetId))
      error = OsNotAsMade;
  }
  if (error) {
    ::close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int OsRemoveIn(const OsFolder& folder, const char* name) {
  return ::unlinkat(static_cast<int>(folder.handle), name, 0) == 0 ? 0 : errno;
}

int OsOpenIn(const OsFolder& folder, const char* name, OpenMode mode, OsHandle* handle) {
  // Indexed by `mode`, so the order must follow the values of OpenMode.
  static const int flags[] = {O_RDONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_EXCL};
  *handle = NoHandle;
  const int fd = OsOpenRetrying(static_cast<int>(folder.handle), name,
                                flags[mode] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) return errno;
  struct stat info;
  // ENXIO is also what opening a FIFO without a reader for writing gives, so both cases reach the
  // caller as OsNotAFile.
  const int error = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : ENXIO;
  if (error) {
    ::close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int OsSyncFolder(const OsFolder& folder) { return ::fsync(static_cast<int>(folder.handle)) == 0 ? 0 : errno; }
#endif
