#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/os_file.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

// Whether an open file is one that `target` may reach. A directory passes
// for reading only: nothing can be read from it, and creating over one fails.
static bool reachable(const struct stat& info, OpenMode mode, OpenTarget target) {
  if (S_ISREG(info.st_mode)) return true;
  if (target == RegularFile) return false;
  return S_ISCHR(info.st_mode) || (S_ISDIR(info.st_mode) && mode == OpenRead);
}

int OsOpen(const char* path, OpenMode mode, OpenTarget target, OsHandle* handle) {
  static const int flags[] = {O_RDONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_EXCL};
  *handle = NoHandle;
  // Non-blocking: a FIFO with no writer opens at once and is turned away
  // below; one with no reader fails at once with ENXIO.
  int fd;
  do fd = ::open(path, flags[mode] | O_BINARY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat info;
  int error = ::fstat(fd, &info) != 0 ? errno : reachable(info, mode, target) ? 0 : ENXIO;
  // A device is then used as any file is, waiting for its data.
  if (!error && S_ISCHR(info.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  if (error) {
    ::close(fd);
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
    const ssize_t n = call(*done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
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

int OsSync(OsHandle handle) { return ::fsync(static_cast<int>(handle)) == 0 ? 0 : errno; }

int OsReplace(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

int OsRemove(const char* path) { return ::unlink(path) == 0 ? 0 : errno; }

int OsProcessId() { return static_cast<int>(::getpid()); }

// OsOpen turns away what its target may not reach with ENXIO, the error a
// FIFO with no reader gives anyway.
const int OsNotAFile = ENXIO;
const int OsNameTaken = EEXIST;
const int OsNoSpace = ENOSPC;
#endif
