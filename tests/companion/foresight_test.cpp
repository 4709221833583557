// `check` foresees what would stop the next maintenance run, each with the
// code that run would end with: every case is then run for real, by the
// same account, and must end with exactly that code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root: the game's own, here

const std::string World =
    GameFile({HumanRecord("07-04-1999", "Neo", "003.012.004.015", 5, 6), FilledRecord(KindBank, 1)});

// How a case runs both programs: as an account that file modes bind (root
// without the capabilities that override them), as root itself, as root in
// its own group and one more, or as the game's own account in its own
// directory.
enum Runner { AsAccount, AsRoot, AsRootInGroups, AsOther };

constexpr gid_t ExtraGroup = 4242;  // a group that root is given here, and no account's

std::vector<std::string> PrefixFor(Runner runner) {
  if (runner == AsRoot || ::geteuid() != 0) return {};
  if (runner == AsRootInGroups) return {"setpriv", "--groups=0," + std::to_string(ExtraGroup)};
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
  const char* where = nullptr;  // the run's fatal location, where the case is about it
};

// A folder beside the game directory that the game's account owns, as a web
// folder would be.
std::string AccountsFolder(const std::string& game) {
  const std::string folder = game + "/../web";
  ::mkdir(folder.c_str(), 0755);
  EXPECT_EQ(::chown(folder.c_str(), Other, Other), 0);
  return folder;
}

void Relink(const std::string& path, const char* target) {
  ::unlink(path.c_str());
  EXPECT_EQ(::symlink(target, path.c_str()), 0) << path;
}

int heldLock = -1;  // this process holding the lock, as a run going on would

// Each case in a world of its own: `check` looks at it twice, named from
// the directory above and from inside it with no directory named, and must
// report the case's obstacle first; then the run, by the same account, must
// end with the code foreseen.
void ExpectEachForeseen(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ScratchDir top;
    ::chmod(top.path.c_str(), 0755);
    const std::string game = top / "game";
    ::mkdir(game.c_str(), 0755);
    WriteFileBytes(game + "/User.dat", World);
    WriteFileBytes(game + "/SCORES.TXT", "old");
    WriteFileBytes(game + "/UserList.Txt", "old");
    c.make(game);
    const std::string tail = c.finding + "; the maintenance would end with code " + std::to_string(c.code) + "\n";
    const RunResult named = RunAs(top.path, c.runner, {CompanionPath(), "check", game});
    EXPECT_EQ(named.out.rfind((c.path.empty() ? game : game + "/" + c.path) + ": " + tail, 0), 0u)
        << c.name << ":\n"
        << named.out << named.err;
    EXPECT_NE(named.status, 0) << c.name;
    const RunResult inside = RunAs(game, c.runner, {CompanionPath(), "check"});
    EXPECT_EQ(inside.out.rfind((c.path.empty() ? "." : c.path) + ": " + tail, 0), 0u) << c.name << ", from inside:\n"
                                                                                      << inside.out << inside.err;
    EXPECT_NE(inside.status, 0) << c.name;
    const RunResult run = RunAs(game, c.runner, {MaintPath()});
    EXPECT_EQ(run.status, c.code) << c.name << ": " << run.out;
    if (c.where) {
      EXPECT_EQ(run.out, FatalLine(c.code, c.where)) << c.name;
    }
    if (heldLock >= 0) {
      ::close(heldLock);
      heldLock = -1;
      // Once it is let go, the next run goes ahead.
      EXPECT_EQ(RunAs(game, c.runner, {MaintPath()}).status, 0) << c.name;
    }
  }
}

