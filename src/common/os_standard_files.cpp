// Apart from the streams, so that the maintenance, which needs only this,
// takes in nothing else.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "common/os_streams.h"

#ifdef _WIN32
#include <io.h>

int OsOpenClosedStandardFiles(bool* outputClosed) {
  std::FILE* const streams[] = {stdin, stdout, stderr};
  if (outputClosed) *outputClosed = false;
  for (int i = 0; i < 3; ++i) {
    const int fd = _fileno(streams[i]);
    // -1 a closed handle, -2 a stream with none at all.
    const intptr_t handle = fd >= 0 ? _get_osfhandle(fd) : -1;
    if (handle != -1 && handle != -2) continue;
    if (!std::freopen("NUL", i == 0 ? "rb" : "wb", streams[i])) return errno;
    if (outputClosed && i == 1) *outputClosed = true;
  }
  return 0;
}

#else
#include <unistd.h>

#include "common/os_retry_posix.h"

int OsOpenClosedStandardFiles(bool* outputClosed) {
  if (outputClosed) *outputClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: the one that was closed.
    const int opened = OsOpenRetrying(AT_FDCWD, "/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) return errno;
    if (opened != fd) {
      ::close(opened);
      return EBADF;
    }
    if (outputClosed && fd == STDOUT_FILENO) *outputClosed = true;
  }
  return 0;
}
#endif
