// The program where others can write the game directory, and under the
// conditions that could otherwise hang it or kill it silently: planted
// links run as root, FIFOs, sockets and devices in the game files' places,
// a file-size limit, a standard output that is closed or a pipe nobody
// reads. Each made real and run against the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;     // an account that is not root: the game's own, here
constexpr uid_t NoAccount = 3333;  // a uid with no account (no passwd entry) on the test machines
constexpr gid_t DiskGroup = 6;     // Debian's "disk"

bool IsLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

struct Owned {
  uid_t uid;
  gid_t gid;
};
Owned OwnerOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return {static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
  return {info.st_uid, info.st_gid};
}

const std::string& World = OnePlayerWorld();

// The three files after an ordinary run over World.
const MaintainedFiles& Reference() { return ReferenceRun(World); }

// ---- Root in a directory that another account owns or may write ----

// A scratch area root can share: `game` owned by `Other` unless told
// otherwise, `outside` root's, with a secret only root may read and write,
// and `theirs` a folder of `Other`'s own outside the game directory.
struct SharedSetup {
  ScratchDir top;
  std::string game, outside, secret, theirs;
  SharedSetup() {
    ::chmod(top.path.c_str(), 0755);
    game = top / "game";
    outside = top / "outside";
    theirs = top / "theirs";
    secret = outside + "/secret";
    ::mkdir(game.c_str(), 0755);
    ::mkdir(outside.c_str(), 0755);
    ::mkdir(theirs.c_str(), 0755);
    WriteFileBytes(secret, "root's own\n");
    ::chmod(secret.c_str(), 0600);
    EXPECT_EQ(::chown(theirs.c_str(), Other, Other), 0);
  }
  void Give(const std::string& path) const { EXPECT_EQ(::lchown(path.c_str(), Other, Other), 0) << path; }
  void Link(const std::string& name, const std::string& target, uid_t by = Other) const {
    const std::string path = game + "/" + name;
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(::lchown(path.c_str(), by, by), 0);  // planted by that account
  }
  // A link the account plants in a folder of its own.
  void LinkAt(const std::string& path, const std::string& target) const {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    Give(path);
  }
  // Root's secret, writable by root's group too, as many files in /etc are.
  void MakeGroupSecret() const {
    EXPECT_EQ(::chown(secret.c_str(), 0, 0), 0);
    ::chmod(secret.c_str(), 0664);
  }
};

struct RootCase {
  const char* name;
  std::function<void(const SharedSetup&)> prepare;
  int status;
  const char* where;                              // of the fatal line, "" for a clean run
  std::function<void(const SharedSetup&)> check;  // what must hold afterwards
};

void ExpectSecretUntouched(const SharedSetup& s) {
  EXPECT_EQ(ReadFileBytes(s.secret), "root's own\n");
  EXPECT_EQ(OwnerOf(s.secret).uid, 0u);
}

// Refused before any file: the game file as it was, no bulletin made.
void ExpectNothingTouched(const SharedSetup& s) {
  ExpectSecretUntouched(s);
  EXPECT_EQ(ReadFileBytes(s.game + "/User.dat"), World);
  EXPECT_FALSE(FileExists(s.game + "/SCORES.TXT") && !IsLink(s.game + "/SCORES.TXT"));
  EXPECT_FALSE(FileExists(s.game + "/UserList.Txt") && !IsLink(s.game + "/UserList.Txt"));
}

