#ifndef _WIN32
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/os_file.h"
#include "common/os_file_info.h"
#include "common/os_retry_posix.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

// Linux's memory devices: major 1, null 3, zero 5, full 7.
bool OsIsMemoryDevice(uint64_t deviceNumber) {
  constexpr unsigned MemoryMajor = 1, Null = 3, Zero = 5, Full = 7;
  const dev_t device = static_cast<dev_t>(deviceNumber);
  const unsigned minorNumber = minor(device);
  return major(device) == MemoryMajor && (minorNumber == Null || minorNumber == Zero || minorNumber == Full);
}

// Whether an open file is one that `target` may reach. A directory passes
// for reading only: nothing can be read from it, and creating over one fails.
static bool reachable(const struct stat& info, OpenMode mode, OpenTarget target) {
  if (S_ISREG(info.st_mode)) return true;
  if (target == RegularFile) return false;
  return (S_ISCHR(info.st_mode) && OsIsMemoryDevice(info.st_rdev)) || (S_ISDIR(info.st_mode) && mode == OpenRead);
}

// Set once root stays root: links are then taken only from directories that
// root alone may change, so no other account can aim root's opens.
static bool onlyTrustedLinks = false;

void OsTrustOnlyRootsLinks() { onlyTrustedLinks = true; }

static bool trustedDirectory(int dir) {
  struct stat info;
  if (::fstatat(dir, "", &info, AT_EMPTY_PATH) != 0) return false;
  OsFileInfo folder = {};
  folder.owner = info.st_uid;
  folder.mode = info.st_mode & 07777;
  return !OthersMayChange(folder, FolderWorkedIn);
}

// Resolves `path` one name at a time from the directory `start`, as the
// kernel would, except that a link is taken only from a trusted directory
// (EACCES otherwise). Nothing is looked at first and opened after: every
// step opens with O_NOFOLLOW, so a name swapped for a link in between is
// refused, not followed. With `flags` < 0 the last name is only resolved,
// not opened; *fd is then left alone.
static int resolveTrusted(int start, const char* path, int flags, int* fd) {
  constexpr size_t Space = 2 * PATH_MAX;
  constexpr int MostLinks = 40;  // as the kernel allows
  char pending[Space], target[PATH_MAX];
  const size_t length = std::strlen(path);
  if (length == 0) return ENOENT;
  if (length >= Space) return ENAMETOOLONG;
  std::memcpy(pending, path, length + 1);
  int dir = start, links = 0, error = 0;
  const auto enter = [&](int next) {
    if (dir != start) ::close(dir);
    dir = next;
  };
  for (char* at = pending;;) {
    if (*at == '/') {
      const int top = OsOpenRetrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (top < 0) {
        error = errno;
        break;
      }
      enter(top);
      while (*at == '/') ++at;
    }
    char* end = std::strchr(at, '/');
    const bool last = end == nullptr;
    char* rest = end;
    if (end) {
      *end = '\0';
      for (rest = end + 1; *rest == '/'; ++rest) {
      }
      if (!*rest) rest = const_cast<char*>(".");  // "dir/" names the directory itself
    }
    const char* name = *at ? at : ".";
    // ".." out of a directory that another account may move leads wherever
    // that account puts it.
    if (std::strcmp(name, "..") == 0 && !trustedDirectory(dir)) {
      error = EACCES;
      break;
    }
    const ssize_t n = ::readlinkat(dir, name, target, sizeof target);
    if (n >= 0) {
      if (!trustedDirectory(dir)) {
        error = EACCES;
        break;
      }
      const size_t restLength = last ? 0 : std::strlen(rest) + 1;
      if (static_cast<size_t>(n) >= sizeof target || static_cast<size_t>(n) + restLength >= Space) {
        error = ENAMETOOLONG;
        break;
      }
      if (++links > MostLinks) {
        error = ELOOP;
        break;
      }
      // The link's text takes its place in front of what is left.
      if (!last) {
        std::memmove(pending + n + 1, rest, restLength);
        pending[n] = '/';
      } else {
        pending[n] = '\0';
      }
      std::memcpy(pending, target, static_cast<size_t>(n));
      at = pending;
      continue;
    }
    if (errno != EINVAL && !(last && errno == ENOENT)) {
      error = errno;
      break;
    }
    if (last) {
      if (flags >= 0) {
        const int opened = OsOpenRetrying(dir, name, flags | O_NOFOLLOW);
        if (opened < 0 && errno == ELOOP && ++links <= MostLinks) continue;  // a link since: look again
        if (opened < 0)
          error = errno;
        else
          *fd = opened;
      }
      break;
    }
    const int next = OsOpenRetrying(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      error = errno;
      break;
    }
    enter(next);
    at = rest;
  }
  if (dir != start) ::close(dir);
  return error;
}

