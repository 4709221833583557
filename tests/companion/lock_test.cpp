// The maintenance's lock on the game directory, held by the commands that
// read User.dat to publish it: they wait for a run to end and read the
// world it left, never one halfway through its rewrite. Held here by the
// test itself, as a run holds it: a flock on the directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root

EntityRecord Player(const char* name, int32_t score) {
  return HumanRecord("01-01-1999", name, "001.002.003.004", 1000, score);
}

// A world as a run finds it, and as it leaves it.
const std::string Before = GameFile({Player("Ann", 100), Player("Bob", 50)});
const std::string After = GameFile({Player("Ann", 100), Player("Bob", 250), Player("Cid", 75)});

// The lock on `dir`, as a run holds it, until it goes or is let go.
struct HeldLock {
  int fd = -1;
  explicit HeldLock(const std::string& dir) {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << dir;
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << dir;
  }
  void Release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~HeldLock() { Release(); }
};

// What each publishing command gives, and how it is seen afterwards.
struct Publisher {
  const char* name;
  std::vector<std::string> args;  // DIR comes after the command's name
  std::vector<std::string> seen;  // what shows what it read ({} for its output)
};

std::vector<Publisher> Publishers(const ScratchDir& dir) {
  return {
      {"record", {"record", dir.path, "--night", "2026-01-10"}, {"history", dir.path, "--json"}},
      {"scores text", {"scores", dir.path, "--format", "text"}, {}},
      {"scores html", {"scores", dir.path, "--format", "html", "--output", dir / "page.html"}, {}},
      {"scores ranked", {"scores", dir.path, "--format", "utf8", "--top", "2"}, {}},
  };
}

std::string Seen(const ScratchDir& dir, const Publisher& p, const RunResult& run) {
  if (!p.seen.empty()) return Companion(dir.path, p.seen).out;
  if (p.name == std::string("scores html")) return ReadFileBytes(dir / "page.html");
  return run.out;
}