TEST(RootRun, NeverReachesWhatTheDirectorysAccountCouldNot) {
  REQUIRE_ROOT("it makes files owned by other accounts");
  REQUIRE_TOOL("setpriv");
  const auto gameOfOther = [](const SharedSetup& s) {
    WriteFileBytes(s.game + "/User.dat", World);
    s.Give(s.game + "/User.dat");
    s.Give(s.game);
  };
  const RootCase cases[] = {
      {"a link to root's file as the game file",
       [&](const SharedSetup& s) {
         s.Give(s.game);
         s.Link("User.dat", s.secret);
       },
       103, "0001:0010",
       [](const SharedSetup& s) {
         ExpectSecretUntouched(s);
         // The bulletins were made, by the directory's owner, not by root.
         EXPECT_EQ(OwnerOf(s.game + "/SCORES.TXT").uid, Other);
         EXPECT_EQ(OwnerOf(s.game + "/UserList.Txt").gid, Other);
       }},
      {"a link to root's file as the score list",
       [&](const SharedSetup& s) {
         gameOfOther(s);
         s.Link("SCORES.TXT", s.secret);
       },
       5, "0002:0020",
       [](const SharedSetup& s) {
         ExpectSecretUntouched(s);
         EXPECT_EQ(ReadFileBytes(s.game + "/User.dat"), World);
         EXPECT_FALSE(FileExists(s.game + "/UserList.Txt"));
       }},
      {"a link to root's file as the user list",
       [&](const SharedSetup& s) {
         gameOfOther(s);
         s.Link("UserList.Txt", s.secret);
       },
       5, "0003:0020",
       [](const SharedSetup& s) {
         ExpectSecretUntouched(s);
         EXPECT_EQ(ReadFileBytes(s.game + "/User.dat"), World);
       }},
      {"the account's own links: a file of its own elsewhere and /dev/null",
       [&](const SharedSetup& s) {
         gameOfOther(s);
         WriteFileBytes(s.theirs + "/scores", "old");
         s.Give(s.theirs + "/scores");
         s.Link("SCORES.TXT", s.theirs + "/scores");
         s.Link("UserList.Txt", "/dev/null");
       },
       0, "",
       [](const SharedSetup& s) {
         EXPECT_TRUE(ReadFileBytes(s.game + "/User.dat") == Reference().game);
         EXPECT_EQ(ReadFileBytes(s.theirs + "/scores"), Reference().score);
         EXPECT_EQ(OwnerOf(s.theirs + "/scores").uid, Other);
         struct stat null;
         EXPECT_EQ(::stat("/dev/null", &null), 0);
         EXPECT_TRUE(S_ISCHR(null.st_mode));
       }},
      {"a directory of the account's own: what the run makes is the account's", gameOfOther, 0, "",
       [](const SharedSetup& s) {
         EXPECT_TRUE(ReadFileBytes(s.game + "/User.dat") == Reference().game);
         for (const char* name : {"SCORES.TXT", "UserList.Txt"}) {
           EXPECT_EQ(OwnerOf(s.game + "/" + name).uid, Other) << name;
           EXPECT_EQ(OwnerOf(s.game + "/" + name).gid, Other) << name;
         }
         EXPECT_EQ(ReadFileBytes(s.game + "/SCORES.TXT"), Reference().score);
       }},
      {"a directory of root's own", [](const SharedSetup& s) { WriteFileBytes(s.game + "/User.dat", World); }, 0, "",
       [](const SharedSetup& s) {
         EXPECT_TRUE(ReadFileBytes(s.game + "/User.dat") == Reference().game);
         EXPECT_EQ(OwnerOf(s.game + "/SCORES.TXT").uid, 0u);
       }},
      // Exactly the owner, or no run: root's group would reach root:root
      // files of mode 0664 that the owner's own uid cannot write.
      {"an owner with no account, root's group",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         EXPECT_EQ(::chown(s.game.c_str(), NoAccount, 0), 0);
         s.MakeGroupSecret();
         s.Link("SCORES.TXT", s.secret, NoAccount);
       },
       5, "0004:0033", ExpectNothingTouched},
      {"an owner with no account, group disk",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         EXPECT_EQ(::chown(s.game.c_str(), NoAccount, DiskGroup), 0);
         s.MakeGroupSecret();
         s.Link("SCORES.TXT", s.secret, NoAccount);
       },
       5, "0004:0033", ExpectNothingTouched},
      {"the account's link to a file root's group may write",
       [&](const SharedSetup& s) {
         gameOfOther(s);
         s.MakeGroupSecret();
         s.Link("SCORES.TXT", s.secret);
       },
       // Readable, so it fails where a read-only score list does.
       5, "0002:0025",
       [](const SharedSetup& s) {
         ExpectSecretUntouched(s);
         EXPECT_EQ(ReadFileBytes(s.game + "/User.dat"), World);
       }},

      // Root's own directory: links root made, but into a folder the account
      // owns, where the account may re-aim what they reach.
      {"root's directory, its score list linked into the account's folder, re-aimed there at root's file",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         s.LinkAt(s.theirs + "/scores", s.secret);
         ASSERT_EQ(::symlink((s.theirs + "/scores").c_str(), (s.game + "/SCORES.TXT").c_str()), 0);
       },
       5, "0004:0035", ExpectNothingTouched},
      {"root's directory, its game file linked into the account's folder, re-aimed there at root's file",
       [](const SharedSetup& s) {
         WriteFileBytes(s.secret, World);
         s.LinkAt(s.theirs + "/game", s.secret);
         ASSERT_EQ(::symlink((s.theirs + "/game").c_str(), (s.game + "/User.dat").c_str()), 0);
       },
       5, "0004:0035",
       [](const SharedSetup& s) {
         EXPECT_EQ(ReadFileBytes(s.secret), World);
         EXPECT_FALSE(FileExists(s.game + "/SCORES.TXT"));
         EXPECT_FALSE(FileExists(s.game + "/UserList.Txt"));
       }},
      {"root's directory, a link through a folder the account re-aimed",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         s.LinkAt(s.theirs + "/web", s.outside);
         ASSERT_EQ(::symlink((s.theirs + "/web/secret").c_str(), (s.game + "/UserList.Txt").c_str()), 0);
       },
       5, "0004:0035", ExpectNothingTouched},
      {"root's directory, a link whose way back runs up out of the account's folder",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         const std::string sub = s.theirs + "/sub";
         ::mkdir(sub.c_str(), 0755);
         s.Give(sub);  // the account may move it anywhere, and ".." with it
         ASSERT_EQ(::symlink((sub + "/../../outside/scores").c_str(), (s.game + "/SCORES.TXT").c_str()), 0);
       },
       5, "0004:0035",
       [](const SharedSetup& s) {
         ExpectNothingTouched(s);
         EXPECT_FALSE(FileExists(s.outside + "/scores"));
       }},
      {"root's directory, a link into a root-owned folder anyone may write",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         const std::string open = s.top / "open";
         ::mkdir(open.c_str(), 0755);
         ::chmod(open.c_str(), 01777);
         s.LinkAt(open + "/scores", s.secret);
         ASSERT_EQ(::symlink((open + "/scores").c_str(), (s.game + "/SCORES.TXT").c_str()), 0);
       },
       5, "0004:0035", ExpectNothingTouched},
      {"root's directory, linked to a file of the account's own in its folder",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         WriteFileBytes(s.theirs + "/scores", "old");
         s.Give(s.theirs + "/scores");
         ASSERT_EQ(::symlink((s.theirs + "/scores").c_str(), (s.game + "/SCORES.TXT").c_str()), 0);
       },
       0, "",
       [](const SharedSetup& s) {
         EXPECT_TRUE(ReadFileBytes(s.game + "/User.dat") == Reference().game);
         EXPECT_EQ(ReadFileBytes(s.theirs + "/scores"), Reference().score);
       }},
      {"root's directory, links root made to root's own places and /dev/null",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         ASSERT_EQ(::symlink("../outside/./scores", (s.game + "/SCORES.TXT").c_str()), 0);
         ASSERT_EQ(::symlink("/dev/../dev/null", (s.game + "/UserList.Txt").c_str()), 0);
       },
       0, "",
       [](const SharedSetup& s) {
         EXPECT_TRUE(ReadFileBytes(s.game + "/User.dat") == Reference().game);
         EXPECT_EQ(ReadFileBytes(s.outside + "/scores"), Reference().score);
         EXPECT_FALSE(FileExists(s.game + "/UserList.Txt") && !IsLink(s.game + "/UserList.Txt"));
       }},
      {"root's directory that the account's group may write",
       [](const SharedSetup& s) {
         WriteFileBytes(s.game + "/User.dat", World);
         EXPECT_EQ(::chown(s.game.c_str(), 0, Other), 0);
         ::chmod(s.game.c_str(), 0775);
         s.Link("SCORES.TXT", s.secret);
       },
       5, "0004:0032",
       [](const SharedSetup& s) {
         ExpectSecretUntouched(s);
         EXPECT_EQ(ReadFileBytes(s.game + "/User.dat"), World);
         EXPECT_FALSE(FileExists(s.game + "/UserList.Txt"));
       }},
  };
  ASSERT_EQ(::getpwuid(NoAccount), nullptr) << "uid " << NoAccount << " must have no account here";
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedSetup setup;
    c.prepare(setup);
    const RunResult result = RunMaint(setup.game);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.status ? FatalLine(c.status, c.where) : "");
    c.check(setup);
  }
}

