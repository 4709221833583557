// The one open of the POSIX parts: made again when a signal interrupts it.
#pragma once
#ifndef _WIN32
#include <fcntl.h>

#include <cerrno>

inline int OsOpenRetrying(int dir, const char* name, int flags, int mode = 0666) {
  int fd;
  do fd = ::openat(dir, name, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
#endif
