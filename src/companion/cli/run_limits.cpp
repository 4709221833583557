#include "companion/cli/run_limits.h"

#include <cstdlib>
#include <new>

#include "common/os_limits.h"
#include "companion/cli/new_file.h"
#include "companion/cli/output.h"

namespace {

const char* volatile runningCommand = nullptr;

// Enough for the exception that reports a failed allocation, where the
// C++ runtime found no memory for its own reserve either.
constexpr size_t KeptBack = 16 * 1024;
void* keptBack = nullptr;

// Only what is safe in a signal handler: the temporary file's name was
// kept for this, and the line is made without allocating.
void endOnCpuLimit(int) {
  RemovePendingNewFile();
  WriteErrAtOnce(runningCommand, "the CPU time limit was reached");
  std::_Exit(2);
}

}  // namespace

void StartLimits() {
  OsWritesFailPastSizeLimit();
  OsOnCpuLimit(endOnCpuLimit);
  keptBack = std::malloc(KeptBack);
  if (!keptBack) {
    WriteErrAtOnce(nullptr, "out of memory");
    std::_Exit(2);
  }
  std::set_new_handler(OutOfMemory);
}

void NameRunningCommand(const char* name) { runningCommand = name; }

void OutOfMemory() {
  std::free(keptBack);
  keptBack = nullptr;
  throw std::bad_alloc();
}

int EndOutOfMemory() {
  RemovePendingNewFile();
  WriteErrAtOnce(runningCommand, "out of memory");
  return 2;
}