// Root in its own directory follows a link a directory at a time, holding
// that directory and the next one open: one descriptor more than the four
// a run needs otherwise.
TEST(RootRun, FollowingALinkTakesOneDescriptorMore) {
  REQUIRE_ROOT("it makes files owned by other accounts");
  REQUIRE_TOOL("prlimit");
  for (const int free : {4, 5}) {
    SCOPED_TRACE(std::to_string(free) + " descriptors");
    ScratchDir dir;
    ::chmod(dir.path.c_str(), 0755);
    ASSERT_EQ(::mkdir((dir / "kept").c_str(), 0755), 0);
    WriteFileBytes(dir / "kept/User.dat", World);
    ASSERT_EQ(::symlink("kept/User.dat", (dir / "User.dat").c_str()), 0);
    const RunResult result = RunMaintWith(
        dir.path, {"prlimit", "--nofile=64", "env", "LD_PRELOAD=" TAKE_DESCRIPTORS_PATH,
                   "ASAN_OPTIONS=verify_asan_link_order=0", "CINDERLATTICE_FREE_FDS=" + std::to_string(free)});
    EXPECT_EQ(result.status, free == 5 ? 0 : 103);
    EXPECT_TRUE(ReadFileBytes(dir / "kept/User.dat") == (free == 5 ? Reference().game : World));
  }
}

