// The system calls a run makes on each of its files: one positioned read per
// visited record, one positioned write per written one, no seeks, and the
// bulletins written in whole buffers. Counted by strace, not timed.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

using Counts = std::map<std::string, long>;

// Runs the program under strace -c, counting only the calls on `file`.
Counts CallsOn(const ScratchDir& dir, const std::string& file) {
  const std::string report = dir / "calls.txt";
  const RunResult result = RunMaintWith(dir.path, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-c",
                                                   "-o", report, "-P", file, "-P", dir / file});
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
  const Counts expected = {{"close", 1}, {"newfstatat", 2}, {"openat", 1}, {"pread64", 499}, {"pwrite64", written}};
  Counts counts = CallsOn(dir, "User.dat");
  if (counts.count("fstat")) {  // the size query's name on other systems
    counts["newfstatat"] += counts["fstat"];
    counts.erase("fstat");
  }
  EXPECT_EQ(counts, expected);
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
  const Counts expected = {
      {"close", 3}, {"newfstatat", 3}, {"openat", 3}, {"write", static_cast<long>((size + 65535) / 65536)}};
  EXPECT_EQ(counts, expected);
}

}  // namespace
