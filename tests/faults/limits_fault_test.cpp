// The companion under the limits of what it runs on: a file system that
// cannot rename a file without replacing another leaves no half file under
// the final name either, and a time past the calendar is refused, never
// taken for another date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The bytes of a world that `sample` makes.
std::string SampleWorld(int records, int humans, int seed) {
  ScratchDir dir;
  const RunResult made = Companion(dir.path, {"sample", dir.path, "--records", std::to_string(records), "--humans",
                                              std::to_string(humans), "--seed", std::to_string(seed)});
  EXPECT_EQ(made.status, 0) << made.err;
  return ReadFileBytes(dir / "User.dat");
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
