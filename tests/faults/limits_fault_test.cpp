// The companion under the system's limits on a process: a file-size limit,
// an address-space limit and the CPU time limit. Each ends the command with
// its one line and status 2, never by a signal or an abort, and leaves no
// file that was not there before (a temporary one, or half a file under
// the final name); as root, and as the game's own account in a directory
// it owns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root: the game's own, here

// Whom a run is made as, in a directory of its own.
struct Account {
  const char* name;
  std::vector<std::string> prefix;  // the words that make a run this account's
  uid_t owner;
};

// Root, and the game's account beside it; another account runs as itself.
std::vector<Account> Accounts() {
  if (::geteuid() != 0) return {{"this account", {}, ::geteuid()}};
  return {{"root", {}, 0},
          {"the game's account", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, Other}};
}

// A fresh directory that `account` owns.
struct AccountDir {
  ScratchDir dir;
  const Account& account;
  explicit AccountDir(const Account& who) : account(who) { Give(dir.path); }
  std::string operator/(const std::string& name) const { return dir / name; }
  void Give(const std::string& path) const { EXPECT_EQ(::lchown(path.c_str(), account.owner, account.owner), 0); }
  void Place(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(dir / name, bytes);
    Give(dir / name);
  }
  void MakeDir(const std::string& name) const {
    ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
    Give(dir / name);
  }
  // The companion as the account, after `limit` (prlimit's words) if given.
  RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& limit = {}) const {
    std::vector<std::string> argv = account.prefix;
    argv.insert(argv.end(), limit.begin(), limit.end());
    argv.push_back(CompanionPath());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunIn(dir.path, argv);
  }
};

// As root, the game's account is taken with setpriv.
#define REQUIRE_ACCOUNTS()                         \
  do {                                             \
    if (::geteuid() == 0) REQUIRE_TOOL("setpriv"); \
  } while (0)

// The bytes of a world that `sample` makes.
std::string SampleWorld(int records, int humans, int seed) {
  ScratchDir dir;
  const RunResult made = Companion(dir.path, {"sample", dir.path, "--records", std::to_string(records), "--humans",
                                              std::to_string(humans), "--seed", std::to_string(seed)});
  EXPECT_EQ(made.status, 0) << made.err;
  return ReadFileBytes(dir / "User.dat");
}

// Worlds and a history that every account may read, each made when first
// asked for: 100,000 players; 100,000 entities of an unnamed kind, each a
// finding of `check`; and a history of 2,000 nights with 100 players each,
// none of whom comes back, so that every reader holds more the longer it
// is. Each is a directory (the history a file) for commands to name.
struct Shared {
  ScratchDir dir;
  Shared() { ::chmod(dir.path.c_str(), 0755); }

  // The directory `name` with a game file that `make` gives, made once.
  std::string World(const std::string& name, std::string (*make)()) {
    const std::string world = dir / name;
    if (FileExists(world)) return world;
    ::mkdir(world.c_str(), 0755);
    WriteFileBytes(world + "/User.dat", make());
    return world;
  }
  std::string Players() {
    return World("players", [] { return SampleWorld(111112, 90, 3); });
  }
  std::string Unnamed() {
    return World("unnamed", [] {
      std::string bytes = RecordBytes(FilledRecord(KindHuman, 0));
      const std::string entity = RecordBytes(FilledRecord(7, 0));
      for (int i = 0; i < 100000; ++i) bytes += entity;
      return bytes;
    });
  }
  // Made with the sqlite3 tool from one night that `record` wrote, as the
  // stored form before each night's ranks were kept, which recording that
  // night again brings up to date.
  std::string LongHistory() {
    const std::string history = dir / "long.sqlite";
    if (FileExists(history)) return history;
    const std::string small = World("small", [] { return SampleWorld(20, 50, 1); });
    EXPECT_EQ(Companion(dir.path, {"record", small, "--history", history, "--night", "1999-12-31"}).status, 0);
    const std::string nights =
        std::string(ClosedRunsSql) +
        "DROP TABLE ranks; PRAGMA user_version = 2; "
        "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 1999), "
        "p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < 99) "
        "INSERT INTO runs SELECT date('2000-01-01', '+' || k || ' days'), 1000 + k * 100 + i, "
        "CAST('P' || (k * 100 + i) AS BLOB), date('2000-01-01', '+' || k || ' days'), CAST('1.2.3.4' AS BLOB), "
        "i * 10, (k * 7 + i * 13) % 1000 FROM n, p; "
        "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 1999) "
        "INSERT INTO nights SELECT date('2000-01-01', '+' || k || ' days'), 100, 5, 1, 1, 1, 1, 1 FROM n;";
    const RunResult made = RunIn(dir.path, {"sqlite3", history, nights});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(Companion(dir.path, {"record", small, "--history", history, "--night", "1999-12-31"}).status, 0);
    ::chmod(history.c_str(), 0644);
    // A history as record would keep it: `check` finds nothing in it.
    const RunResult checked = Companion(dir.path, {"check", small, "--history", history});
    EXPECT_EQ(checked.out + checked.err, "");
    return history;
  }
};

