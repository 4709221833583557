// `check` foresees what would stop the next maintenance run, each with the
// code that run would end with: every case is then run for real, by the
// same account, and must end with exactly that code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root: the game's own, here

const std::string World =
    GameFile({HumanRecord("07-04-1999", "Neo", "003.012.004.015", 5, 6), FilledRecord(KindBank, 1)});

// How a case runs both programs: as an account that file modes bind (root
// without the capabilities that override them), as root itself, or as the
// game's own account in its own directory.
enum Runner { AsAccount, AsRoot, AsOther };

std::vector<std::string> PrefixFor(Runner runner) {
  if (runner == AsRoot || ::geteuid() != 0) return {};
  if (runner == AsOther)
    return {"setpriv", "--reuid=" + std::to_string(Other), "--regid=" + std::to_string(Other), "--clear-groups"};
  return {"setpriv", "--bounding-set=-dac_override,-dac_read_search"};
}

RunResult RunAs(const std::string& dir, Runner runner, const std::vector<std::string>& program) {
  std::vector<std::string> argv = PrefixFor(runner);
  argv.insert(argv.end(), program.begin(), program.end());
  return RunIn(dir, argv);
}

struct Case {
  const char* name;
  Runner runner;
  std::function<void(const std::string& game)> make;
  std::string finding;  // the line's text after "PATH: ", before "; the maintenance ..."
  std::string path;     // relative to the game directory, "" for the directory itself
  int code;
};

TEST(CompanionForesight, EachObstacleWithTheCodeTheRunEndsWith) {
  REQUIRE_TOOL("setpriv");
  const std::vector<Case> cases = {
      {"read-only score list", AsAccount, [](const std::string& g) { ::chmod((g + "/SCORES.TXT").c_str(), 0444); },
       "cannot be read and written (Permission denied)", "SCORES.TXT", 5},
      {"read-only user list", AsAccount, [](const std::string& g) { ::chmod((g + "/UserList.Txt").c_str(), 0444); },
       "cannot be read and written (Permission denied)", "UserList.Txt", 5},
      {"read-only game file", AsAccount, [](const std::string& g) { ::chmod((g + "/User.dat").c_str(), 0444); },
       "cannot be read and written (Permission denied)", "User.dat", 103},
      {"FIFO score list", AsAccount,
       [](const std::string& g) {
         ::unlink((g + "/SCORES.TXT").c_str());
         ::mkfifo((g + "/SCORES.TXT").c_str(), 0644);
       },
       "a FIFO or socket in the file's place", "SCORES.TXT", 152},
      {"socket user list", AsAccount,
       [](const std::string& g) {
         ::unlink((g + "/UserList.Txt").c_str());
         MakeSocket(g + "/UserList.Txt");
       },
       "a FIFO or socket in the file's place", "UserList.Txt", 152},
      {"directory score list", AsAccount,
       [](const std::string& g) {
         ::unlink((g + "/SCORES.TXT").c_str());
         ::mkdir((g + "/SCORES.TXT").c_str(), 0755);
       },
       "a directory in the file's place", "SCORES.TXT", 5},
      {"bulletin that cannot be created", AsAccount,
       [](const std::string& g) {
         ::unlink((g + "/SCORES.TXT").c_str());
         ::chmod(g.c_str(), 0555);
       },
       "cannot be created (Permission denied)", "SCORES.TXT", 5},
      {"link into a missing directory", AsAccount,
       [](const std::string& g) {
         ::unlink((g + "/UserList.Txt").c_str());
         ::symlink("gone/UserList.Txt", (g + "/UserList.Txt").c_str());
       },
       "cannot be created (No such file or directory)", "UserList.Txt", 3},
      // Started as root: the run refuses a directory others may write ...
      {"root's directory that others may write", AsRoot, [](const std::string& g) { ::chmod(g.c_str(), 0777); },
       "owned by root and writable by other accounts: started as root, the run refuses", "", 5},
      // ... and becomes the owner of another's, so a file of root's there is
      // out of its reach, though root itself could write it.
      {"another account's directory, root's bulletin", AsRoot,
       [](const std::string& g) {
         ::chown(g.c_str(), Other, Other);
         ::chown((g + "/User.dat").c_str(), Other, Other);
         ::chown((g + "/UserList.Txt").c_str(), Other, Other);
       },
       "cannot be read and written (Permission denied)", "SCORES.TXT", 5},
      // A world copied as root: the game's account finds root's bulletin.
      {"a bulletin copied as root", AsOther,
       [](const std::string& g) {
         ::chown(g.c_str(), Other, Other);
         ::chown((g + "/User.dat").c_str(), Other, Other);
         ::chown((g + "/SCORES.TXT").c_str(), Other, Other);
       },
       "cannot be read and written (Permission denied)", "UserList.Txt", 5},
  };
  for (const Case& c : cases) {
    ScratchDir top;
    ::chmod(top.path.c_str(), 0755);
    const std::string game = top / "game";
    ::mkdir(game.c_str(), 0755);
    WriteFileBytes(game + "/User.dat", World);
    WriteFileBytes(game + "/SCORES.TXT", "old");
    WriteFileBytes(game + "/UserList.Txt", "old");
    if (c.runner != AsAccount && ::geteuid() != 0) {
      if (std::getenv("CI")) ADD_FAILURE() << c.name << ": CI runs as root and must run this case";
      continue;
    }
    c.make(game);
    const RunResult check = RunAs(top.path, c.runner, {CompanionPath(), "check", game});
    const std::string path = c.path.empty() ? game : game + "/" + c.path;
    EXPECT_EQ(
        check.out.rfind(
            path + ": " + c.finding + "; the maintenance would end with code " + std::to_string(c.code) + "\n", 0),
        0u)
        << c.name << ":\n"
        << check.out << check.err;
    EXPECT_NE(check.status, 0) << c.name;
    const RunResult run = RunAs(game, c.runner, {MaintPath()});
    EXPECT_EQ(run.status, c.code) << c.name << ": " << run.out;
  }
}

