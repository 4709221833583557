// The POSIX parts' one rule for a call that a signal interrupts: it is made
// again. close() is the exception: on Linux a close that fails with EINTR
// has closed the descriptor all the same, and a second one could close
// another that took its number meanwhile (OsClose counts it as done).
#pragma once
#ifndef _WIN32
#include <fcntl.h>

#include <cerrno>

// `call()` until it does not fail with EINTR; its own result and errno.
template <typename Call>
auto OsRetrying(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

inline int OsOpenRetrying(int dir, const char* name, int flags, int mode = 0666) {
  return OsRetrying([&] { return ::openat(dir, name, flags, mode); });
}
#endif