Shared& Fixture() {
  static Shared shared;
  return shared;
}

// ---- A file-size limit ----

// Past the limit a write fails as any write may, and is reported as that
// write's failure; the file being written is removed, the file it was to
// replace is left as it was, and nothing new takes the final name.
TEST(Limits, FileSizeLimitFailsTheWriteAndLeavesNoPartOfTheFile) {
  REQUIRE_TOOL("prlimit");
  REQUIRE_ACCOUNTS();
  const std::string world = SampleWorld(5000, 90, 1), small = SampleWorld(20, 50, 2);
  const std::vector<std::string> limit = {"prlimit", "--fsize=100000"};
  enum Setup { WorldHere, WorldInNew, EmptyNew, HistoryHere };
  const struct {
    const char* name;
    Setup setup;
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {"scores --output",
       WorldHere,
       {"scores", "--format", "html", "--output", "page.html"},
       "cinderlattice: scores: cannot write page.html: File too large\n"},
      {"sample",
       EmptyNew,
       {"sample", "new", "--records", "5000"},
       "cinderlattice: sample: cannot write new/User.dat: File too large\n"},
      {"sample --force",
       WorldInNew,
       {"sample", "new", "--records", "5000", "--force"},
       "cinderlattice: sample: cannot write new/User.dat: File too large\n"},
      {"record",
       HistoryHere,
       {"record", "--night", "2026-01-02"},
       "cinderlattice: record: history.sqlite: File too large\n"},
  };
  for (const Account& account : Accounts()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", as " + account.name);
      AccountDir dir(account);
      if (c.setup == WorldHere || c.setup == HistoryHere) dir.Place("User.dat", world);
      if (c.setup == WorldInNew || c.setup == EmptyNew) dir.MakeDir("new");
      if (c.setup == WorldInNew) dir.Place("new/User.dat", small);
      if (c.setup == HistoryHere) {
        dir.MakeDir("small");
        dir.Place("small/User.dat", small);
        ASSERT_EQ(dir.Run({"record", "small", "--history", "history.sqlite", "--night", "2026-01-01"}).status, 0);
      }
      const std::set<std::string> before = NamesIn(dir.dir.path);
      const std::string history = ReadFileBytes(dir / "history.sqlite");

      const RunResult limited = dir.Run(c.args, limit);
      EXPECT_EQ(limited.status, 2);
      EXPECT_EQ(limited.err, c.line);
      EXPECT_EQ(limited.out, "");
      EXPECT_EQ(NamesIn(dir.dir.path), before);
      EXPECT_TRUE(ReadFileBytes(dir / "new/User.dat") == (c.setup == WorldInNew ? small : ""));
      EXPECT_TRUE(ReadFileBytes(dir / "history.sqlite") == history);
      // Without the limit the same command succeeds.
      EXPECT_EQ(dir.Run(c.args).status, 0);
    }
  }
}

// ---- An address-space limit ----

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif

#ifdef SANITIZED_BUILD
#define SKIP_WHERE_SANITIZED() \
  GTEST_SKIP()                 \
      << "AddressSanitizer maps terabytes of shadow memory at start: under an address-space limit it cannot run"
#else
#define SKIP_WHERE_SANITIZED() \
  do {                         \
  } while (0)
