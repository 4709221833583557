// Whether others may change a folder, as root's checks ask it: real folders,
// made with their owner and mode, looked at as the checks look at them.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/os_file_info.h"
#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root

TEST(OthersMayChange, ByOwnerModeAndWhatRootDoesInTheFolder) {
  if (::geteuid() != 0) {
    if (std::getenv("CI")) FAIL() << "CI runs as root and must run this test";
    GTEST_SKIP() << "needs root, to make folders owned by root and by another account";
  }
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool walkedThrough, workedIn;
  } cases[] = {
      {"root's, others may only read", 0, 0755, false, false},
      {"root's, read-only to all", 0, 0555, false, false},
      {"root's, its group may write", 0, 0775, true, true},
      {"root's, anyone may write", 0, 0757, true, true},
      {"root's, anyone may write, sticky, as the system's scratch folder", 0, 01777, false, true},
      {"root's, its group may write, sticky", 0, 01770, false, true},
      {"root's, sticky, no one else may write", 0, 01755, false, false},
      {"root's, its group may write, set-group-id", 0, 02775, true, true},
      {"another account's, only it may write", Other, 0755, true, true},
      {"another account's, closed to all but it", Other, 0700, true, true},
      {"another account's, anyone may write, sticky", Other, 01777, true, true},
  };
  ScratchDir scratch;
  for (const auto& c : cases) {
    const std::string folder = scratch / c.name;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << c.name;
    ASSERT_EQ(::chown(folder.c_str(), c.owner, 0), 0) << c.name;
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0) << c.name;
    OsFileInfo info;
    ASSERT_EQ(OsLookAt(folder.c_str(), false, &info), 0) << c.name;
    EXPECT_EQ(OthersMayChange(info, FolderWalkedThrough), c.walkedThrough) << c.name;
    EXPECT_EQ(OthersMayChange(info, FolderWorkedIn), c.workedIn) << c.name;
  }
}

}  // namespace
#endif
