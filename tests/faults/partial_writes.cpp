// Preloaded into the program under test: with CINDERLATTICE_PARTIAL_WRITES
// set, every write and positioned write to a file (not to standard output or
// error) really writes only the first half of its bytes and returns that
// count, as a slow device or a signal may make it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool enabled() {
  static const bool on = std::getenv("CINDERLATTICE_PARTIAL_WRITES") != nullptr;
  return on;
}

size_t partOf(int fd, size_t size) { return enabled() && fd > 2 && size > 1 ? size / 2 : size; }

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
  return next(fd, data, partOf(fd, size), offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return next(fd, data, partOf(fd, size), offset);
}