#endif

// The companion's status and standard error under an address-space limit
// of `bytes`, for a small job.
RunResult SmallJobWithin(const std::string& dir, int64_t bytes) {
  return Companion(dir, {"scores", "--format", "text"}, {"prlimit", "--as=" + std::to_string(bytes)});
}

// The least limit, to a page, at which `works` holds (it holds above it too).
int64_t LeastLimit(bool (*works)(const RunResult&), const std::string& dir) {
  int64_t low = 1 << 20, high = 1 << 30;  // 1 MiB cannot load anything; 1 GiB runs anything small
  while (high - low > 4096) {
    const int64_t middle = (low + high) / 2 / 4096 * 4096;
    (works(SmallJobWithin(dir, middle)) ? high : low) = middle;
  }
  return high;
}

// From the least limit at which the system's loader can start the program
// up to the least at which a small job runs, the job ends with the line;
// nowhere with an abort (before main, a table made at start-up; after it,
// an exception with no room to be thrown).
TEST(Limits, AddressSpaceLimitJustAboveTheLoadersEndsWithTheLine) {
  SKIP_WHERE_SANITIZED();
  REQUIRE_TOOL("prlimit");
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", OnePlayerWorld());
  const int64_t loads = LeastLimit([](const RunResult& r) { return r.status != 127; }, dir.path);
  const int64_t runs = LeastLimit([](const RunResult& r) { return r.status == 0; }, dir.path);
  ASSERT_LT(loads, runs);
  for (int64_t bytes = loads; bytes < runs; bytes += 4096) {
    const RunResult result = SmallJobWithin(dir.path, bytes);
    EXPECT_EQ(result.status, 2) << bytes << ": " << result.err;
    EXPECT_TRUE(result.err == "cinderlattice: out of memory\n" ||
                result.err == "cinderlattice: scores: out of memory\n")
        << bytes << ": " << result.err;
  }
}

// What a big world or a long history needs, past a limit 2 MiB above what
// a small job needs, ends the command with its line; a page that was being
// written is removed. Without the limit each works.
TEST(Limits, AddressSpaceLimitEndsBigJobsWithOutOfMemory) {
  SKIP_WHERE_SANITIZED();
  REQUIRE_TOOL("prlimit");
  REQUIRE_TOOL("sqlite3");
  REQUIRE_ACCOUNTS();
  Shared& shared = Fixture();
  const std::string players = shared.Players(), history = shared.LongHistory();
  ScratchDir small;
  WriteFileBytes(small / "User.dat", OnePlayerWorld());
  const int64_t runs = LeastLimit([](const RunResult& r) { return r.status == 0; }, small.path);
  const std::vector<std::string> limit = {"prlimit", "--as=" + std::to_string(runs + (2 << 20))};
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {"the page of a big world", {"scores", players, "--format", "html"}, "cinderlattice: scores: out of memory\n"},
      {"the page of a big world into a file",
       {"scores", players, "--format", "html", "--output", "page.html"},
       "cinderlattice: scores: out of memory\n"},
      {"the best five of a big world for a caller's screen",
       {"scores", players, "--format", "ansi", "--top", "5"},
       "cinderlattice: scores: out of memory\n"},
      {"a long history", {"history", "--history", history}, "cinderlattice: history: out of memory\n"},
      {"the page of a long history",
       {"scores", "--history", history, "--format", "html"},
       "cinderlattice: scores: out of memory\n"},
  };
  for (const Account& account : Accounts()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", as " + account.name);
      AccountDir dir(account);
      const RunResult limited = dir.Run(c.args, limit);
      EXPECT_EQ(limited.status, 2);
      EXPECT_EQ(limited.err, c.line);
      EXPECT_EQ(NamesIn(dir.dir.path), std::set<std::string>{});
      const RunResult unlimited = dir.Run(c.args);
      EXPECT_EQ(unlimited.status, 0) << unlimited.err;
      EXPECT_EQ(unlimited.err, "");
    }
  }
}

// ---- The CPU time limit ----

