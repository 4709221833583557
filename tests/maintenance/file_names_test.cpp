// The game's files found whatever the case of their names, as DOS emulators
// leave them on case-sensitive file systems.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "test_support.h"

namespace {

const std::string& World = OnePlayerWorld();

// The game file as a run leaves it when it starts from World. The tests tell a rewritten file from
// an untouched one by comparing against this and World, so the two must differ.
const std::string& Processed() { return ReferenceRun(World).game; }

// An exact match beats byte order: "USER.DAT" sorts before "User.dat" yet must stay as it was.
// With no exact match the lowest name wins, and capitals sort below small letters, so "USER.dat"
// comes before "uSER.DAT" and "user.dat" although it is written last.
TEST(FileNames, GameFileFoundWhateverItsCase) {
  const struct {
    const char* name;
    std::vector<std::string> present;  // each holds the world
    std::string used;                  // the one the run must rewrite
  } cases[] = {
      {"exact name", {"User.dat"}, "User.dat"},
      {"upper case only", {"USER.DAT"}, "USER.DAT"},
      {"lower case only", {"user.dat"}, "user.dat"},
      {"exact name wins", {"user.dat", "User.dat", "USER.DAT"}, "User.dat"},
      {"first in byte order", {"user.dat", "uSER.DAT", "USER.dat"}, "USER.dat"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const std::string& name : c.present) WriteFileBytes(dir / name, World);
    ASSERT_EQ(RunMaint(dir.path).status, 0) << c.name;
    for (const std::string& name : c.present)
      EXPECT_EQ(ReadFileBytes(dir / name) == (name == c.used ? Processed() : World), true) << c.name << ": " << name;
    // Comparing the whole set also catches a stray file, such as a second "User.dat" made beside
    // "USER.DAT".
    std::set<std::string> expected(c.present.begin(), c.present.end());
    expected.insert({"SCORES.TXT", "UserList.Txt"});
    EXPECT_EQ(NamesIn(dir.path), expected) << c.name;
  }
}

TEST(FileNames, BulletinsReplacedUnderTheirOwnNamesOrCreatedAsSpelled) {
  const std::string& scores = ReferenceRun(World).score;
  const std::string& users = ReferenceRun(World).user;

  ScratchDir dir;
  WriteFileBytes(dir / "USER.DAT", World);
  WriteFileBytes(dir / "scores.txt", "old lower-case scores");
  WriteFileBytes(dir / "USERLIST.TXT", "old upper-case list");
  // Neither list has the exact spelling, so the first in byte order, "USERLIST.TXT", is replaced
  // and this one must keep its text.
  WriteFileBytes(dir / "userlist.txt", "another old list");
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"USER.DAT", "scores.txt", "USERLIST.TXT", "userlist.txt"}));
  EXPECT_EQ(ReadFileBytes(dir / "scores.txt"), scores);
  EXPECT_EQ(ReadFileBytes(dir / "USERLIST.TXT"), users);
  EXPECT_EQ(ReadFileBytes(dir / "userlist.txt"), "another old list");
}

TEST(FileNames, FailuresKeepTheirCodes) {
  const struct {
    const char* name;
    const char* readOnly;  // beside "USER.DAT"
    int status;
    const char* out;
    bool userListMade;  // none was there, so one is made as spelled
  } cases[] = {
      {"read-only game file", "USER.DAT", 103, "Runtime error 103 at 0001:0010.\r\n", true},
      {"read-only user list", "userlist.txt", 5, "Runtime error 005 at 0003:0025.\r\n", false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir / "USER.DAT", World);
    // In the first case the read-only file is the world itself, already written, and "old" must
    // not replace it.
    if (!FileExists(dir / c.readOnly)) WriteFileBytes(dir / c.readOnly, "old");
    ::chmod((dir / c.readOnly).c_str(), 0444);
    // Root ignores permission bits, so with its rights the 0444 above would cause no failure.
    const RunResult result = RunMaintUnprivileged(dir.path);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "USER.DAT"), World) << c.name;
    // A read-only "userlist.txt" must end the run, not lead it to make "UserList.Txt" instead.
    EXPECT_EQ(FileExists(dir / "UserList.Txt"), c.userListMade) << c.name;
  }
}

TEST(FileNames, CompanionFindsTheWorldWhateverItsCase) {
  ScratchDir dir;
  WriteFileBytes(dir / "user.DAT", World);
  const RunResult result = RunIn(dir.path, {CompanionPath(), "scores", dir.path});
  EXPECT_EQ(result.status, 0);
  // The directory holds only "user.DAT", so this row must have been read from it.
  EXPECT_NE(result.out.find(" 07-04-1999  Neo "), std::string::npos);
  // Nor does `sample` put a second world beside it, unless told to replace it.
  EXPECT_EQ(RunIn(dir.path, {CompanionPath(), "sample", dir.path}).status, 2);
  EXPECT_EQ(RunIn(dir.path, {CompanionPath(), "sample", dir.path, "--records", "3", "--force"}).status, 0);
  // The forced sample takes over the existing spelling, leaving one world.
  EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"user.DAT"}));
  EXPECT_EQ(ReadFileBytes(dir / "user.DAT").size(), 3u * RecordSize);
}

}  // namespace
