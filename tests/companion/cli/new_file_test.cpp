// A mailed file written whole is hidden while it is written: a mailer that
// sends whatever lands in its outbound folder, skipping names that start
// with a dot as binkd's file boxes do, sees nothing until the file is
// complete, then the file alone under its own name. Other files keep their
// temporary name beside their own, as the manual says.
#include "companion/cli/new_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "test_support.h"

namespace {

// The names a mailer would send from `folder`.
std::set<std::string> Sendable(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.') names.insert(name);
  }
  return names;
}

TEST(NewFile, HiddenInItsFolderUntilWhole) {
  const struct {
    bool replace;
    std::set<std::string> before;  // what the folder shows while the file is written
  } cases[] = {{false, {}}, {true, {"cl1-20261224-1.league"}}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "cl1-20261224-1.league";
    if (c.replace) WriteFileBytes(path, "old\n");
    NewFile file;
    std::string error;
    ASSERT_TRUE(BeginNewFile(file, path, c.replace, error, MailedFile)) << error;
    WriteNewFile(file, "packet\n", 7);
    EXPECT_EQ(Sendable(dir.path), c.before) << "while written, replace " << c.replace << ": " << file.temp;
    EXPECT_EQ(std::filesystem::path(file.temp).parent_path(), std::filesystem::path(path).parent_path());
    ASSERT_TRUE(CommitNewFile(file, error)) << error;
    EXPECT_EQ(Sendable(dir.path), std::set<std::string>{"cl1-20261224-1.league"});
    EXPECT_EQ(ReadFileBytes(path), "packet\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "a temporary file was left";
  }
}

TEST(NewFile, AnOrdinaryFilesTemporaryNameIsItsOwnAndANumber) {
  ScratchDir dir;
  NewFile file;
  std::string error;
  ASSERT_TRUE(BeginNewFile(file, dir / "SCORES.ANS", false, error)) << error;
  EXPECT_EQ(file.temp.rfind(dir / "SCORES.ANS.new-", 0), 0u) << file.temp;
  DiscardNewFile(file);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 0);
}

// Streamed in pieces, a published file is compared as it goes: only the
// same bytes to the very end leave the old file in place, and no new one.
TEST(NewFile, APublishedFileOfTheSameBytesStaysWhateverThePieces) {
  const std::string text = std::string(40000, 'a') + "middle" + std::string(30000, 'z');
  const struct {
    const char* name;
    std::string old;
    bool stays;
  } cases[] = {
      {"the same", text, true},
      {"one byte more", text + "!", false},
      {"one byte less", text.substr(0, text.size() - 1), false},
      {"the last byte", text.substr(0, text.size() - 1) + "y", false},
      {"a byte in the second piece", std::string(40000, 'a') + "m1ddle" + std::string(30000, 'z'), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "scores.html";
    WriteFileBytes(path, c.old);
    struct stat before = {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    OsFolder folder;
    ASSERT_EQ(OsOpenFolder(dir.path, folder), 0);
    NewFile file;
    std::string error;
    ASSERT_TRUE(BeginPublishedFile(file, folder, "scores.html", error)) << error;
    for (size_t at = 0; at < text.size(); at += 20000)
      WriteNewFile(file, text.data() + at, std::min<size_t>(20000, text.size() - at));
    ASSERT_TRUE(CommitNewFile(file, error)) << c.name << ": " << error;
    OsCloseFolder(folder);
    struct stat after = {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(file.unchanged, c.stays) << c.name;
#ifndef _WIN32  // no inode numbers there
    EXPECT_EQ(after.st_ino == before.st_ino, c.stays) << c.name;
#endif
    EXPECT_EQ(ReadFileBytes(path), text) << c.name;
    EXPECT_EQ(NamesIn(dir.path), std::set<std::string>{"scores.html"}) << c.name << ": a temporary file was left";
  }
}

}  // namespace
