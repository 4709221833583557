// A new file for a secret, kept apart from the other opens so that only a
// program that writes one links it.
#include "common/os_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

int OsCreatePrivate(const char* path, OsHandle* handle) {
#ifndef _WIN32
  // The umask takes the group's and others' bits away at the creation
  // itself: a chmod after it would leave a moment in which the file could
  // be opened by them, and stay open. One thread: nothing else creates
  // meanwhile.
  const mode_t before = ::umask(077);
  const int error = OsOpen(path, OpenCreateNew, RegularFile, handle);
  ::umask(before);
  return error;
#else
  return OsOpen(path, OpenCreateNew, RegularFile, handle);
#endif
}
