#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_file.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

static int openWith(const char* path, int flags, OsHandle* handle) {
  int fd;
  do fd = ::open(path, flags | O_BINARY | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *handle = NoHandle;
    return errno;
  }
  *handle = fd;
  return 0;
}

int OsOpen(const char* path, OpenMode mode, OsHandle* handle) {
  static const int flags[] = {O_RDONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_EXCL};
  return openWith(path, flags[mode], handle);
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

int OsReadAt(OsHandle handle, void* data, size_t size, int64_t offset, size_t* done) {
  char* p = static_cast<char*>(data);
  *done = 0;
  while (*done < size) {
    const ssize_t n = ::pread(static_cast<int>(handle), p + *done, size - *done, offset + *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int OsWriteAt(OsHandle handle, const void* data, size_t size, int64_t offset, size_t* done) {
  const char* p = static_cast<const char*>(data);
  *done = 0;
  while (*done < size) {
    const ssize_t n = ::pwrite(static_cast<int>(handle), p + *done, size - *done, offset + *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;  // *done tells how much got out before it
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int OsWrite(OsHandle handle, const void* data, size_t size, size_t* done) {
  const char* p = static_cast<const char*>(data);
  *done = 0;
  while (*done < size) {
    const ssize_t n = ::write(static_cast<int>(handle), p + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

void OsWriteStdout(const void* data, size_t size) {
  size_t done;
  OsWrite(STDOUT_FILENO, data, size, &done);
}
#endif