// The companion started in `dir` and left running, its output into `out`
// and its errors into `err`.
pid_t StartCompanion(const std::string& dir, const std::vector<std::string>& args, const std::string& out,
                     const std::string& err) {
  std::vector<std::string> argv = {CompanionPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> words;
  for (std::string& word : argv) words.push_back(&word[0]);
  words.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int files[] = {::open("/dev/null", O_RDONLY), ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                         ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
    for (int fd = 0; fd < 3; ++fd) ::dup2(files[fd], fd);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(words[0], words.data());
    ::_exit(127);
  }
  return pid;
}

// Whether `pid` is in the wait for the lock on `dir`: the directory open,
// and asleep between two tries.
bool WaitsOnLock(pid_t pid, const std::string& dir) {
  struct stat wanted;
  if (::stat(dir.c_str(), &wanted) != 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  bool open = false;
  std::error_code gone;
  for (std::filesystem::directory_iterator it(proc + "/fd", gone), end; !gone && !open && it != end;
       it.increment(gone)) {
    struct stat info;
    open = ::stat(it->path().c_str(), &info) == 0 && info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino;
  }
  const std::string stat = ReadFileBytes(proc + "/stat");
  const size_t state = stat.rfind(") ");
  return open && state != std::string::npos && stat.compare(state + 2, 1, "S") == 0;
}

// How `pid` ended, as RunResult's status, once it has; -1 if it has not
// within `seconds`, and then it is killed.
int EndedWithin(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Started while a run holds the lock, each command waits for it to end and
// publishes the world the run left: the same as when started afterwards.
// The run lets go only once the command is seen waiting, and the command
// must not end before.
TEST(WorldLock, PublishersWaitForTheRunAndReadTheWorldItLeft) {
  // The page made a second later must say the same time.
  const FixedMadeAt made(1767225600);
  ScratchDir reference;
  WriteFileBytes(reference / "User.dat", After);
  for (const Publisher& p : Publishers(reference)) {
    const RunResult alone = Companion(reference.path, p.args);
    ASSERT_EQ(alone.status, 0) << p.name << ": " << alone.err;
    const std::string expected = Seen(reference, p, alone);

    ScratchDir dir, output;
    WriteFileBytes(dir / "User.dat", Before);
    HeldLock run(dir.path);
    std::vector<std::string> args = p.args;
    for (std::string& arg : args)
      if (arg.compare(0, reference.path.size(), reference.path) == 0)
        arg = dir.path + arg.substr(reference.path.size());
    const pid_t waiter = StartCompanion(dir.path, args, output / "out", output / "err");
    ASSERT_GT(waiter, 0) << p.name;
    // A minute at most to be seen waiting; ending first is not waiting.
    bool waiting = false, ended = false;
    for (int i = 0; i < 6000 && !waiting && !ended; ++i) {
      ended = ::waitpid(waiter, nullptr, WNOHANG) == waiter;
      waiting = !ended && WaitsOnLock(waiter, dir.path);
      if (!waiting && !ended) ::usleep(10000);
    }
    if (!waiting) {
      if (!ended) EndedWithin(waiter, 0);
      ADD_FAILURE() << p.name
                    << (ended ? ": ended while the run held the lock: " + ReadFileBytes(output / "err")
                              : ": not seen waiting on the lock within a minute");
      continue;
    }
    // The "run" rewrites the world in place, then lets the lock go.
    WriteFileBytes(dir / "User.dat", After);
    EXPECT_EQ(::waitpid(waiter, nullptr, WNOHANG), 0) << p.name << ": ended before the run let go";
    run.Release();
    RunResult waited;
    waited.status = EndedWithin(waiter, 60);
    waited.out = ReadFileBytes(output / "out");
    waited.err = ReadFileBytes(output / "err");
    EXPECT_EQ(waited.status, 0) << p.name << ": " << waited.err;
    EXPECT_EQ(waited.err, "") << p.name;
    Publisher here = p;
    for (std::string& arg : here.seen)
      if (arg == reference.path) arg = dir.path;
    EXPECT_EQ(Seen(dir, here, waited), expected) << p.name;
  }
}

// A run that does not end within the wait: one line, status 2, nothing
// recorded or written. What does not publish (dump, check, a page from the
// history alone) reads on without the lock.
TEST(WorldLock, RunThatDoesNotEndInTheWaitStopsThePublishersAlone) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", Before);
  ASSERT_EQ(Companion(dir.path, {"record", dir.path, "--night", "2026-01-09", "--history", dir / "old.sqlite"}).status,
            0);
  const std::string held = dir.path + " is held by a maintenance run that has not ended in ";
  HeldLock run(dir.path);
  const struct {
    std::vector<std::string> args;
    std::string err;  // "" for success
  } cases[] = {
      {{"record", dir.path, "--night", "2026-01-10", "--wait", "1"}, "record: " + held + "1 s; nothing was read"},
      {{"record", dir.path, "--night", "2026-01-10", "--wait", "0"}, "record: " + held + "0 s; nothing was read"},
      {{"scores", dir.path, "--format", "html", "--output", dir / "page.html", "--wait", "1"},
       "scores: " + held + "1 s; nothing was read"},
      {{"scores", dir.path, "--format", "text", "--wait", "0"}, "scores: " + held + "0 s; nothing was read"},
      {{"dump", dir.path}, ""},
      {{"scores", "--format", "html", "--history", dir / "old.sqlite"}, ""},
  };
  for (const auto& c : cases) {
    const RunResult result = Companion(dir.path, c.args);
    if (c.err.empty()) {
      EXPECT_EQ(result.status, 0) << c.args[0] << ": " << result.err;
      EXPECT_NE(result.out, "") << c.args[0];
      continue;
    }
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, "cinderlattice: " + c.err + "\n");
    EXPECT_EQ(result.out, "") << c.err;
  }
  EXPECT_FALSE(FileExists(dir / "history.sqlite"));
  EXPECT_FALSE(FileExists(dir / "page.html"));
}

// Where the lock cannot be taken, as where a run could not take it either,
// the command goes on unlocked and never blocks: a directory the account
// may enter but not read, and a FIFO in the directory's place.
TEST(WorldLock, DirectoryThatCannotBeLockedIsReadUnlocked) {
  ScratchDir dir;
  const std::string world = dir / "world";
  ASSERT_EQ(::mkdir(world.c_str(), 0700), 0);
  WriteFileBytes(world + "/User.dat", After);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::vector<std::string> unprivileged;
  if (::geteuid() == 0) {
    REQUIRE_TOOL("setpriv");
    ASSERT_EQ(::chmod(dir.path.c_str(), 0711), 0);
    ASSERT_EQ(::chown(world.c_str(), Other, Other), 0);
    ASSERT_EQ(::chown((world + "/User.dat").c_str(), Other, Other), 0);
    unprivileged = {"setpriv", "--reuid=" + std::to_string(Other), "--regid=" + std::to_string(Other),
                    "--clear-groups"};
  }
  HeldLock run(world);
  ASSERT_EQ(::chmod(world.c_str(), 0300), 0);  // enter and write, not read
  const RunResult recorded = Companion(world, {"record", world, "--night", "2026-01-10"}, unprivileged);
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_EQ(::chmod(world.c_str(), 0700), 0);
  run.Release();
  EXPECT_NE(Companion(dir.path, {"history", world, "--json"}).out.find("\"name\":\"Cid\""), std::string::npos);

  const RunResult fifo = Companion(dir.path, {"scores", dir / "fifo", "--format", "text"});
  EXPECT_EQ(fifo.status, 2);
  EXPECT_EQ(fifo.err, "cinderlattice: scores: cannot read " + dir / "fifo" + "/User.dat: Not a directory\n");
}

}  // namespace
