// The program where others can write the game directory, and under the
// conditions that could otherwise hang it or kill it silently: planted
// links run as root, FIFOs, sockets and devices in the game files' places,
// a file-size limit, a standard output that is closed or a pipe nobody
// reads. Each made real and run against the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root: the game's own, here

struct Owned {
  uid_t uid;
  gid_t gid;
};
Owned OwnerOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return {static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
  return {info.st_uid, info.st_gid};
}

#define REQUIRE_ROOT()                                                           \
  do {                                                                           \
    if (::geteuid() != 0) {                                                      \
      if (std::getenv("CI")) FAIL() << "CI runs as root and must run this test"; \
      GTEST_SKIP() << "needs root: it makes files owned by other accounts";      \
    }                                                                            \
  } while (0)

const std::string World = GameFile({HumanRecord("07-04-1999", "Neo", "003.012.004.015", 5, 6), FilledRecord(2, 1)});

// The three files after an ordinary run over World.
struct Done {
  std::string game, score, user;
  Done() {
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", World);
    EXPECT_EQ(RunMaint(dir.path).status, 0);
    game = ReadFileBytes(dir / "User.dat");
    score = ReadFileBytes(dir / "SCORES.TXT");
    user = ReadFileBytes(dir / "UserList.Txt");
  }
};
const Done& Reference() {
  static const Done done;
  return done;
}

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
  void Link(const std::string& name, const std::string& target) const {
    const std::string path = game + "/" + name;
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    Give(path);  // planted by that account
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

TEST(RootRun, NeverReachesWhatTheDirectorysAccountCouldNot) {
  REQUIRE_ROOT();
  REQUIRE_TOOL("setpriv");
  const auto game_of_other = [](const SharedSetup& s) {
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
         game_of_other(s);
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
         game_of_other(s);
         s.Link("UserList.Txt", s.secret);
       },
       5, "0003:0020",
       [](const SharedSetup& s) {
         ExpectSecretUntouched(s);
         EXPECT_EQ(ReadFileBytes(s.game + "/User.dat"), World);
       }},
      {"the account's own links: a file of its own elsewhere and /dev/null",
       [&](const SharedSetup& s) {
         game_of_other(s);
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
      {"a directory of the account's own: what the run makes is the account's", game_of_other, 0, "",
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

// ---- What stands in a game file's place ----

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }
void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the name stays
}
void LinkTo(const std::string& path, const char* target) { ASSERT_EQ(::symlink(target, path.c_str()), 0); }

TEST(NotAGameFile, NoOpenBlocksAndNothingButAFileIsTaken) {
  const char* const Kept = "old scores\r\n";
  const struct {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> make;
    int status;
    const char* where;
    const char* scores_before;  // nullptr: no score list before the run
    const char* scores_after;   // nullptr: not looked at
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
    if (c.scores_before) WriteFileBytes(dir / "SCORES.TXT", c.scores_before);
    ::unlink((dir / c.file).c_str());
    c.make(dir / c.file);
    // A run that blocks is ended by the timeout, with its status, 124.
    const RunResult result = RunMaintWith(dir.path, {"timeout", "20"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, FatalLine(c.status, c.where));
    if (std::string(c.file) != "User.dat") {
      EXPECT_EQ(ReadFileBytes(dir / "User.dat"), World);
    }
    if (c.scores_after) {
      EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), c.scores_after);
    }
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

// ---- Every failure reported ----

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
    EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), "");
    EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), "");

    WriteFileBytes(dir / "User.dat", World);
    EXPECT_EQ(RunWithStandardOutput(dir.path, closed), 0);
    EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), Reference().score);
  }
}

}  // namespace
