// The retry of a call that a signal interrupted (POSIX).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <vector>

#include "common/os_retry_posix.h"

namespace {

// Each call takes the next of `results` (a result and its errno); the
// retry must stop at the first that is not EINTR's failure, and hand it on.
TEST(OsRetrying, MakesTheCallAgainOnlyWhileASignalInterruptsIt) {
  struct Step {
    long result;
    int error;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    size_t calls;
  } cases[] = {
      {"done at once", {{5, 0}}, 1},
      {"interrupted twice, then done", {{-1, EINTR}, {-1, EINTR}, {0, 0}}, 3},
      {"another error is not retried", {{-1, EIO}, {7, 0}}, 1},
      {"interrupted, then another error", {{-1, EINTR}, {-1, EAGAIN}, {1, 0}}, 2},
      // A success leaves errno as it was; EINTR left over is no failure.
      {"a result with EINTR left in errno", {{3, EINTR}, {4, 0}}, 1},
  };
  for (const auto& c : cases) {
    size_t calls = 0;
    const long result = OsRetrying([&] {
      const Step& step = c.steps[calls++];
      errno = step.error;
      return step.result;
    });
    const Step& last = c.steps[c.calls - 1];
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(result, last.result) << c.name;
    if (result == -1) {
      EXPECT_EQ(errno, last.error) << c.name;
    }
  }
}

}  // namespace
#endif
