// The system calls a run makes on each of its files: one positioned read per
// visited record, one positioned write per written one, no seeks, the
// bulletins written in whole buffers, and the directory opened once for its
// lock. Counted by strace, not timed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

using Counts = std::map<std::string, long>;

// Started as root in its own directory, the run first asks of each game
// file whether it is a link (one readlinkat each).
bool StaysRoot() { return ::geteuid() == 0; }

// Runs the program under strace -c, counting only the calls on `file` (a
// name in `dir`, or "" for `dir` itself); `prefix` goes before strace.
Counts CallsOn(const ScratchDir& dir, const std::string& file, std::vector<std::string> prefix = {}) {
  const std::string report = dir / "calls.txt";
  const std::string path = file.empty() ? dir.path : dir / file;
  prefix.insert(prefix.end(), {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-c", "-o", report, "-P",
                               file.empty() ? "." : file, "-P", path});
  const RunResult result = RunMaintWith(dir.path, prefix);
  EXPECT_EQ(result.status, 0);
  Counts counts;
  std::istringstream in(ReadFileBytes(report));
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    std::vector<std::string> words;
    for (std::string word; row >> word;) words.push_back(word);
    if (words.size() < 5 || words.back() == "total" || words[0][0] == '%' || words[0][0] == '-') continue;
    counts[words.back()] = std::stol(words[3]);
  }
  return counts;
}

TEST(SystemCalls, GameFileGetsOneReadPerRecordAndOneWritePerNonEmptyOne) {
  std::vector<EntityRecord> records;
  long written = 0;
  for (int i = 1; i < 500; ++i) {
    const uint16_t kind = static_cast<uint16_t>(i % 8);
    records.push_back(kind == KindHuman ? HumanRecord("d", "n", "i", i, i) : FilledRecord(kind, 1));
    written += kind != KindEmpty;
  }
  REQUIRE_TOOL("strace");
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile(records));
  // The open looks at what it opened; the count measures it.
  Counts expected = {{"close", 1}, {"newfstatat", 2}, {"openat", 1}, {"pread64", 499}, {"pwrite64", written}};
  if (StaysRoot()) expected["readlinkat"] = 1;
  Counts counts = CallsOn(dir, "User.dat");
  if (counts.count("fstat")) {  // the size query's name on other systems
    counts["newfstatat"] += counts["fstat"];
    counts.erase("fstat");
  }
  EXPECT_EQ(counts, expected);
}

// Started with its standard files closed, the run opens them on /dev/null
// first: no file it opens after that takes one of their numbers.
TEST(SystemCalls, NoFileTakesTheNumberOfAClosedStandardFile) {
  REQUIRE_TOOL("strace");
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", OnePlayerWorld());
  const std::string trace = dir / "trace.txt";
  const RunResult result =
      RunIn(dir.path, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", trace, "-e",
                       "trace=execve,openat,fcntl", "sh", "-c", "exec \"$0\" <&- >&- 2>&-", MaintPath()});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), ReferenceRun(OnePlayerWorld()).score);
  // From the program's own first look at its standard files on.
  const std::string calls = ReadFileBytes(trace);
  const size_t exec = calls.rfind("execve(\"" + MaintPath() + "\"");
  ASSERT_NE(exec, std::string::npos) << calls;
  const size_t start = calls.find("fcntl(0, F_GETFD)", exec);
  ASSERT_NE(start, std::string::npos) << calls;
  std::istringstream lines(calls.substr(start));
  std::map<std::string, int> opens;  // by name: the opens that gave a descriptor
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find("openat("), result = line.rfind(") = ");
    if (open == std::string::npos || result == std::string::npos) continue;
    const int fd = std::atoi(line.c_str() + result + 4);
    if (fd < 0) continue;
    const size_t name = line.find('"', open) + 1;
    ++opens[line.substr(name, line.find('"', name) - name)];
    if (fd <= 2) {
      EXPECT_NE(line.find("\"/dev/null\""), std::string::npos) << line;
    }
  }
  // The three standard files; the directory for its lock, twice for the
  // names' letter case and, as root, once more for the look at links; each
  // bulletin three times (its probe, which finds none here and makes it with
  // its provisional title, the re-open for reading, and the one that makes
  // it anew); the game file once. Nothing else.
  const std::map<std::string, int> expected = {
      {"/dev/null", 3}, {".", StaysRoot() ? 4 : 3}, {"SCORES.TXT", 3}, {"UserList.Txt", 3}, {"User.dat", 1}};
  EXPECT_EQ(opens, expected) << calls.substr(start);
}

TEST(SystemCalls, BulletinsAreWrittenInWholeBuffers) {
  REQUIRE_TOOL("strace");
  std::vector<EntityRecord> records(2000, HumanRecord("01-01-1999", "Someone", "001.002.003.004", 5, 6));
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile(records));
  WriteFileBytes(dir / "UserList.Txt", "old");
  Counts counts = CallsOn(dir, "UserList.Txt");
  const size_t size = ReadFileBytes(dir / "UserList.Txt").size();
  ASSERT_GT(size, 2u * 65536u);
  if (counts.count("fstat")) {
    counts["newfstatat"] += counts["fstat"];
    counts.erase("fstat");
  }
  // Probe, re-open, create; each looked at once and closed once.
  Counts expected = {
      {"close", 3}, {"newfstatat", 3}, {"openat", 3}, {"write", static_cast<long>((size + 65535) / 65536)}};
  if (StaysRoot()) expected["readlinkat"] = 1;
  EXPECT_EQ(counts, expected);
}

// The lock costs one open and one flock, and its descriptor stays open to
// the end; the rest is reading the directory for the names' letter case
// (twice, and once more as root for the look at links) and, as root, one
// look at the directory's owner and mode.
TEST(SystemCalls, DirectoryIsOpenedOnceForItsLockAndReadForTheNames) {
  REQUIRE_TOOL("strace");
  struct Case {
    const char* name;
    bool asAccount;
    Counts expected;
  };
  std::vector<Case> cases = {{"as the game's account",
                              true,
                              {{"openat", 3}, {"flock", 1}, {"newfstatat", 2}, {"getdents64", 4}, {"close", 2}}}};
  if (StaysRoot()) {
    cases.push_back(
        {"as root", false, {{"openat", 4}, {"flock", 1}, {"newfstatat", 4}, {"getdents64", 6}, {"close", 3}}});
    REQUIRE_TOOL("setpriv");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", GameFile({HumanRecord("d", "n", "i", 1, 1)}));
    std::vector<std::string> prefix;
    if (c.asAccount && StaysRoot()) {
      for (const std::string& path : {dir.path, dir / "User.dat"}) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    EXPECT_EQ(CallsOn(dir, "", prefix), c.expected);
  }
}

}  // namespace
