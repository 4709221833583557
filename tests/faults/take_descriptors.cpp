// Preloaded into the program under test: before main, takes every free file
// descriptor but the number in CINDERLATTICE_FREE_FDS, so that the program
// runs as if the system had only that many left for it.
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void takeDescriptors() {
  const char* wanted = std::getenv("CINDERLATTICE_FREE_FDS");
  if (!wanted) return;
  int taken[4096];
  int count = 0;
  for (int fd; count < 4096 && (fd = ::dup(0)) >= 0;) taken[count++] = fd;
  // Give back the last K taken; the program's opens get those.
  for (int free = std::atoi(wanted); free > 0 && count > 0; --free) ::close(taken[--count]);
}