bool OsTakesUntrustedLink(const char* dir, const char* name) {
  if (!*dir) return resolveTrusted(AT_FDCWD, name, -1, nullptr) == EACCES;
  // The directory itself is taken as a change into it would take it.
  const int start = OsOpenRetrying(AT_FDCWD, dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (start < 0) return false;  // nothing there to resolve from
  const bool untrusted = resolveTrusted(start, name, -1, nullptr) == EACCES;
  ::close(start);
  return untrusted;
}

int OsOpen(const char* path, OpenMode mode, OpenTarget target, OsHandle* handle) {
  static const int flags[] = {O_RDONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_EXCL};
  *handle = NoHandle;
  // Non-blocking: a FIFO with no writer opens at once and is turned away
  // below; one with no reader fails at once with ENXIO.
  const int how = flags[mode] | O_BINARY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  if (!onlyTrustedLinks) {
    fd = OsOpenRetrying(AT_FDCWD, path, how);
  } else if (std::strchr(path, '/') ||
             ((fd = OsOpenRetrying(AT_FDCWD, path, how | O_NOFOLLOW)) < 0 && errno == ELOOP)) {
    // Through a link or a directory: followed step by step, each step checked.
    if (const int error = resolveTrusted(AT_FDCWD, path, how, &fd)) return error;
  }
  if (fd < 0) return errno;
  struct stat info;
  int error = ::fstat(fd, &info) != 0 ? errno : reachable(info, mode, target) ? 0 : ENXIO;
  // A memory device is then used as any file is.
  if (!error && S_ISCHR(info.st_mode)) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error) {
    ::close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int OsOpenFolderToWorkIn(const char* path, OsHandle* handle) {
#ifdef O_PATH
  // Only worked in by name: a folder the account may write but not list still serves.
  constexpr int how = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int how = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const char* name = *path ? path : ".";
  int fd = -1;
  if (!onlyTrustedLinks) {
    if ((fd = OsOpenRetrying(AT_FDCWD, name, how)) < 0) return errno;
  } else if (const int error = resolveTrusted(AT_FDCWD, name, how, &fd)) {
    return error;
  }
  *handle = fd;
  return 0;
}

int OsClose(OsHandle handle) {
  // EINTR from close leaves the descriptor closed on Linux; retrying could
  // close someone else's, so it counts as done.
  if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) return errno;
  return 0;
}

int OsFileSize(OsHandle handle, int64_t* size) {
  struct stat info;
  if (::fstat(static_cast<int>(handle), &info) != 0) return errno;
  *size = info.st_size;
  return 0;
}

// Makes `call(done)` (one transfer of the bytes from `done` on) until all
// `size` are through, the file ends (0) or an error other than EINTR comes;
// *done tells how much got through before it.
template <typename Call>
static int transferAll(size_t size, size_t* done, Call call) {
  *done = 0;
  while (*done < size) {
    const ssize_t n = OsRetrying([&] { return call(*done); });
    if (n < 0) return errno;
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int OsReadAt(OsHandle handle, void* data, size_t size, int64_t offset, size_t* done) {
  char* p = static_cast<char*>(data);
  return transferAll(size, done, [&](size_t at) {
    return ::pread(static_cast<int>(handle), p + at, size - at, offset + static_cast<int64_t>(at));
  });
}

int OsWriteAt(OsHandle handle, const void* data, size_t size, int64_t offset, size_t* done) {
  const char* p = static_cast<const char*>(data);
  return transferAll(size, done, [&](size_t at) {
    return ::pwrite(static_cast<int>(handle), p + at, size - at, offset + static_cast<int64_t>(at));
  });
}

int OsWrite(OsHandle handle, const void* data, size_t size, size_t* done) {
  const char* p = static_cast<const char*>(data);
  return transferAll(size, done, [&](size_t at) { return ::write(static_cast<int>(handle), p + at, size - at); });
}

void OsWriteStdout(const void* data, size_t size) {
  size_t done;
  OsWrite(STDOUT_FILENO, data, size, &done);
}

void OsWriteStderr(const void* data, size_t size) {
  size_t done;
  OsWrite(STDERR_FILENO, data, size, &done);
}

int OsSync(OsHandle handle) { return ::fsync(static_cast<int>(handle)) == 0 ? 0 : errno; }

int OsReplace(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

int OsPlaceNew(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // A file system that cannot rename so (NFS) still links without replacing.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

int OsRemove(const char* path) { return ::unlink(path) == 0 ? 0 : errno; }

int OsProcessId() { return static_cast<int>(::getpid()); }

// OsOpen turns away what its target may not reach with ENXIO, the error a
// FIFO with no reader gives anyway.
const int OsNotAFile = ENXIO;
const int OsNameTaken = EEXIST;
const int OsNoSpace = ENOSPC;
#endif
