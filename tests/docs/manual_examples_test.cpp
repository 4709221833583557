// The jq recipes of cinderlattice(1), taken from the page as a sysop would
// copy them and run on a sample world: each must give what the records say.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The page's lines that start with `start`, as the shell sees them once
// groff has drawn them.
std::vector<std::string> CommandsOnPage(const std::string& start) {
  std::vector<std::string> commands;
  std::istringstream page(ReadFileBytes(std::string(CINDERLATTICE_SOURCE_DIR) + "/docs/man/cinderlattice.1"));
  for (std::string line; std::getline(page, line);) {
    const std::string drawn = GroffDrawn(line);
    if (drawn.compare(0, start.size(), start) == 0) commands.push_back(drawn);
  }
  return commands;
}

TEST(ManualExamples, JqRecipesCountWhatTheRecordsHold) {
  REQUIRE_TOOL("jq");
  ScratchDir dir;
  ASSERT_EQ(RunIn(dir.path, {CompanionPath(), "sample", dir.path, "--records", "700", "--humans", "30"}).status, 0);
  const std::string game = ReadFileBytes(dir / "User.dat");
  std::vector<std::pair<int32_t, std::string>> players;
  int banks = 0;
  for (size_t i = 1; i < game.size() / RecordSize; ++i) {
    const EntityRecord r = RecordAt(game, static_cast<int64_t>(i));
    if (Get(r.Kind) == KindHuman)
      players.push_back({Get(r.Score), std::string(reinterpret_cast<const char*>(r.Name.Chars), r.Name.Length)});
    banks += Get(r.Kind) == KindBank;
  }
  std::stable_sort(players.begin(), players.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string top;
  for (size_t i = 0; i < 10; ++i) top += std::to_string(players[i].first) + " " + players[i].second + "\n";

  const std::vector<std::string> recipes = CommandsOnPage("cinderlattice dump --json | jq");
  ASSERT_EQ(recipes.size(), 2u);
  const std::string path = "PATH=" + std::string(CompanionPath()).substr(0, CompanionPath().rfind('/')) + ":$PATH";
  const RunResult first = RunIn(dir.path, {"sh", "-c", path + " && " + recipes[0]});
  EXPECT_EQ(first.status, 0) << recipes[0] << "\n" << first.err;
  EXPECT_EQ(first.out, top) << recipes[0];
  const RunResult second = RunIn(dir.path, {"sh", "-c", path + " && " + recipes[1]});
  EXPECT_EQ(second.status, 0) << recipes[1] << "\n" << second.err;
  EXPECT_EQ(second.out, std::to_string(banks) + "\n") << recipes[1];
}

}  // namespace