// Run by an account that file modes bind.
TEST(CompanionForesight, EachObstacleWithTheCodeTheRunEndsWith) {
  REQUIRE_TOOL("setpriv");
  ExpectEachForeseen({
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
         EXPECT_EQ(::symlink("gone/UserList.Txt", (g + "/UserList.Txt").c_str()), 0);
       },
       "cannot be created (No such file or directory)", "UserList.Txt", 3},
      // A link to nothing by its full path: the file is created where the
      // link points, in a folder the account may not write, though it may
      // write the game directory.
      {"absolute link into a folder the account cannot write", AsAccount,
       [](const std::string& g) {
         const std::string locked = g + "/../locked";
         ::mkdir(locked.c_str(), 0555);
         ::chmod(locked.c_str(), 0555);
         Relink(g + "/SCORES.TXT", (locked + "/SCORES.TXT").c_str());
       },
       "cannot be created (Permission denied)", "SCORES.TXT", 5},
      // A run going on now keeps the next one out; the look ahead must
      // neither wait for it nor keep the lock.
      {"another run holds the directory", AsAccount,
       [](const std::string& g) {
         heldLock = ::open(g.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         EXPECT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
       },
       "locked by a maintenance run that is going on now", "", 33, "0004:0034"},
  });
}

// Started as root, in its own directory or in the game account's; the
// account's own runs, in a world set up by root.
TEST(CompanionForesight, EachObstacleStartedAsRootWithTheCodeTheRunEndsWith) {
  REQUIRE_ROOT("root's own rules, and files of other accounts");
  REQUIRE_TOOL("setpriv");
  const auto theAccounts = [](const std::string& g, std::vector<const char*> names) {
    EXPECT_EQ(::chown(g.c_str(), Other, Other), 0);
    for (const char* name : names) EXPECT_EQ(::chown((g + "/" + name).c_str(), Other, Other), 0) << name;
  };
  ExpectEachForeseen({
      // The run refuses a directory of root's that others may write ...
      {"root's directory that others may write", AsRoot, [](const std::string& g) { ::chmod(g.c_str(), 0777); },
       "owned by root and writable by other accounts: started as root, the run refuses", "", 5},
      {"root's directory that its group may write", AsRoot, [](const std::string& g) { ::chmod(g.c_str(), 0775); },
       "owned by root and writable by other accounts: started as root, the run refuses", "", 5},
      // ... and becomes the owner of another's, so a file of root's there is
      // out of its reach, though root itself could write it ...
      {"another account's directory, root's bulletin", AsRoot,
       [&](const std::string& g) {
         theAccounts(g, {"User.dat", "UserList.Txt"});
       },
       "cannot be read and written (Permission denied)", "SCORES.TXT", 5},
      // ... and exactly the owner, with the owner's groups and none of the
      // groups root was in: neither root's own group nor another it was given
      // opens a bulletin to the run.
      {"another account's directory, a bulletin root's group may write", AsRootInGroups,
       [&](const std::string& g) {
         theAccounts(g, {"User.dat", "UserList.Txt"});
         EXPECT_EQ(::chown((g + "/SCORES.TXT").c_str(), 0, 0), 0);
         ::chmod((g + "/SCORES.TXT").c_str(), 0660);
       },
       "cannot be read and written (Permission denied)", "SCORES.TXT", 5},
      {"another account's directory, a bulletin of a group root was given", AsRootInGroups,
       [&](const std::string& g) {
         theAccounts(g, {"User.dat", "SCORES.TXT"});
         EXPECT_EQ(::chown((g + "/UserList.Txt").c_str(), 0, ExtraGroup), 0);
         ::chmod((g + "/UserList.Txt").c_str(), 0660);
       },
       "cannot be read and written (Permission denied)", "UserList.Txt", 5},
      // A world copied as root: the game's account finds root's bulletin.
      {"a bulletin copied as root", AsOther,
       [&](const std::string& g) {
         theAccounts(g, {"User.dat", "SCORES.TXT"});
       },
       "cannot be read and written (Permission denied)", "UserList.Txt", 5},
      // A link to nothing directly under /, where the account may create
      // nothing.
      {"absolute link to a name in the root directory", AsOther,
       [&](const std::string& g) {
         theAccounts(g, {"User.dat", "SCORES.TXT"});
         Relink(g + "/UserList.Txt", "/cinderlattice-test-nowhere");
       },
       "cannot be created (Permission denied)", "UserList.Txt", 5},
      // Root in its own directory takes no link that another account could
      // aim: the account re-aims a link in its folder ...
      {"a bulletin through a link in the account's folder", AsRoot,
       [](const std::string& g) {
         const std::string web = AccountsFolder(g);
         WriteFileBytes(web + "/scores.txt", "old");
         Relink(web + "/SCORES.TXT", "scores.txt");
         Relink(g + "/SCORES.TXT", "../web/SCORES.TXT");
       },
       "reached through a link in a directory that root alone may not change: started as root, the run refuses",
       "SCORES.TXT", 5, "0004:0035"},
      // ... anyone re-aims one in a root-owned folder that all may write ...
      {"the game file through a link in a folder anyone may write", AsRoot,
       [](const std::string& g) {
         const std::string data = g + "/../data", shared = g + "/../shared";
         ::mkdir(data.c_str(), 0755);
         ::mkdir(shared.c_str(), 0755);
         ::chmod(shared.c_str(), 01777);
         ::rename((g + "/User.dat").c_str(), (data + "/User.dat").c_str());
         Relink(shared + "/User.dat", "../data/User.dat");
         Relink(g + "/User.dat", "../shared/User.dat");
       },
       "reached through a link in a directory that root alone may not change: started as root, the run refuses",
       "User.dat", 5, "0004:0035"},
      // ... or its group, in a root-owned folder that group may write ...
      {"a bulletin through a link in a folder its group may write", AsRoot,
       [](const std::string& g) {
         const std::string team = g + "/../team";
         ::mkdir(team.c_str(), 0755);
         EXPECT_EQ(::chown(team.c_str(), 0, ExtraGroup), 0);
         ::chmod(team.c_str(), 0775);
         WriteFileBytes(team + "/list.txt", "old");
         Relink(team + "/UserList.Txt", "list.txt");
         Relink(g + "/UserList.Txt", "../team/UserList.Txt");
       },
       "reached through a link in a directory that root alone may not change: started as root, the run refuses",
       "UserList.Txt", 5, "0004:0035"},
      // ... and the account may move its folder, and its "..", elsewhere.
      {"a link climbing out of the account's folder", AsRoot,
       [](const std::string& g) {
         AccountsFolder(g);
         WriteFileBytes(g + "/../list.txt", "old");
         Relink(g + "/UserList.Txt", "../web/../list.txt");
       },
       "reached through a link in a directory that root alone may not change: started as root, the run refuses",
       "UserList.Txt", 5, "0004:0035"},
  });
  EXPECT_FALSE(FileExists("/cinderlattice-test-nowhere"));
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

// Bulletins that are links to files not made yet are made where the links
// point: a game directory the account may not write is no obstacle then,
// and the run writes them there.
TEST(CompanionForesight, BulletinsLinkedElsewhereAreLookedForWhereTheyPoint) {
  REQUIRE_TOOL("setpriv");
  ScratchDir top;
  ::chmod(top.path.c_str(), 0755);
  const std::string game = top / "game", web = top / "web";
  ::mkdir(game.c_str(), 0755);
  ::mkdir(web.c_str(), 0755);
  WriteFileBytes(game + "/User.dat", World);
  Relink(game + "/SCORES.TXT", (web + "/SCORES.TXT").c_str());
  Relink(game + "/UserList.Txt", "../web/UserList.Txt");
  ::chmod(game.c_str(), 0555);
  for (const std::string& from : {top.path, game}) {
    const RunResult check = RunAs(from, AsAccount, {CompanionPath(), "check", game});
    EXPECT_EQ(check.status, 0) << from << ": " << check.out << check.err;
    EXPECT_EQ(check.out, "") << from;
  }
  const RunResult run = RunAs(game, AsAccount, {MaintPath()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(FileAsFound(web + "/SCORES.TXT"), ReferenceRun(World).score);
  EXPECT_EQ(FileAsFound(web + "/UserList.Txt"), ReferenceRun(World).user);
  ::chmod(game.c_str(), 0755);
}

// Root's own directory with links that root set up works as before, and so
// does naming it through a link that another account could aim: the run is
// started in the directory itself, where that link has already been taken.
TEST(CompanionForesight, RootsOwnLinksHaveNothingToReport) {
  REQUIRE_ROOT("root's own directory and its links");
  ScratchDir top;
  ::chmod(top.path.c_str(), 0755);
  const std::string game = top / "game";
  ASSERT_EQ(RunIn(top.path, {CompanionPath(), "sample", game, "--records", "300"}).status, 0);
  ::chmod(game.c_str(), 0755);
  const std::string web = AccountsFolder(game);
  WriteFileBytes(web + "/list.txt", "old");
  Relink(game + "/SCORES.TXT", "/dev/null");
  Relink(game + "/UserList.Txt", "../web/list.txt");  // a plain file in the account's folder
  Relink(web + "/game", "../game");
  const RunResult check = RunIn(top.path, {CompanionPath(), "check", web + "/game"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "");
  const RunResult run = RunIn(game, {MaintPath()});
  EXPECT_EQ(run.status, 0) << run.out;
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

// A character device number that no driver here has taken (of those set
// aside for local use), so that nothing is reached should it be opened; 0 if
// every one is taken.
unsigned FreeMajor() {
  std::set<unsigned> taken;
  std::istringstream devices(ReadFileBytes("/proc/devices"));
  std::string line;
  std::getline(devices, line);  // "Character devices:"
  while (std::getline(devices, line) && !line.empty()) taken.insert(static_cast<unsigned>(std::atoi(line.c_str())));
  for (unsigned major : {60u, 61u, 62u, 63u, 120u, 121u, 122u, 123u, 124u, 125u, 126u, 127u})
    if (!taken.count(major)) return major;
  return 0;
}

// Only null, zero and full may stand for a bulletin, and they are known by
// their device numbers, major and minor, never by a name: a device node of
// its own in the game directory is taken or refused by its numbers alone.
TEST(CompanionForesight, OnlyTheMemoryDevicesByTheirNumbers) {
  REQUIRE_ROOT("it makes device nodes");
  const unsigned free = FreeMajor();
  ASSERT_NE(free, 0u) << "every character device number set aside for local use is taken";
  const std::string refused =
      "SCORES.TXT: a device in the file's place (only null, zero and full may be); the maintenance would end with "
      "code 152\n";
  const struct {
    const char* name;
    unsigned major, minor;
    std::string check;  // what check reports
    int status;         // and how the run ends
  } cases[] = {
      {"null", 1, 3, "", 0},
      {"zero", 1, 5, "", 0},
      // Full takes nothing: the run ends when the list first goes out.
      {"full", 1, 7, "", 101},
      {"random", 1, 8, refused, 152},
      {"urandom", 1, 9, refused, 152},
      {"minor 3 of another major", free, 3, refused, 152},
      {"minor 5 of another major", free, 5, refused, 152},
      {"minor 7 of another major", free, 7, refused, 152},
  };
  for (const auto& c : cases) {
    ScratchDir game;
    struct statvfs mounted {};
    ASSERT_EQ(::statvfs(game.path.c_str(), &mounted), 0);
    if (mounted.f_flag & ST_NODEV) {
      if (std::getenv("CI")) FAIL() << game.path << " is mounted nodev: no device node there opens";
      GTEST_SKIP() << game.path << " is mounted nodev: no device node there opens";
    }
    WriteFileBytes(game / "User.dat", World);
    ASSERT_EQ(::mknod((game / "SCORES.TXT").c_str(), S_IFCHR | 0666, makedev(c.major, c.minor)), 0) << c.name;
    const RunResult check = RunIn(game.path, {CompanionPath(), "check"});
    EXPECT_EQ(check.out, c.check) << c.name;
    EXPECT_EQ(check.status, c.check.empty() ? 0 : 1) << c.name;
    const RunResult run = RunIn(game.path, {MaintPath()});
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out;
    if (c.status == 0) {
      EXPECT_EQ(FileAsFound(game / "UserList.Txt"), ReferenceRun(World).user) << c.name;
    } else {
      EXPECT_EQ(run.out, FatalLine(c.status, c.status == 152 ? "0002:0020" : "0002:0026")) << c.name;
    }
    if (c.status == 152) {
      EXPECT_TRUE(ReadFileBytes(game / "User.dat") == World) << c.name;
    }
  }
}

}  // namespace

// The look ahead at the lock reads the system's list of locks: it never takes
// the lock itself, so a run starting at that moment is not turned away by it.
// Looked at in a PID namespace of its own, whose list holds the locks of its
// own processes alone: those of everything else on the machine, which come
// and go as they will, neither stand beside the lock in the list nor move it
// while the list is read.
TEST(CompanionForesight, LookingAtTheLockNeverTakesIt) {
  REQUIRE_TOOL("strace");
  REQUIRE_TOOL("pid-namespace");
  ScratchDir top;
  const std::string game = top / "game";
  ::mkdir(game.c_str(), 0755);
  WriteFileBytes(game + "/User.dat", World);
  // flock holds the directory as a run would while the first look goes on.
  const std::string script =
      "export ASAN_OPTIONS=detect_leaks=0\n"
      "flock -xno \"$1\" strace -f -qq -o held.trace -e trace=openat,flock \"$0\" check \"$1\" >held.out\n"
      "strace -f -qq -o free.trace -e trace=openat,flock \"$0\" check \"$1\" >free.out\n";
  std::vector<std::string> argv = {"unshare", "--pid",         "--fork", "--mount-proc", "sh", "-c",
                                   script,    CompanionPath(), game};
  if (::geteuid() != 0) argv.insert(argv.begin() + 1, "-r");
  const RunResult run = RunIn(top.path, argv);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(top / "held.out"),
            game + ": locked by a maintenance run that is going on now; the maintenance would end with code 33\n");
  EXPECT_EQ(FileAsFound(top / "free.out"), "");
  for (const char* look : {"held", "free"}) {
    const std::string calls = ReadFileBytes(top / (std::string(look) + ".trace"));
    EXPECT_NE(calls.find("openat(AT_FDCWD, \"/proc/locks\""), std::string::npos) << look << ":\n" << calls;
    EXPECT_EQ(calls.find("flock("), std::string::npos) << look << ":\n" << calls;
  }
}

// Where the list of locks shows a flock on the directory's inode under
// another device number (as for a btrfs subvolume, whose files it lists
// under the file system's own), the look cannot tell from the list and
// tries the lock instead: a run that holds it is still seen.
TEST(CompanionForesight, ALockListedUnderAnotherDeviceIsTried) {
  REQUIRE_ROOT("it binds a list of locks of its own over the system's");
  REQUIRE_TOOL("unshare");
  ScratchDir top;
  const std::string game = top / "game";
  ::mkdir(game.c_str(), 0755);
  WriteFileBytes(game + "/User.dat", World);
  struct stat info {};
  ASSERT_EQ(::stat(game.c_str(), &info), 0);
  const std::string listed = top / "locks";
  WriteFileBytes(listed, "1: FLOCK  ADVISORY  WRITE 4711 00:01:" + std::to_string(info.st_ino) + " 0 EOF\n");
  const int held = ::open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  for (bool locked : {true, false}) {
    const RunResult check =
        RunIn(top.path, {"unshare", "-m", "sh", "-c", "mount --bind \"$1\" /proc/locks && exec \"$0\" check \"$2\"",
                         CompanionPath(), listed, game});
    EXPECT_EQ(check.out.find("locked by a maintenance run") != std::string::npos, locked) << check.out << check.err;
    EXPECT_EQ(check.status, locked ? 1 : 0) << check.out << check.err;
    if (locked) ::close(held);
  }
}