// Runs `argv` in `dir` until its output has begun, then sets its limit
// with prlimit's `limit`, run after `as` (the same account: root may lack
// the capability to limit another's process), and lets it go on. Its
// output goes into a pipe that is read only once the limit is set, so the
// command is in the middle of its work, not past it, when the limit comes.
RunResult RunThenLimit(const std::string& dir, const std::vector<std::string>& argv, std::vector<std::string> as,
                       const std::string& limit) {
  RunResult result;
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  char buffer[4096];
  ssize_t n = ::read(out[0], buffer, sizeof buffer);
  if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
  for (const std::string& word : {std::string("prlimit"), std::string("--pid"), std::to_string(pid), limit})
    as.push_back(word);
  const RunResult limited = RunIn("/", as);
  EXPECT_EQ(limited.status, 0) << limited.err;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The soft limit set to the time already used, the hard one far off: the
// limit's first signal comes at once, in the middle of the work, and the
// command ends with its line.
TEST(Limits, CpuTimeLimitEndsTheCommandWithItsLine) {
  REQUIRE_TOOL("prlimit");
  REQUIRE_TOOL("sqlite3");
  REQUIRE_ACCOUNTS();
  Shared& shared = Fixture();
  const std::string players = shared.Players(), unnamed = shared.Unnamed(), history = shared.LongHistory();
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {"history", {"history", "--history", history}, "cinderlattice: history: the CPU time limit was reached\n"},
      {"scores", {"scores", players, "--format", "utf8"}, "cinderlattice: scores: the CPU time limit was reached\n"},
      {"check", {"check", unnamed}, "cinderlattice: check: the CPU time limit was reached\n"},
  };
  for (const Account& account : Accounts()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", as " + account.name);
      AccountDir dir(account);
      const RunResult whole = dir.Run(c.args);
      ASSERT_NE(whole.out.size(), 0u) << whole.err;
      std::vector<std::string> argv = account.prefix;
      argv.push_back(CompanionPath());
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const RunResult limited = RunThenLimit(dir.dir.path, argv, account.prefix, "--cpu=0:60");
      EXPECT_EQ(limited.status, 2);
      EXPECT_EQ(limited.err, c.line);
      EXPECT_GT(limited.out.size(), 0u);
      EXPECT_LT(limited.out.size(), whole.out.size());  // it ended part-way
      EXPECT_EQ(NamesIn(dir.dir.path), std::set<std::string>{});
    }
  }
}

// The limit's signal in the middle of a file being written (at its third
// write; strace sends it, as the kernel would): the file being written is
// removed, and the file it was to replace stays as it was.
TEST(Limits, CpuTimeLimitRemovesTheFileBeingWritten) {
  REQUIRE_TOOL("strace");
  REQUIRE_ACCOUNTS();
  const std::string players = Fixture().Players(), small = SampleWorld(20, 50, 2);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool world;  // a world in new/ before
    const char* line;
  } cases[] = {
      {"scores --output",
       {"scores", players, "--format", "utf8", "--output", "list.txt"},
       false,
       "cinderlattice: scores: the CPU time limit was reached\n"},
      {"sample",
       {"sample", "new", "--records", "20000"},
       false,
       "cinderlattice: sample: the CPU time limit was reached\n"},
      {"sample --force",
       {"sample", "new", "--records", "20000", "--force"},
       true,
       "cinderlattice: sample: the CPU time limit was reached\n"},
  };
  const std::vector<std::string> signal = {
      "env", "ASAN_OPTIONS=detect_leaks=0",       "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
      "-e",  "inject=write:signal=SIGXCPU:when=3"};
  for (const Account& account : Accounts()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", as " + account.name);
      AccountDir dir(account);
      dir.MakeDir("new");
      if (c.world) dir.Place("new/User.dat", small);
      const std::set<std::string> before = NamesIn(dir.dir.path);
      std::vector<std::string> argv = signal;
      argv.insert(argv.end(), account.prefix.begin(), account.prefix.end());
      argv.push_back(CompanionPath());
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const RunResult limited = RunIn(dir.dir.path, argv);
      EXPECT_EQ(limited.status, 2);
      EXPECT_EQ(limited.err, c.line);
      EXPECT_EQ(NamesIn(dir.dir.path), before);
      EXPECT_TRUE(ReadFileBytes(dir / "new/User.dat") == (c.world ? small : ""));
    }
  }
}

