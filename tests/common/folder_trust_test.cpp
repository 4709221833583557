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

TEST(OthersMayChange, ByOwnerModeWhoActsAndWhatIsDoneInTheFolder) {
  REQUIRE_ROOT("to make folders owned by root and by another account");
  // As root judges, and as the acting account `Other` judges for itself.
  const struct {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool walkedThrough, workedIn, walkedThroughActing, workedInActing;
  } cases[] = {
      {"root's, others may only read", 0, 0, 0755, false, false, false, false},
      {"root's, read-only to all", 0, 0, 0555, false, false, false, false},
      {"root's, its group may write", 0, 0, 0775, true, true, true, true},
      {"root's, the acting account's group may write", 0, Other, 0775, true, true, true, true},
      {"root's, anyone may write", 0, 0, 0757, true, true, true, true},
      {"root's, anyone may write, sticky, as the system's scratch folder", 0, 0, 01777, false, true, false, true},
      {"root's, its group may write, sticky", 0, 0, 01770, false, true, false, true},
      {"root's, sticky, no one else may write", 0, 0, 01755, false, false, false, false},
      {"root's, its group may write, set-group-id", 0, 0, 02775, true, true, true, true},
      {"another account's, only it may write", Other, 0, 0755, true, true, false, false},
      {"another account's, closed to all but it", Other, 0, 0700, true, true, false, false},
      {"another account's, its own group may write", Other, Other, 0775, true, true, true, true},
      {"another account's, its group may write, sticky", Other, Other, 03770, true, true, false, true},
      {"another account's, anyone may write, sticky", Other, 0, 01777, true, true, false, true},
      {"a third account's, only it may write", Other - 1, 0, 0755, true, true, true, true},
  };
  ScratchDir scratch;
  for (const auto& c : cases) {
    const std::string folder = scratch / c.name;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << c.name;
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0) << c.name;
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0) << c.name;
    OsFileInfo info;
    ASSERT_EQ(OsLookAt(folder.c_str(), false, &info), 0) << c.name;
    EXPECT_EQ(OthersMayChange(info, FolderWalkedThrough), c.walkedThrough) << c.name;
    EXPECT_EQ(OthersMayChange(info, FolderWorkedIn), c.workedIn) << c.name;
    EXPECT_EQ(OthersMayChange(info, FolderWalkedThrough, Other), c.walkedThroughActing) << c.name;
    EXPECT_EQ(OthersMayChange(info, FolderWorkedIn, Other), c.workedInActing) << c.name;
    // A box that is only added to, exclusively, is the others' to change.
    EXPECT_FALSE(OthersMayChange(info, FolderOnlyAddedTo, Other)) << c.name;
  }
}

}  // namespace
#endif
