// What the companion writes and where: never a world's own files, never
// anything but a regular file or a link, the old file's mode and group
// kept, and standard output that is closed or full reported in one line
// with status 2, a pipe whose reader has gone ending it quietly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root

const std::string World =
    GameFile({HumanRecord("07-04-1999", "Neo", "003.012.004.015", 5, 6), FilledRecord(KindBank, 1)});

TEST(CompanionWriting, NeverWritesAWorldsOwnFiles) {
  ScratchDir dir;
  ::mkdir((dir / "game").c_str(), 0755);
  ::mkdir((dir / "web").c_str(), 0755);
  ::mkdir((dir / "other").c_str(), 0755);
  WriteFileBytes(dir / "game/USER.DAT", World);
  WriteFileBytes(dir / "game/scores.txt", "old scores");
  WriteFileBytes(dir / "other/user.DAT", World);
  const std::string world = dir / "game";
  const struct {
    std::string target;
    std::string reason;
  } cases[] = {
      {world + "/User.dat", "it is the game world's own User.dat"},
      {world + "/USER.DAT", "it is the game world's own User.dat"},
      {world + "/SCORES.TXT", "it is the game world's own SCORES.TXT"},
      {world + "/scores.txt", "it is the game world's own SCORES.TXT"},
      {world + "/userlist.TXT", "it is the game world's own UserList.Txt"},
      {dir / "web/../game/Scores.Txt", "it is the game world's own SCORES.TXT"},  // spelled otherwise
      {world + "/User.dat.", "it is the game world's own User.dat"},              // Windows drops the dot
      // Any other world: a directory with a User.dat of its own, in any case.
      {dir / "other/SCORES.TXT", "it is another game world's own SCORES.TXT"},
      {dir / "other/User.dat", "it is another game world's own User.dat"},
      {dir / "web/../other/UserList.Txt", "it is another game world's own UserList.Txt"},
  };
  const std::set<std::string> before = NamesIn(dir.path);
  for (const auto& c : cases) {
    for (const char* format : {"text", "html"}) {
      const RunResult refused = Companion(dir.path, {"scores", world, "--format", format, "--output", c.target});
      EXPECT_EQ(refused.status, 2) << c.target;
      EXPECT_EQ(refused.err, "cinderlattice: scores: refusing to write " + c.target + ": " + c.reason + "\n");
      EXPECT_EQ(refused.out, "");
    }
    // The history is written too: an empty or missing game file would
    // become a database.
    const RunResult record = Companion(dir.path, {"record", world, "--history", c.target});
    EXPECT_EQ(record.status, 2) << c.target;
    EXPECT_EQ(record.err, "cinderlattice: record: refusing to write " + c.target + ": " + c.reason + "\n");
  }
  // The working directory's own world, named by a bare name.
  const RunResult bare = Companion(world, {"scores", "--output", "userlist.txt"});
  EXPECT_EQ(bare.err,
            "cinderlattice: scores: refusing to write userlist.txt: it is the game world's own UserList.Txt\n");
  EXPECT_EQ(NamesIn(dir.path), before);
  EXPECT_EQ(ReadFileBytes(dir / "game/USER.DAT"), World);
  EXPECT_EQ(ReadFileBytes(dir / "game/scores.txt"), "old scores");
  EXPECT_EQ(ReadFileBytes(dir / "other/user.DAT"), World);
}

// Outside a world (a web folder, no User.dat there) the world's names are
// ordinary names: a page may be published as scores.txt.
TEST(CompanionWriting, WorldsNamesElsewhereAreOrdinaryNames) {
  ScratchDir dir;
  ::mkdir((dir / "game").c_str(), 0755);
  WriteFileBytes(dir / "game/User.dat", World);
  const std::string world = dir / "game";
  const std::string text = Companion(dir.path, {"scores", world, "--format", "text"}).out;
  ASSERT_NE(text, "");
  int folder = 0;
  for (const char* name : {"scores.txt", "SCORES.TXT", "UserList.Txt", "User.dat", "user.dat."}) {
    const std::string web = dir / ("web" + std::to_string(++folder));
    ::mkdir(web.c_str(), 0755);
    WriteFileBytes(web + "/index.html", "a page");
    const RunResult page = Companion(dir.path, {"scores", world, "--format", "text", "--output", web + "/" + name});
    EXPECT_EQ(page.status, 0) << name << ": " << page.err;
    EXPECT_EQ(ReadFileBytes(web + "/" + name), text) << name;
    const std::string stats = dir / ("stats" + std::to_string(folder));
    ::mkdir(stats.c_str(), 0755);
    const RunResult record = Companion(dir.path, {"record", world, "--history", stats + "/" + name});
    EXPECT_EQ(record.status, 0) << name << ": " << record.err;
    const RunResult history = Companion(dir.path, {"history", "--history", stats + "/" + name, "--json"});
    EXPECT_EQ(history.status, 0) << name << ": " << history.err;
    EXPECT_EQ(history.out.compare(0, 10, "{\"night\":\""), 0) << name;
  }
  // A bare name in a working directory that is no world.
  const RunResult bare = RunIn(dir / "web1", {CompanionPath(), "scores", world, "--output", "userlist.txt"});
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(ReadFileBytes(dir / "web1/userlist.txt"), text);
  EXPECT_EQ(ReadFileBytes(dir / "game/User.dat"), World);
}