// ---- A file system's limits ----

// A new world is moved to its name only if the name is free at that moment:
// where the file system cannot rename without replacing (NFS; renameat2
// fails with EINVAL), by a link instead. The world arrives whole, and a
// name found taken at the move, either way, is refused as when it was
// there from the start; no temporary file stays.
TEST(Limits, NewWorldTakesOnlyAFreeName) {
  REQUIRE_TOOL("strace");
  const std::string world = SampleWorld(300, 10, 1);
  const std::string taken = "cinderlattice: sample: new/User.dat exists; use --force to replace it\n";
  const struct {
    const char* name;
    std::vector<std::string> inject;
    int status;
    const char* err;
  } cases[] = {
      {"renamed", {}, 0, ""},
      {"linked", {"-e", "inject=renameat2:error=EINVAL"}, 0, ""},
      {"taken at the rename", {"-e", "inject=renameat2:error=EEXIST"}, 2, taken.c_str()},
      {"taken at the link",
       {"-e", "inject=renameat2:error=EINVAL", "-e", "inject=link:error=EEXIST"},
       2,
       taken.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ::mkdir((dir / "new").c_str(), 0755);
    std::vector<std::string> argv = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null"};
    argv.insert(argv.end(), c.inject.begin(), c.inject.end());
    for (const std::string& word :
         {CompanionPath(), std::string("sample"), std::string("new"), std::string("--records"), std::string("300")})
      argv.push_back(word);
    const RunResult made = RunIn(dir.path, argv);
    EXPECT_EQ(made.status, c.status);
    EXPECT_EQ(made.err, c.err);
    const std::set<std::string> placed = {"new", "new/User.dat"}, refused = {"new"};
    EXPECT_EQ(NamesIn(dir.path), c.status == 0 ? placed : refused);
    EXPECT_TRUE(ReadFileBytes(dir / "new/User.dat") == (c.status == 0 ? world : ""));
  }
}

// ---- The calendar's limits ----

// A world last changed at a time with no local date (tmpfs keeps any
// time) is refused by the pages that name their night by that date, never
// shown as the night of some other date; the calendar's last second still
// is a night.
TEST(Limits, WorldChangedBeyondTheCalendarIsRefused) {
  REQUIRE_TOOL("unshare");
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", OnePlayerWorld());
  ::mkdir((dir / "t").c_str(), 0755);
  const struct {
    const char* name;
    const char* seconds;
    const char* zone;
    const char* night;  // nullptr: refused
  } cases[] = {
      {"beyond the years the system counts", "67768036191676800", "UTC0", nullptr},
      {"the calendar's last second, in UTC", "253402300799", "UTC0", "9999-12-31"},
      {"the same second an hour east, in the year 10000", "253402300799", "UTC-1", nullptr},
  };
  for (const auto& c : cases) {
    const std::string script = std::string("mount -t tmpfs -o mode=0755 none t || exit 9\n") +
                               "cp User.dat t/ && touch -d @" + c.seconds + " t/User.dat || exit 8\n" + "TZ=" + c.zone +
                               " \"$0\" scores t --format html >html 2>html.err; echo $? >html.status\n" +
                               "TZ=" + c.zone +
                               " \"$0\" scores t --format ansi --top 3 >ansi 2>ansi.err; echo $? >ansi.status\n";
    const RunResult run =
        RunIn(dir.path, {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, CompanionPath()});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    for (const std::string format : {"html", "ansi"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + format);
      if (c.night) {
        EXPECT_EQ(ReadFileBytes(dir / (format + ".status")), "0\n");
        EXPECT_NE(ReadFileBytes(dir / format).find(std::string("Standings of ") + c.night), std::string::npos);
        continue;
      }
      EXPECT_EQ(ReadFileBytes(dir / (format + ".status")), "2\n");
      EXPECT_EQ(ReadFileBytes(dir / format), "");
      EXPECT_EQ(ReadFileBytes(dir / (format + ".err")),
                std::string("cinderlattice: scores: t/User.dat: its last change (") + c.seconds +
                    " s since 1970) has no local date to name the night by\n");
    }
  }
}

}  // namespace
