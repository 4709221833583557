// The Windows build, run under Wine, against this build on the same worlds:
// every output byte for byte. CINDERLATTICE_WINDOWS_BUILD names the Windows
// build directory; CI sets it after building there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

TEST(WindowsBuild, SameBytesAsThisBuild) {
  const char* windows = std::getenv("CINDERLATTICE_WINDOWS_BUILD");
  if (!windows || !*windows) {
    if (std::getenv("CI")) FAIL() << "CI builds the Windows programs and must compare them";
    GTEST_SKIP() << "no Windows build given in CINDERLATTICE_WINDOWS_BUILD";
  }
  const std::string wine = std::string(CINDERLATTICE_SOURCE_DIR) + "/tests/windows/wine-run";
  const std::string maintExe = std::string(windows) + "/cinderlattice-maint.exe";
  const std::string companionExe = std::string(windows) + "/cinderlattice.exe";
  // Start Wine's server and its helper processes once, with their output
  // elsewhere: started by a run, they would hold that run's output pipe open
  // until they exit, seconds later.
  const std::string warm = "wineserver -p30 </dev/null >/dev/null 2>&1; '" + wine + "' '" + companionExe +
                           "' --version </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(warm.c_str()), 0);

  std::vector<std::string> worlds = {""};  // no game file: the fatal line
  for (const char* options : {"--records 1", "--records 700 --seed 9", "--records 400 --humans 100 --empty 0"}) {
    ScratchDir dir;
    std::vector<std::string> args = {CompanionPath(), "sample", dir.path};
    std::string word;
    for (const char* p = options;; ++p) {
      if (*p && *p != ' ') {
        word += *p;
        continue;
      }
      args.push_back(word);
      word.clear();
      if (!*p) break;
    }
    ASSERT_EQ(RunIn(dir.path, args).status, 0);
    worlds.push_back(ReadFileBytes(dir / "User.dat"));
  }
  worlds.push_back(GameFile({HumanRecord("01-02-1999", "<b>\x1b\x82", "1.2.3.4", -5, 2147483647),
                             FilledRecord(65535, 7), FilledRecord(50, 8)}) +
                   "stray");

  for (size_t w = 0; w < worlds.size(); ++w) {
    SCOPED_TRACE("world " + std::to_string(w));
    const MaintainedFiles here = MaintainWorld(worlds[w]);
    const MaintainedFiles there = MaintainWorld(worlds[w], {wine, maintExe});
    EXPECT_EQ(there.run.status, here.run.status);
    EXPECT_EQ(there.run.out, here.run.out);
    EXPECT_TRUE(there.game == here.game);
    EXPECT_TRUE(there.score == here.score);
    EXPECT_TRUE(there.user == here.user);
    if (worlds[w].empty()) continue;

    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", worlds[w]);
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{{"scores"},
                                                                                         {"scores", "--format", "utf8"},
                                                                                         {"scores", "--format", "ansi"},
                                                                                         {"scores", "--format", "html"},
                                                                                         {"dump", "--json"},
                                                                                         {"dump"},
                                                                                         {"check"}}) {
      std::vector<std::string> linuxArgs = {CompanionPath()}, windowsArgs = {wine, companionExe};
      linuxArgs.insert(linuxArgs.end(), command.begin(), command.end());
      windowsArgs.insert(windowsArgs.end(), command.begin(), command.end());
      const RunResult a = RunIn(dir.path, linuxArgs), b = RunIn(dir.path, windowsArgs);
      EXPECT_EQ(b.status, a.status) << command[0];
      EXPECT_TRUE(b.out == a.out) << command[0] << (command.size() > 2 ? " " + command[2] : "");
    }
  }
}

}  // namespace
