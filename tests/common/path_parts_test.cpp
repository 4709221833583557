// Joining a directory and a name, by the platform's own separators.
#include "common/path_parts.h"

#include <gtest/gtest.h>

namespace {

TEST(JoinedPath, AddsOneSeparatorOnlyWhereTheDirectoryHasNoneAtItsEnd) {
  const struct {
    const char* dir;
    const char* name;
    const char* joined;
  } cases[] = {
      {"", "User.dat", "User.dat"},  // the working directory: the name alone
      {".", "User.dat", "./User.dat"},
      {"game", "User.dat", "game/User.dat"},
      {"/srv/game", "User.dat", "/srv/game/User.dat"},
      {"/", "srv", "/srv"},
      {"game/", "User.dat", "game/User.dat"},
      {"/srv/game", "sub/User.dat", "/srv/game/sub/User.dat"},
#ifdef _WIN32
      {"C:\\BBS\\GAME", "User.dat", "C:\\BBS\\GAME/User.dat"},
      {"C:\\", "User.dat", "C:\\User.dat"},
      {"C:\\BBS/GAME", "User.dat", "C:\\BBS/GAME/User.dat"},
      {"C:/BBS\\GAME", "User.dat", "C:/BBS\\GAME/User.dat"},
      {"GAME\\", "User.dat", "GAME\\User.dat"},
      {"C:", "User.dat", "C:/User.dat"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(JoinedPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

// The separator a caller asks for is the one added, and still never doubled.
TEST(JoinedPath, AddsTheSeparatorAskedFor) {
  EXPECT_EQ(JoinedPath("BBS", "GAME.EXE", '\\'), "BBS\\GAME.EXE");
  EXPECT_EQ(JoinedPath("", "GAME.EXE", '\\'), "GAME.EXE");
#ifdef _WIN32
  EXPECT_EQ(JoinedPath("C:\\BBS\\", "GAME.EXE", '\\'), "C:\\BBS\\GAME.EXE");
#endif
}

// What DirectoryOf and NameOf take apart, JoinedPath puts together again.
TEST(JoinedPath, IsUndoneByDirectoryOfAndNameOf) {
  for (const char* path : {"game/User.dat", "/srv/game/User.dat", "/User.dat"}) {
    EXPECT_EQ(JoinedPath(DirectoryOf(path), NameOf(path)), path) << path;
  }
}

}  // namespace