struct stat Look(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

// Renaming over a device would replace the device node itself (as root,
// /dev/null); over a FIFO or socket, what another program listens on.
TEST(CompanionWriting, ReplacesOnlyARegularFileOrALink) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", World);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  MakeSocket(dir / "sock");
  ::mkdir((dir / "folder").c_str(), 0755);
  ASSERT_EQ(::symlink("/dev/null", (dir / "null-link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "folder").c_str(), (dir / "folder-link").c_str()), 0);
  const std::set<std::string> before = NamesIn(dir.path);
  const struct stat null = Look("/dev/null");
  for (const std::string name : {"fifo", "sock", "folder", "null-link", "folder-link"}) {
    const RunResult refused = Companion(dir.path, {"scores", "--output", dir / name});
    EXPECT_EQ(refused.status, 2) << name;
    EXPECT_EQ(refused.err, "cinderlattice: scores: cannot replace " + dir / name +
                               ": not a regular file (--output - writes to standard output)\n");
  }
  // /dev/null itself: refused, and still the device. Run by an account that
  // could not replace it anyway, so that a fault here harms no machine.
  std::vector<std::string> unprivileged;
  if (::geteuid() == 0) {
    REQUIRE_TOOL("setpriv");
    ::chmod(dir.path.c_str(), 0755);
    ::chmod((dir / "User.dat").c_str(), 0644);
    unprivileged = {"setpriv", "--reuid=" + std::to_string(Other), "--regid=" + std::to_string(Other),
                    "--clear-groups"};
  }
  const RunResult device = Companion(dir.path, {"scores", "--output", "/dev/null"}, unprivileged);
  EXPECT_EQ(device.status, 2);
  EXPECT_EQ(device.err,
            "cinderlattice: scores: cannot replace /dev/null: not a regular file (--output - writes to standard "
            "output)\n");
  EXPECT_TRUE(S_ISCHR(Look("/dev/null").st_mode));
  EXPECT_EQ(Look("/dev/null").st_rdev, null.st_rdev);
  EXPECT_EQ(NamesIn(dir.path), before);
  EXPECT_TRUE(S_ISFIFO(Look(dir / "fifo").st_mode));
  EXPECT_TRUE(S_ISSOCK(Look(dir / "sock").st_mode));

  // `sample --force` by the same rule.
  ScratchDir world;
  ASSERT_EQ(::mkfifo((world / "User.dat").c_str(), 0644), 0);
  const RunResult sample = Companion(world.path, {"sample", world.path, "--force"});
  EXPECT_EQ(sample.status, 2);
  EXPECT_EQ(sample.err, "cinderlattice: sample: cannot replace " + world / "User.dat" + ": not a regular file\n");
  EXPECT_TRUE(S_ISFIFO(Look(world / "User.dat").st_mode));
  EXPECT_EQ(NamesIn(world.path), std::set<std::string>{"User.dat"});

  // A link to a file is replaced, never written through; "-" is standard output.
  WriteFileBytes(dir / "elsewhere", "not to be touched");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "page").c_str()), 0);
  ASSERT_EQ(Companion(dir.path, {"scores", "--output", dir / "page"}).status, 0);
  EXPECT_TRUE(S_ISREG(Look(dir / "page").st_mode));
  EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), "not to be touched");
  const RunResult dash = Companion(dir.path, {"scores", "--output", "-"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, ReadFileBytes(dir / "page"));
  EXPECT_FALSE(FileExists(dir / "-"));
}