// What must hold: a clean world, looked at by the game's own account (and
// by root for that account), has nothing to report, and the run succeeds.
TEST(CompanionForesight, CleanWorldHasNothingToReport) {
  for (const Runner runner : {AsAccount, AsRoot, AsOther}) {
    ScratchDir top;
    ::chmod(top.path.c_str(), 0755);
    const std::string game = top / "game";
    ASSERT_EQ(RunIn(top.path, {CompanionPath(), "sample", game, "--records", "300"}).status, 0);
    if (runner != AsAccount && ::geteuid() == 0) {
      ASSERT_EQ(::chown(game.c_str(), Other, Other), 0);
      ASSERT_EQ(::chown((game + "/User.dat").c_str(), Other, Other), 0);
    }
    const RunResult first = RunAs(top.path, runner, {CompanionPath(), "check", game});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out, "");
    ASSERT_EQ(RunAs(game, runner, {MaintPath()}).status, 0);
    // Once the bulletins exist they are looked at too.
    const RunResult after = RunAs(top.path, runner, {CompanionPath(), "check", game});
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_EQ(after.out, "");
  }
}

// A bulletin on a device: only the memory devices neither block nor reach
// anyone. A link to /dev/null still switches a bulletin off.
TEST(CompanionForesight, DevicesInABulletinsPlace) {
  ScratchDir game;
  WriteFileBytes(game / "User.dat", World);
  ASSERT_EQ(::symlink("/dev/null", (game / "SCORES.TXT").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/tty", (game / "UserList.Txt").c_str()), 0);
  const RunResult check = RunIn(game.path, {CompanionPath(), "check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "UserList.Txt: a device in the file's place (only null, zero and full may be); the maintenance would end "
            "with code 152\n");
}

}  // namespace