// The switch to the owner is checked after it is made: a switch that the
// system only half made, or reports otherwise, stops the run.
TEST(RootRun, SwitchToTheOwnerIsCheckedAfterwards) {
  REQUIRE_ROOT("it makes files owned by other accounts");
  REQUIRE_TOOL("strace");
  const struct {
    const char* name;
    const char* inject;
  } cases[] = {
      {"the groups cannot be set", "setgroups:error=EPERM"},
      {"the group cannot be set", "setgid:error=EPERM"},
      {"the user ids are not all the owner's", "getresuid:retval=0"},
      {"the group ids are not all the owner's", "getresgid:retval=0"},
      {"other groups than the owner's are held", "getgroups:retval=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedSetup s;
    WriteFileBytes(s.game + "/User.dat", World);
    s.Give(s.game + "/User.dat");
    s.Give(s.game);
    const std::string call = std::string(c.inject).substr(0, std::string(c.inject).find(':'));
    const RunResult result =
        RunMaintWith(s.game, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
                              "trace=" + call, "-e", std::string("inject=") + c.inject});
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, FatalLine(5, "0004:0033"));
    ExpectNothingTouched(s);
  }
}

// ---- What stands in a game file's place ----

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }
void LinkTo(const std::string& path, const char* target) { ASSERT_EQ(::symlink(target, path.c_str()), 0); }