TEST(CompanionWriting, KeepsTheReplacedFilesModeAndGroup) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", World);
  const auto withUmask = [&](const char* mask, const std::string& target, const std::vector<std::string>& prefix) {
    std::vector<std::string> argv = prefix;
    for (const std::string& word : {std::string("sh"), std::string("-c"),
                                    std::string("umask ") + mask + " && exec \"$0\" scores \"$1\" --output \"$2\"",
                                    CompanionPath(), dir.path, target})
      argv.push_back(word);
    return RunIn(dir.path, argv);
  };
  // New files: 0666 less the umask.
  ASSERT_EQ(withUmask("022", dir / "new-022", {}).status, 0);
  ASSERT_EQ(withUmask("077", dir / "new-077", {}).status, 0);
  EXPECT_EQ(Look(dir / "new-022").st_mode & 07777, 0644u);
  EXPECT_EQ(Look(dir / "new-077").st_mode & 07777, 0600u);
  // A replaced page keeps what it had, whatever the umask.
  for (const mode_t mode : {0644u, 0640u, 0604u, 0600u}) {
    const std::string page = dir / ("page-" + std::to_string(mode));
    WriteFileBytes(page, "old");
    ::chmod(page.c_str(), mode);
    ASSERT_EQ(withUmask("077", page, {}).status, 0);
    EXPECT_EQ(Look(page).st_mode & 07777, mode);
    EXPECT_NE(ReadFileBytes(page), "old");
  }
  if (::geteuid() != 0) GTEST_SKIP() << "groups: needs root to give a file a group of another account";
  // Its group too, where the account may give it (root may) ...
  WriteFileBytes(dir / "grouped", "old");
  ASSERT_EQ(::chown((dir / "grouped").c_str(), 0, Other), 0);
  ::chmod((dir / "grouped").c_str(), 0640);
  ASSERT_EQ(withUmask("077", dir / "grouped", {}).status, 0);
  EXPECT_EQ(Look(dir / "grouped").st_gid, Other);
  EXPECT_EQ(Look(dir / "grouped").st_mode & 07777, 0640u);
  // ... and, where it may not, the account's own group and no failure.
  REQUIRE_TOOL("setpriv");
  ::chmod(dir.path.c_str(), 0755);
  ASSERT_EQ(::chown(dir.path.c_str(), Other, Other), 0);
  WriteFileBytes(dir / "roots", "old");
  ::chmod((dir / "roots").c_str(), 0646);
  const RunResult theirs =
      withUmask("077", dir / "roots",
                {"setpriv", "--reuid=" + std::to_string(Other), "--regid=" + std::to_string(Other), "--clear-groups"});
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  EXPECT_EQ(Look(dir / "roots").st_uid, Other);
  EXPECT_EQ(Look(dir / "roots").st_gid, Other);
  EXPECT_EQ(Look(dir / "roots").st_mode & 07777, 0646u);
}

// The failure's own reason, for the account that runs the command.
TEST(CompanionWriting, FailuresSayWhatFailedAndWhy) {
  ScratchDir dir;
  std::vector<std::string> unprivileged;
  if (::geteuid() == 0) {
    REQUIRE_TOOL("setpriv");
    ::chmod(dir.path.c_str(), 0755);
    unprivileged = {"setpriv", "--reuid=" + std::to_string(Other), "--regid=" + std::to_string(Other),
                    "--clear-groups"};
  }
  const RunResult sample = Companion(dir.path, {"sample", "/etc/cinderlattice-x"}, unprivileged);
  EXPECT_EQ(sample.status, 2);
  EXPECT_EQ(sample.err, "cinderlattice: sample: cannot create /etc/cinderlattice-x: Permission denied\n");
  EXPECT_FALSE(FileExists("/etc/cinderlattice-x"));
  WriteFileBytes(dir / "User.dat", World);
  const RunResult page = Companion(dir.path, {"scores", "--output", "/etc/cinderlattice-x.html"}, unprivileged);
  EXPECT_EQ(page.status, 2);
  EXPECT_EQ(page.err, "cinderlattice: scores: cannot create /etc/cinderlattice-x.html: Permission denied\n");
}

// A directory named to drive a terminal is shown, never echoed raw, in
// messages and findings alike.
TEST(CompanionWriting, ControlBytesInPathsAreShownSafely) {
  ScratchDir dir;
  const std::string hostile = "w\x1b]0;owned\x07\x1b[2J";
  const std::string shown = "w\\x1b]0;owned\\x07\\x1b[2J";
  ::mkdir((dir / hostile).c_str(), 0755);
  WriteFileBytes(dir / (hostile + "/User.dat"), World + "xyz");
  const RunResult check = Companion(dir.path, {"check", hostile});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, shown + "/User.dat: file: 3 stray bytes after the last whole record (record 2)\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"dump", hostile + "/none"}, "dump: cannot read " + shown + "/none/User.dat: No such file or directory"},
      {{"scores", hostile, "--output", hostile + "/no/page"},
       "scores: cannot create " + shown + "/no/page: No such file or directory"},
      {{"scores", hostile, "--output", hostile + "/SCORES.TXT"},
       "scores: refusing to write " + shown + "/SCORES.TXT: it is the game world's own SCORES.TXT"},
      {{"sample", hostile}, "sample: " + shown + "/User.dat exists; use --force to replace it"},
  };
  for (const auto& c : cases) {
    const RunResult result = Companion(dir.path, c.args);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, "cinderlattice: " + c.err + "\n");
  }
}

