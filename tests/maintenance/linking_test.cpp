// What the built maintenance program asks of the system when it starts:
// the README promises that it links only the C library.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// What readelf shows of `program` between `from` and the next `to`, a line each.
std::vector<std::string> Shown(const std::string& option, const std::string& program, const std::string& from,
                               const std::string& to) {
  const RunResult shown = RunIn(".", {"readelf", option, "--wide", program});
  EXPECT_EQ(shown.status, 0) << shown.err;
  std::vector<std::string> found;
  std::istringstream lines(shown.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find(from);
    const size_t end = start == std::string::npos ? start : line.find(to, start + from.size());
    if (end != std::string::npos) found.push_back(line.substr(start + from.size(), end - start - from.size()));
  }
  return found;
}

// The libraries the dynamic section names, the dynamic loader aside where it
// is among them: exactly the C library, no C++ runtime and no other.
TEST(Linking, MaintenanceProgramNeedsOnlyTheCLibrary) {
#ifdef CINDERLATTICE_SANITIZED
  GTEST_SKIP() << "a sanitizer build links the sanitizers' own libraries into every program";
#endif
  REQUIRE_TOOL("readelf");
  std::vector<std::string> needed = Shown("--dynamic", MaintPath(), "(NEEDED)", "]");
  for (std::string& name : needed) name = name.substr(name.find('[') + 1);
  const std::vector<std::string> interpreter =
      Shown("--program-headers", MaintPath(), "Requesting program interpreter: ", "]");
  ASSERT_EQ(interpreter.size(), 1u) << "a program started by the dynamic loader";
  const std::string loader = interpreter[0].substr(interpreter[0].find_last_of('/') + 1);
  needed.erase(std::remove(needed.begin(), needed.end(), loader), needed.end());
  EXPECT_EQ(needed, std::vector<std::string>{"libc.so.6"});
}

}  // namespace