TEST(NotAGameFile, NoOpenBlocksAndNothingButAFileIsTaken) {
  const char* const Kept = "old scores\r\n";
  const struct {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> make;
    int status;
    const char* where;
    const char* scoresBefore;  // nullptr: no score list before the run
    const char* scoresAfter;   // nullptr: not looked at
  } cases[] = {
      {"a FIFO as the score list", "SCORES.TXT", MakeFifo, 152, "0002:0020", Kept, nullptr},
      {"a FIFO as the user list", "UserList.Txt", MakeFifo, 152, "0003:0020", Kept, Kept},
      // The score list was made, but its provisional title was still buffered.
      {"a FIFO as the user list, no score list yet", "UserList.Txt", MakeFifo, 152, "0003:0020", nullptr, ""},
      {"a socket as the score list", "SCORES.TXT", MakeSocket, 152, "0002:0020", Kept, nullptr},
      {"a FIFO as the game file", "User.dat", MakeFifo, 103, "0001:0010", Kept, ""},
      {"a socket as the game file", "User.dat", MakeSocket, 103, "0001:0010", Kept, ""},
      {"a device as the game file", "User.dat", [](const std::string& p) { LinkTo(p, "/dev/zero"); }, 103, "0001:0010",
       Kept, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", World);
    if (c.scoresBefore) WriteFileBytes(dir / "SCORES.TXT", c.scoresBefore);
    ::unlink((dir / c.file).c_str());
    c.make(dir / c.file);
    // A run that blocks is ended by the timeout, with its status, 124.
    const RunResult result = RunMaintWith(dir.path, {"timeout", "20"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, FatalLine(c.status, c.where));
    if (std::string(c.file) != "User.dat") {
      EXPECT_EQ(ReadFileBytes(dir / "User.dat"), World);
    }
    if (c.scoresAfter) {
      EXPECT_EQ(FileAsFound(dir / "SCORES.TXT"), c.scoresAfter);
    }
  }
}

// A world whose user list outgrows every terminal's buffer: a write to a
// terminal that nobody reads would wait for good.
std::string ManyPlayers() {
  std::vector<EntityRecord> records;
  for (int i = 1; i <= 3000; ++i) records.push_back(HumanRecord("12-24-1998", "Caller", "011.002.003.004", i, i));
  return GameFile(records);
}

// A pty of its own: the master held here and never read.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::ptsname(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  // What reached the terminal, without waiting.
  std::string Received() const {
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    return got;
  }
};

// Only the memory devices null, zero and full, by their device numbers, may
// stand for a bulletin; any other device, a terminal above all, ends the run
// like a FIFO before a byte is written to it.
TEST(NotAGameFile, NoDeviceButNullZeroAndFullTakesABulletin) {
  const struct {
    const char* device;
    int status;
    const char* where;
  } cases[] = {
      {"/dev/null", 0, ""},
      {"/dev/zero", 0, ""},
      {"/dev/urandom", 152, "0003:0020"},  // a memory device's major number, another minor
      {"/dev/random", 152, "0003:0020"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", World);
    LinkTo(dir / "UserList.Txt", c.device);
    const RunResult result = RunMaintWith(dir.path, {"timeout", "60"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.status ? FatalLine(c.status, c.where) : "");
    EXPECT_EQ(ReadFileBytes(dir / "User.dat"), c.status ? World : Reference().game);
  }
}

TEST(NotAGameFile, APtyNobodyReadsEndsTheRunAtOnce) {
  const std::string world = ManyPlayers();
  struct Case {
    const char* name;
    std::vector<std::string> prefix;
    bool theAccounts;  // directory and pty belong to the account
  };
  std::vector<Case> cases;
  if (::geteuid() == 0) {
    REQUIRE_TOOL("setpriv");
    cases.push_back({"run by the account", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, true});
    cases.push_back({"started as root in the account's directory", {}, true});
    cases.push_back({"started as root in its own directory", {}, false});
  } else {
    cases.push_back({"run by whoever runs the tests", {}, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    if (pty.slave.empty()) {
      if (std::getenv("CI")) FAIL() << "CI must be able to make a pty";
      GTEST_SKIP() << "no pty can be made here";
    }
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", world);
    for (const char* name : {"SCORES.TXT", "UserList.Txt"}) {
      SCOPED_TRACE(name);
      ::unlink((dir / "SCORES.TXT").c_str());
      ::unlink((dir / "UserList.Txt").c_str());
      LinkTo(dir / name, pty.slave.c_str());
      if (c.theAccounts) {
        for (const std::string& path : {dir.path, dir / "User.dat", pty.slave, dir / name})
          EXPECT_EQ(::lchown(path.c_str(), Other, Other), 0) << path;
      }
      std::vector<std::string> prefix = c.prefix;
      prefix.insert(prefix.begin(), {"timeout", "60"});  // only so that a fault cannot hang the tests
      const RunResult result = RunMaintWith(dir.path, prefix);
      EXPECT_EQ(result.status, 152);
      EXPECT_EQ(result.out, FatalLine(152, std::string(name) == "SCORES.TXT" ? "0002:0020" : "0003:0020"));
      EXPECT_EQ(pty.Received(), "");
      EXPECT_TRUE(ReadFileBytes(dir / "User.dat") == world);
    }
  }
}

// The Windows build under Wine, where a link to a Linux device is a device
// to the program: NUL (Wine's /dev/null) switches a bulletin off, a
// terminal ends the run as on Linux.
TEST(NotAGameFile, WindowsBuildTakesNulAloneAmongDevices) {
  REQUIRE_WINDOWS_BUILD(windows);
  Pty pty;
  if (pty.slave.empty()) {
    if (std::getenv("CI")) FAIL() << "CI must be able to make a pty";
    GTEST_SKIP() << "no pty can be made here";
  }
  const std::string wine = std::string(CINDERLATTICE_SOURCE_DIR) + "/tests/windows/wine-run";
  const std::string program = std::string(windows) + "/cinderlattice-maint.exe";
  // Wine's server started here, with its output elsewhere: started by a run,
  // it would hold that run's output open until it exits, seconds later.
  const std::string warm = "wineserver -p30 </dev/null >/dev/null 2>&1; '" + wine + "' '" + program +
                           "' --version </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(warm.c_str()), 0);
  const struct {
    std::string device;
    int status;
    const char* where;
  } cases[] = {{"/dev/null", 0, ""}, {pty.slave, 152, "0002:0020"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", World);
    LinkTo(dir / "SCORES.TXT", c.device.c_str());
    const RunResult result = RunIn(dir.path, {"timeout", "120", wine, program});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.status ? FatalLine(c.status, c.where) : "");
    // A run that ends at the score list has not come to the user list.
    EXPECT_EQ(FileAsFound(dir / "UserList.Txt"), c.status ? "<missing>" : Reference().user);
    EXPECT_EQ(pty.Received(), "");
  }
}

// Root at a terminal, in a directory where the account linked a bulletin to
// /dev/tty: the terminal is root's own, which the account cannot reach.
TEST(NotAGameFile, RootsOwnTerminalIsNoBulletin) {
  REQUIRE_TOOL("script");
  const bool root = ::geteuid() == 0;
  for (const bool theAccounts : {true, false}) {
    if (theAccounts && !root) continue;
    SCOPED_TRACE(theAccounts ? "the account's directory" : "a directory of the runner's own");
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", World);
    WriteFileBytes(dir / "UserList.Txt", "old\r\n");
    LinkTo(dir / "SCORES.TXT", "/dev/tty");
    if (theAccounts) {
      for (const std::string& path : {dir.path, dir / "User.dat", dir / "UserList.Txt", dir / "SCORES.TXT"})
        EXPECT_EQ(::lchown(path.c_str(), Other, Other), 0) << path;
    }
    // script runs the program with a new terminal as its controlling one and
    // passes on what reached it; -e passes on the program's status.
    const RunResult result = RunIn(dir.path, {"timeout", "60", "script", "-qec", "'" + MaintPath() + "'", "/dev/null"});
    EXPECT_EQ(result.status, 152);
    // The fatal line itself goes to standard output, the terminal; the
    // terminal turns its LF into CR LF.
    EXPECT_EQ(result.out, "Runtime error 152 at 0002:0020.\r\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "User.dat"), World);
    EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), "old\r\n");
  }
}

TEST(NotAGameFile, CompanionTurnsItAwayAtOnce) {
  for (const char* command : {"check", "scores", "dump"}) {
    ScratchDir dir;
    MakeFifo(dir / "User.dat");
    const RunResult result = RunIn(dir.path, {"timeout", "20", CompanionPath(), command});
    EXPECT_EQ(result.status, 2) << command;
    EXPECT_EQ(result.err, std::string("cinderlattice: ") + command + ": cannot read User.dat: not a regular file\n")
        << command;
  }
}

// ---- One run at a time ----

// The three files, or what stands in their place.
std::string Snapshot(const ScratchDir& dir) {
  std::string all;
  for (const char* name : {"User.dat", "SCORES.TXT", "UserList.Txt"})
    all += std::string(name) + (FileExists(dir / name) ? "=" + ReadFileBytes(dir / name) : " missing") + "\n";
  return all;
}

// Two real runs in one directory: the first held up at its first record,
// past the emptying of both bulletins, the second started meanwhile. The
// second ends at once and touches nothing; the first, killed there as a
// dropped login's SIGHUP would kill it, leaves what a rerun completes.
TEST(OneRun, ASecondRunEndsAtOnceAndTouchesNothing) {
  REQUIRE_TOOL("strace");
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", World);
  WriteFileBytes(dir / "SCORES.TXT", "old scores\r\n");
  WriteFileBytes(dir / "UserList.Txt", "old user list\r\n");
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
    const std::string game = dir / "User.dat";
    ::execlp("env", "env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-P", "User.dat",
             "-P", game.c_str(), "-e", "trace=pread64", "-e", "inject=pread64:delay_enter=60000000:when=1",
             MaintPath().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(first, first);
  // Waits, at most a minute, for the first run to have emptied both
  // bulletins (trying the lock here would itself hold off the first run).
  bool reached = false;
  for (int i = 0; i < 6000 && !reached; ++i) {
    reached = FileAsFound(dir / "SCORES.TXT").empty() && FileAsFound(dir / "UserList.Txt").empty();
    if (!reached) ::usleep(10000);
  }
  if (!reached) {
    ::kill(-first, SIGKILL);
    ::waitpid(first, nullptr, 0);
  }
  ASSERT_TRUE(reached) << "the first run never got to its first record";
  const std::string during = Snapshot(dir);

  const RunResult second = RunMaint(dir.path);
  EXPECT_EQ(second.status, 33);
  EXPECT_EQ(second.out, FatalLine(33, "0004:0034"));
  EXPECT_EQ(Snapshot(dir), during);
  int status = 0;
  EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first run ended before the second was done";

  ::kill(-first, SIGKILL);
  ::waitpid(first, &status, 0);
  // The killed program is strace's child, gone a moment after strace; its
  // lock with it.
  const int probe = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool free = false;
  for (int i = 0; i < 6000 && !(free = ::flock(probe, LOCK_EX | LOCK_NB) == 0); ++i) ::usleep(10000);
  ::close(probe);
  ASSERT_TRUE(free) << "the killed run still holds the directory";
  const RunResult rerun = RunMaint(dir.path);
  EXPECT_EQ(rerun.status, 0);
  EXPECT_TRUE(ReadFileBytes(dir / "User.dat") == Reference().game);
  EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), Reference().score);
  EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), Reference().user);
}

// The lock is the directory's, not a file's: the game's own files stay
// unlocked, and a file system that cannot lock runs as before.
TEST(OneRun, LockIsOnTheDirectoryAloneAndOptional) {
  REQUIRE_TOOL("strace");
  for (const char* name : {"User.dat", "SCORES.TXT", "UserList.Txt"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", World);
    WriteFileBytes(dir / "SCORES.TXT", "old");
    WriteFileBytes(dir / "UserList.Txt", "old");
    const int held = ::open((dir / name).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RunMaint(dir.path).status, 0);
    ::close(held);
  }
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", World);
  const RunResult result =
      RunMaintWith(dir.path, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
                              "trace=flock", "-e", "inject=flock:error=ENOLCK"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), Reference().score);

  // A directory that its account may enter and write but not read.
  ScratchDir blind;
  WriteFileBytes(blind / "User.dat", World);
  std::vector<std::string> prefix;
  if (::geteuid() == 0) {
    REQUIRE_TOOL("setpriv");
    for (const std::string& path : {blind.path, blind / "User.dat"}) ASSERT_EQ(::chown(path.c_str(), Other, Other), 0);
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  ::chmod(blind.path.c_str(), 0300);
  const RunResult unreadable = RunMaintWith(blind.path, prefix);
  ::chmod(blind.path.c_str(), 0700);
  EXPECT_EQ(unreadable.status, 0);
  EXPECT_EQ(ReadFileBytes(blind / "SCORES.TXT"), Reference().score);
}

// ---- Every failure reported ----

// A CPU time limit's soft signal ends the run with its line; a rerun then
// completes it. The signal comes in the middle of the record pass.
TEST(Reported, CpuLimitSignalEndsWithItsLine) {
  REQUIRE_TOOL("strace");
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", ManyPlayers());
  const RunResult result = RunMaintWith(
      dir.path, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-P", "User.dat", "-P",
                 dir / "User.dat", "-e", "trace=pread64", "-e", "inject=pread64:signal=SIGXCPU:when=1000"});
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.out, FatalLine(200, "0004:0036"));
  EXPECT_FALSE(ReadFileBytes(dir / "User.dat") == ManyPlayers());  // the pass had begun
  ScratchDir clean;
  WriteFileBytes(clean / "User.dat", ManyPlayers());
  ASSERT_EQ(RunMaint(clean.path).status, 0);
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  EXPECT_TRUE(ReadFileBytes(dir / "User.dat") == ReadFileBytes(clean / "User.dat"));
  EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), ReadFileBytes(clean / "SCORES.TXT"));
  EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), ReadFileBytes(clean / "UserList.Txt"));
}