// ---- Standard output ----

// Runs `command` with standard output on a pipe whose reader has gone
// before the command starts (a FIFO opened at both ends, then its reading
// end closed), so even a small output meets it; returns its status and
// standard error.
RunResult IntoClosedPipe(const std::string& dir, const std::string& command) {
  RunResult result =
      RunIn(dir, {"bash", "-c",
                  "mkfifo \"$1.fifo\" && exec 3<>\"$1.fifo\" 4>\"$1.fifo\" 3<&- && rm \"$1.fifo\"; \"$0\" " + command +
                      " 2>\"$1\" >&4; echo $?",
                  CompanionPath(), dir + "/err.txt"});
  result.status = std::atoi(result.out.c_str());
  result.err = ReadFileBytes(dir + "/err.txt");
  return result;
}

// A reader that left on purpose is no failure: the command ends quietly,
// killed by SIGPIPE as other filters are, which the shell shows as 141.
TEST(CompanionOutput, PipeWhoseReaderHasGoneEndsQuietlyBySigpipe) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir.path, "--records", "5000", "--humans", "60"}).status, 0);
  ASSERT_EQ(Companion(dir.path, {"record", dir.path, "--night", "2026-01-10"}).status, 0);
  for (const char* command : {"dump", "dump --json", "scores --format utf8", "scores --format html", "history",
                              "history --json", "check --help"}) {
    const RunResult result = IntoClosedPipe(dir.path, command);
    EXPECT_EQ(result.status, 141) << command;
    EXPECT_EQ(result.err, "") << command;
  }
}

// `| head -1`: head leaves after the first line. Each output is larger than
// any pipe holds and head reads, so the command always writes once head has
// gone, at whatever point of its output.
TEST(CompanionOutput, HeadThatLeavesEndsTheCommandQuietly) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir.path, "--records", "10000", "--humans", "100", "--empty", "0"}).status,
            0);
  for (const char* night : {"2026-01-10", "2026-01-11", "2026-01-12"})
    ASSERT_EQ(Companion(dir.path, {"record", dir.path, "--night", night}).status, 0);
  for (const char* command : {"dump", "history"}) {
    const RunResult whole = Companion(dir.path, {command});
    ASSERT_EQ(whole.status, 0) << command;
    ASSERT_GT(whole.out.size(), 1800u * 1024) << command;
    const RunResult result =
        RunIn(dir.path, {"bash", "-c", "\"$0\" " + std::string(command) + " 2>err.txt | head -1; echo ${PIPESTATUS[0]}",
                         CompanionPath()});
    EXPECT_EQ(result.out, whole.out.substr(0, whole.out.find('\n') + 1) + "141\n") << command;
    EXPECT_EQ(ReadFileBytes(dir / "err.txt"), "") << command;
  }
}

TEST(CompanionOutput, ClosedOutputIsAnErrorOnlyWhenSomethingHadToGoThere) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir / "clean", "--records", "50"}).status, 0);
  ::mkdir((dir / "found").c_str(), 0755);
  WriteFileBytes(dir / "found/User.dat", World + "xyz");
  const struct {
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {"check clean", 0, ""},
      {"sample made --records 10", 0, ""},
      {"scores clean --output page.txt", 0, ""},
      {"check found", 2, "cinderlattice: cannot write the output: standard output is closed\n"},
      {"dump clean", 2, "cinderlattice: cannot write the output: standard output is closed\n"},
      {"--version", 2, "cinderlattice: cannot write the output: standard output is closed\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = RunIn(dir.path, {"sh", "-c", "exec \"$0\" " + c.command + " >&-", CompanionPath()});
    EXPECT_EQ(result.status, c.status) << c.command;
    EXPECT_EQ(result.err, c.err) << c.command;
  }
  EXPECT_EQ(ReadFileBytes(dir / "made/User.dat").size(), 10u * RecordSize);
  EXPECT_EQ(ReadFileBytes(dir / "page.txt"), Companion(dir.path, {"scores", "clean"}).out);
  // A closed standard error is never taken by a file the command opens.
  const RunResult quiet =
      RunIn(dir.path, {"sh", "-c", "exec \"$0\" scores clean --output quiet.txt --format pdf 2>&-", CompanionPath()});
  EXPECT_EQ(quiet.status, 2);
  EXPECT_FALSE(FileExists(dir / "quiet.txt"));
}

}  // namespace
