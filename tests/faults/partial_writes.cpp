// Preloaded into the program under test. With CINDERLATTICE_PARTIAL_WRITES
// set, every write and positioned write to a file (not to standard output or
// error) really writes only the first half of its bytes and returns that
// count, as a slow device or a signal may make it. With
// CINDERLATTICE_SHORT_WRITE=N, the N-th positioned write to a file writes
// half of its bytes and every one after it none, as on a device that has
// run out of room; each returns what it wrote.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool enabled() {
  static const bool on = std::getenv("CINDERLATTICE_PARTIAL_WRITES") != nullptr;
  return on;
}

long shortWrite() {
  static const long at = [] {
    const char* n = std::getenv("CINDERLATTICE_SHORT_WRITE");
    return n ? std::atol(n) : 0L;
  }();
  return at;
}

size_t partOf(int fd, size_t size) { return enabled() && fd > 2 && size > 1 ? size / 2 : size; }

size_t positionedPartOf(int fd, size_t size) {
  if (fd <= 2 || shortWrite() <= 0) return partOf(fd, size);
  static long count = 0;
  ++count;
  return count < shortWrite() ? size : count == shortWrite() ? size / 2 : 0;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, data, partOf(fd, size));
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return next(fd, data, positionedPartOf(fd, size), offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return next(fd, data, positionedPartOf(fd, size), offset);
}