TEST(Reported, FileSizeLimitEndsWithDiskFull) {
  REQUIRE_TOOL("prlimit");
  std::vector<EntityRecord> records(9, HumanRecord("d", "n", "i", 0, 0));
  const struct {
    const char* name;
    std::string world;
    const char* limit;
    const char* where;
  } cases[] = {
      // Record 4 would end at byte 1100.
      {"writing a record", GameFile(records), "--fsize=1000", "0001:0012"},
      // The game file stays within the limit; the score list does not.
      {"writing a bulletin", World, "--fsize=700", "0002:0026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", c.world);
    const RunResult result = RunMaintWith(dir.path, {"prlimit", c.limit});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, FatalLine(101, c.where));
  }
}

// Runs the program in `dir` with standard output closed (`closed`) or a
// pipe whose reading end is already closed; returns its exit status, or 128
// plus the signal that ended it.
int RunWithStandardOutput(const std::string& dir, bool closed) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (closed)
      ::close(STDOUT_FILENO);
    else
      ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(MaintPath().c_str(), MaintPath().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Reported, ExitStatusIsTheCodeWhateverStandardOutputIs) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "standard output closed" : "a pipe nobody reads");
    ScratchDir dir;  // no game file: the run ends with its fatal line
    WriteFileBytes(dir / "SCORES.TXT", "old scores\r\n");
    EXPECT_EQ(RunWithStandardOutput(dir.path, closed), 103);
    // The line went nowhere, and above all not into a bulletin.
    EXPECT_EQ(FileAsFound(dir / "SCORES.TXT"), "");
    EXPECT_EQ(FileAsFound(dir / "UserList.Txt"), "");

    WriteFileBytes(dir / "User.dat", World);
    EXPECT_EQ(RunWithStandardOutput(dir.path, closed), 0);
    EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), Reference().score);
  }
}

}  // namespace
