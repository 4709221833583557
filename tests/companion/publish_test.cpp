// Publishing again: a file whose new bytes are those already there is left
// as it is (the same file, its time untouched); one changed by hand, or not
// as publishing makes it (another owner, a mode others may write or with a
// set-id bit, a second name, a link), is replaced and never followed; pages
// no longer made are removed, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A file as the system knows it.
struct Stamp {
  ino_t inode = 0;
  int64_t seconds = 0, nanoseconds = 0;
  uid_t owner = 0;
  mode_t mode = 0;
  bool link = false;
};

Stamp StampOf(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_mtim.tv_sec,  info.st_mtim.tv_nsec,
          info.st_uid, info.st_mode & 07777, S_ISLNK(info.st_mode)};
}

bool SameFile(const Stamp& a, const Stamp& b) {
  return a.inode == b.inode && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

// Set back a day, so that a rewrite shows whatever the grain of the clock.
void Backdate(const std::string& path) {
  struct stat info = {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
  const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec - 86400, info.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Six players over three nights, the fifth and sixth at the bottom.
void RecordThreeNights(const ScratchDir& dir) {
  const char* names[] = {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"};
  for (int night = 0; night < 3; ++night) {
    std::vector<EntityRecord> records;
    for (int p = 0; p < 6; ++p)
      records.push_back(HumanRecord("01-01-1999", names[p], "001.002.003.004", 1000, 900 - 100 * p + 10 * night));
    WriteFileBytes(dir / "User.dat", GameFile(records));
    const RunResult r = Companion(dir.path, {"record", dir.path, "--night", "2026-03-0" + std::to_string(night + 1)});
    ASSERT_EQ(r.status, 0) << r.err;
  }
}

RunResult Publish(const ScratchDir& dir, const std::string& web, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"scores", dir.path, "--history", dir / "history.sqlite", "--publish", web};
  args.insert(args.end(), more.begin(), more.end());
  return Companion(dir.path, args);
}

// Every file published from a history: the page folder's and, by
// `nightly`, the screens.
std::vector<std::string> PublishedFiles(const ScratchDir& dir, const std::string& web, bool screens) {
  std::vector<std::string> files;
  for (const std::string& name : NamesIn(web)) files.push_back(web + "/" + name);
  if (screens)
    for (const char* screen : {"SCORES.ANS", "TOP.ANS", "NEWS.ANS"}) files.push_back(dir / screen);
  return files;
}

TEST(Publish, TheSameNightAgainLeavesEveryFileAsItWas) {
  // Once by `scores`, once by `nightly`, whose maintenance leaves this world's standings as they were.
  for (const bool nightly : {false, true}) {
    ScratchDir dir;
    const std::string web = dir / "web";
    ASSERT_EQ(::mkdir(web.c_str(), 0755), 0);
    RecordThreeNights(dir);
    const auto publish = [&] {
      return nightly ? Companion(dir.path, {"nightly", dir.path, "--history", dir / "history.sqlite", "--publish", web})
                     : Publish(dir, web);
    };
    ASSERT_EQ(publish().status, 0);
    const std::vector<std::string> files = PublishedFiles(dir, web, nightly);
    ASSERT_EQ(files.size(), nightly ? 16u : 12u)
        << "six player pages, the page and two beside it, a page a night (the nightly records one more), the screens";
    std::map<std::string, Stamp> before;
    std::map<std::string, std::string> bytes;
    for (const std::string& file : files) {
      Backdate(file);
      before[file] = StampOf(file);
      bytes[file] = ReadFileBytes(file);
    }
    const RunResult again = publish();
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(PublishedFiles(dir, web, nightly), files);
    for (const std::string& file : files) {
      EXPECT_EQ(ReadFileBytes(file), bytes[file]) << file;
      EXPECT_TRUE(SameFile(StampOf(file), before[file])) << (nightly ? "nightly: " : "scores: ") << file;
    }
  }
}

// Each case spoils one published file (a player page, the feed, ...) after
// the first publish; the second must put its own bytes there in a new
// file of this account's, leave what it found there otherwise, and leave
// every other file as it was.
TEST(Publish, AFileNotAsPublishingMadeItIsReplacedUnread) {
  const bool root = RunsAsRoot();
  const struct {
    const char* name;
    const char* file;  // in the page folder, or a screen beside the world
    bool needsRoot;
    std::function<void(const std::string& path, const std::string& outside)> spoil;
  } cases[] = {
      {"a byte changed by hand", "player-2.html", false,
       [](const std::string& path, const std::string&) {
         std::string text = ReadFileBytes(path);
         text[text.size() / 2] ^= 1;
         WriteFileBytes(path, text);
       }},
      {"cut short", "news.atom", false,
       [](const std::string& path, const std::string&) {
         const std::string text = ReadFileBytes(path);
         WriteFileBytes(path, text.substr(0, text.size() - 1));
       }},
      {"longer", "player-5.html", false,
       [](const std::string& path, const std::string&) { WriteFileBytes(path, ReadFileBytes(path) + "x"); }},
      {"others may write it", "standings.json", false,
       [](const std::string& path, const std::string&) { ASSERT_EQ(::chmod(path.c_str(), 0664), 0); }},
      {"set-id", "scores.html", false,
       [](const std::string& path, const std::string&) { ASSERT_EQ(::chmod(path.c_str(), 04644), 0); }},
      {"a second name elsewhere", "player-3.html", false,
       [](const std::string& path, const std::string& outside) {
         ASSERT_EQ(::link(path.c_str(), outside.c_str()), 0);
       }},
      {"a link to the same bytes", "player-4.html", false,
       [](const std::string& path, const std::string& outside) {
         WriteFileBytes(outside, ReadFileBytes(path));
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
       }},
      // Last, for a run that is not root skips the rest of the test here.
      {"another account's", "player-1.html", true,
       [](const std::string& path, const std::string&) { ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0); }},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && !root) {
      REQUIRE_ROOT(c.name);
      continue;
    }
    ScratchDir dir, elsewhere;
    const std::string web = dir / "web";
    ASSERT_EQ(::mkdir(web.c_str(), 0755), 0);
    RecordThreeNights(dir);
    ASSERT_EQ(Publish(dir, web).status, 0);
    const std::string path = web + "/" + c.file;
    const std::string outside = elsewhere / "outside";
    const std::string expected = ReadFileBytes(path);
    std::map<std::string, Stamp> others;
    for (const std::string& file : PublishedFiles(dir, web, false)) {
      Backdate(file);
      if (file != path) others[file] = StampOf(file);
    }
    c.spoil(path, outside);
    const Stamp spoiled = StampOf(path);
    const std::string outsideBytes = ReadFileBytes(outside);
    const Stamp outsideStamp = FileExists(outside) ? StampOf(outside) : Stamp{};
    const RunResult again = Publish(dir, web);
    ASSERT_EQ(again.status, 0) << c.name << ": " << again.err;
    const Stamp now = StampOf(path);
    EXPECT_FALSE(now.link) << c.name;
    EXPECT_NE(now.inode, spoiled.inode) << c.name << ": not replaced";
    EXPECT_EQ(ReadFileBytes(path), expected) << c.name;
    EXPECT_EQ(now.owner, ::geteuid()) << c.name;
    EXPECT_EQ(now.mode & 06000, 0u) << c.name;
    if (FileExists(outside)) {
      EXPECT_EQ(ReadFileBytes(outside), outsideBytes) << c.name << ": written through";
      EXPECT_TRUE(SameFile(StampOf(outside), outsideStamp)) << c.name;
    }
    for (const auto& [file, stamp] : others) EXPECT_TRUE(SameFile(StampOf(file), stamp)) << c.name << ": " << file;
    EXPECT_EQ(NamesIn(elsewhere.path), FileExists(outside) ? std::set<std::string>{"outside"} : std::set<std::string>{})
        << c.name;
  }
}

// A page whose player is no longer listed goes, a link in its place goes
// (not what it points to); the pages still made, and whatever else is in
// the folder, stay as they were.
TEST(Publish, PagesNoLongerMadeAreRemovedAndNothingElse) {
  ScratchDir dir, elsewhere;
  const std::string web = dir / "web";
  ASSERT_EQ(::mkdir(web.c_str(), 0755), 0);
  RecordThreeNights(dir);
  ASSERT_EQ(Publish(dir, web).status, 0);
  const std::string outside = elsewhere / "player-9.html";
  WriteFileBytes(outside, "not ours");
  ASSERT_EQ(::symlink(outside.c_str(), (web + "/player-9.html").c_str()), 0);
  ASSERT_EQ(::mkdir((web + "/player-8.html").c_str(), 0755), 0);
  WriteFileBytes(web + "/notes.html", "kept");
  std::map<std::string, Stamp> before;
  for (const char* name : {"player-1.html", "player-2.html", "player-3.html", "player-4.html", "notes.html"}) {
    Backdate(web + "/" + name);
    before[name] = StampOf(web + "/" + name);
  }
  const RunResult fewer = Publish(dir, web, {"--top", "4"});
  ASSERT_EQ(fewer.status, 0) << fewer.err;
  EXPECT_EQ(NamesIn(web), (std::set<std::string>{"news.atom", "night-2026-03-01.html", "night-2026-03-02.html",
                                                 "night-2026-03-03.html", "notes.html", "player-1.html",
                                                 "player-2.html", "player-3.html", "player-4.html", "player-8.html",
                                                 "scores.html", "standings.json"}));
  for (const auto& [name, stamp] : before) EXPECT_TRUE(SameFile(StampOf(web + "/" + name), stamp)) << name;
  EXPECT_EQ(ReadFileBytes(outside), "not ours");
}

// Each night the feed lists has its page while it is listed: tonight's
// the page's bytes, an earlier one's as `scores --night` makes it, each
// made once and then left as it is. A night forgotten loses its page at
// the next publish, as does a link in its place (not what it points to);
// a page missing is made again; what publishing did not make stays.
TEST(Publish, EachNightListedHasItsOwnPageUntilItIsForgotten) {
  ScratchDir dir, elsewhere;
  const std::string web = dir / "web";
  ASSERT_EQ(::mkdir(web.c_str(), 0755), 0);
  RecordThreeNights(dir);
  ASSERT_EQ(Publish(dir, web).status, 0);
  const auto page = [&](const std::string& night) { return web + "/night-" + night + ".html"; };
  EXPECT_EQ(ReadFileBytes(page("2026-03-03")), ReadFileBytes(web + "/scores.html"));
  for (const char* night : {"2026-03-01", "2026-03-02"}) {
    const RunResult alone = Companion(dir.path, {"scores", dir.path, "--night", night, "--format", "html"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(ReadFileBytes(page(night)), alone.out) << night;
  }
  // Another night: every earlier page is the same file still.
  std::map<std::string, Stamp> before;
  for (const char* night : {"2026-03-01", "2026-03-02", "2026-03-03"}) {
    Backdate(page(night));
    before[night] = StampOf(page(night));
  }
  WriteFileBytes(dir / "User.dat", GameFile({HumanRecord("01-01-1999", "Ann", "001.002.003.004", 1000, 5000)}));
  ASSERT_EQ(Companion(dir.path, {"record", dir.path, "--night", "2026-03-04"}).status, 0);
  ASSERT_EQ(Publish(dir, web).status, 0);
  for (const auto& [night, stamp] : before) EXPECT_TRUE(SameFile(StampOf(page(night)), stamp)) << night;
  EXPECT_EQ(ReadFileBytes(page("2026-03-04")), ReadFileBytes(web + "/scores.html"));

  // Forgotten, taken away by hand, and pages of nights never listed.
  ASSERT_EQ(Companion(dir.path, {"forget", dir.path, "--night", "2026-03-02"}).status, 0);
  ASSERT_EQ(::unlink(page("2026-03-01").c_str()), 0);
  WriteFileBytes(elsewhere / "outside", "not ours");
  ASSERT_EQ(::symlink((elsewhere / "outside").c_str(), page("2026-02-01").c_str()), 0);
  ASSERT_EQ(::mkdir(page("2026-02-02").c_str(), 0755), 0);
  WriteFileBytes(page("2026-02-03"), "others may write it");
  ASSERT_EQ(::chmod(page("2026-02-03").c_str(), 0666), 0);
  WriteFileBytes(web + "/night-2026-02-31.html", "not a night's name");
  ASSERT_EQ(Publish(dir, web).status, 0);
  const std::set<std::string> nights = {"night-2026-02-02.html", "night-2026-02-03.html", "night-2026-02-31.html",
                                        "night-2026-03-01.html", "night-2026-03-03.html", "night-2026-03-04.html"};
  std::set<std::string> found;
  for (const std::string& name : NamesIn(web))
    if (name.rfind("night-", 0) == 0) found.insert(name);
  EXPECT_EQ(found, nights);
  EXPECT_EQ(ReadFileBytes(page("2026-03-01")),
            Companion(dir.path, {"scores", dir.path, "--night", "2026-03-01", "--format", "html"}).out);
  EXPECT_TRUE(SameFile(StampOf(page("2026-03-03")), before["2026-03-03"]));
  EXPECT_EQ(ReadFileBytes(elsewhere / "outside"), "not ours");
  EXPECT_EQ(ReadFileBytes(page("2026-02-03")), "others may write it");
  const std::string feed = ReadFileBytes(web + "/news.atom");
  EXPECT_EQ(feed.find("night-2026-03-02.html"), std::string::npos);
  EXPECT_NE(feed.find("href=\"night-2026-03-01.html\""), std::string::npos);
}

}  // namespace
