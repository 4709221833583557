// Preloaded into the program under test, as a mailer that brings a packet
// while an import runs: once the first file named *.league is removed from
// a folder, the file CINDERLATTICE_LATE_PACKET is moved into that folder
// under its own name, whole, as a mailer renames a packet it received.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int unlinkat(int dir, const char* name, int flags) {
  static const auto next = reinterpret_cast<int (*)(int, const char*, int)>(dlsym(RTLD_NEXT, "unlinkat"));
  static bool brought = false;
  const int done = next(dir, name, flags);
  const int error = errno;
  const char* late = std::getenv("CINDERLATTICE_LATE_PACKET");
  const size_t length = std::strlen(name);
  if (done == 0 && late && !brought && length > 7 && std::strcmp(name + length - 7, ".league") == 0) {
    brought = true;
    const char* base = std::strrchr(late, '/');
    ::renameat(AT_FDCWD, late, dir, base ? base + 1 : late);
  }
  errno = error;
  return done;
}
