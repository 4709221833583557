// The maintenance run end to end: the built program over real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// Returns the first line that begins with the prefix. With no such line it returns a text naming
// the prefix, so the caller's comparison fails with a readable message.
std::string Line(const std::string& bulletin, const std::string& prefix) {
  for (const std::string& line : CrLfLines(bulletin))
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return "<no line starting " + prefix + ">";
}

// The tests fill this by position, as in {0, 1, 1, 0, 0, 0, 0} for a single network, so the order
// of the fields must stay. nonHumans covers the five named kinds and the unnamed ones too, so it
// can exceed their sum.
struct Totals {
  long humans, nonHumans, networks, isps, governments, banks, hackers;
};

// Finds each totals line by its opening words and then compares it whole, so labels and spacing
// are checked along with the numbers. Networks share a line with ISPs, and governments with banks,
// so five lines carry the seven counts.
void ExpectTotals(const std::string& scores, const Totals& t) {
  EXPECT_EQ(Line(scores, "  Total Human"), "  Total Human Players (This could be you!) : " + std::to_string(t.humans));
  EXPECT_EQ(Line(scores, "  Total Non-Human"),
            "  Total Non-Human Entities (Potential Victims) : " + std::to_string(t.nonHumans));
  EXPECT_EQ(Line(scores, "  Total Networks"),
            "  Total Networks: " + std::to_string(t.networks) + "         Total ISPs: " + std::to_string(t.isps));
  EXPECT_EQ(Line(scores, "  Total Governments"),
            "  Total Governments: " + std::to_string(t.governments) + "       Total Banks: " + std::to_string(t.banks));
  EXPECT_EQ(Line(scores, "  Total Hackers"), "  Total Hackers: " + std::to_string(t.hackers));
}

// Every length of a game file cut short, from none to two whole records:
// record 0 is the game's own, so nothing is visited until record 1 is whole.
TEST(MaintenanceRun, SmallFilesVisitNothing) {
  // GameFile puts record 0 in front, so this is two records of 220 bytes, and the loop runs the
  // program at each size from 0 to 440.
  const std::string whole = GameFile({FilledRecord(KindNetwork, 0x01)});
  for (size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    ScratchDir dir;
    const std::string game = whole.substr(0, size);
    WriteFileBytes(dir / "User.dat", game);
    const RunResult result = RunMaint(dir.path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string after = ReadFileBytes(dir / "User.dat");
    // At 439 bytes record 1 still lacks one byte, so the file must come back as it was; only at
    // 440 is the network counted and re-rolled.
    if (size < whole.size()) {
      EXPECT_EQ(after, game);
      ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), {0, 0, 0, 0, 0, 0, 0});
    } else {
      EXPECT_EQ(after.substr(0, RecordSize), game.substr(0, RecordSize));
      EXPECT_NE(after, game);
      ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), {0, 1, 1, 0, 0, 0, 0});
    }
  }
}

TEST(MaintenanceRun, RecordZeroIsNeverTouched) {
  for (uint16_t kind : {0, 1, 2, 9}) {
    ScratchDir dir;
    // Joined by hand, not with GameFile, because the test chooses record 0 itself. Record 1 is the
    // one human in the totals below, whatever kind record 0 claims to be.
    std::string game = RecordBytes(FilledRecord(kind, 0x33)) + RecordBytes(HumanRecord("d", "n", "i", 1, 2));
    WriteFileBytes(dir / "User.dat", game);
    ASSERT_EQ(RunMaint(dir.path).status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "User.dat").substr(0, RecordSize), game.substr(0, RecordSize)) << kind;
    ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), {1, 0, 0, 0, 0, 0, 0});
  }
}

TEST(MaintenanceRun, HumanChangesOnlyInQuotaAndEmptySlotsStayAsTheyWere) {
  ScratchDir dir;
  // This quota already holds the value a run assigns, so the expected bytes need no edit for this
  // record.
  EntityRecord quota90 = HumanRecord("07-04-1999", "Trin", "001.001.001.001", 5, 6);
  Set(quota90.Quota, 90);
  EntityRecord quota7 = HumanRecord("07-04-1999", "Neo", "003.012.004.015", -5, 60);
  Set(quota7.Quota, 7);
  quota7.Name.Length = 200;  // a human's texts are read, never rewritten
  const std::string game = GameFile({quota7, FilledRecord(0, 0x99), quota90}) + std::string(100, '\x07');
  WriteFileBytes(dir / "User.dat", game);

  ASSERT_EQ(RunMaint(dir.path).status, 0);
  std::string expected = game;
  // The quota is two bytes, low byte first, at offset 110 of its record. quota7 comes first in the
  // list and so is record 1: its quota lies at bytes 330 and 331, and 90 is stored as 90, 0.
  expected[RecordSize + 110] = 90;
  expected[RecordSize + 111] = 0;
  EXPECT_EQ(ReadFileBytes(dir / "User.dat"), expected);
  ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), {2, 0, 0, 0, 0, 0, 0});
}

TEST(MaintenanceRun, StrayBytesAfterTheLastRecordAreUntouched) {
  ScratchDir dir;
  const std::string stray(100, '\x02');  // would read as an entity if visited
  const std::string game = GameFile({FilledRecord(2, 1), FilledRecord(3, 2)}) + stray;
  // Three records of 220 bytes, record 0 included, and 100 stray bytes make 760. This guards the
  // plain offsets below: 220 is the start of record 1 and 660 the end of record 2.
  ASSERT_EQ(game.size(), 760u);
  WriteFileBytes(dir / "User.dat", game);
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  const std::string after = ReadFileBytes(dir / "User.dat");
  ASSERT_EQ(after.size(), 760u);
  EXPECT_EQ(after.substr(660), stray);
  EXPECT_NE(after.substr(220, 440), game.substr(220, 440));
  ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), {0, 2, 1, 1, 0, 0, 0});
}

TEST(MaintenanceRun, CountsEveryKind) {
  const struct {
    const char* name;
    std::vector<uint16_t> kinds;
    Totals totals;
  } cases[] = {
      {"one of each", {0, 1, 2, 3, 4, 5, 6}, {1, 5, 1, 1, 1, 1, 1}},
      {"unnamed kinds count as non-human only", {7, 9, 200, 65535}, {0, 4, 0, 0, 0, 0, 0}},
      {"three networks and twelve ISPs", {2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {0, 15, 3, 12, 0, 0, 0}},
      {"mixed", {1, 0, 1, 6, 6, 5, 0, 4, 8, 1}, {3, 5, 0, 0, 1, 1, 2}},
  };
  // In the mixed case, for example, the three 1s are the humans, the two 0s count nowhere, and 6,
  // 6, 5, 4 and 8 make five non-humans; 8 has no line of its own, so the named kinds add up to
  // only four.
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<EntityRecord> records;
    for (uint16_t kind : c.kinds)
      records.push_back(kind == 1 ? HumanRecord("d", "n", "i", 0, 0) : FilledRecord(kind, 0x11));
    WriteFileBytes(dir / "User.dat", GameFile(records));
    ASSERT_EQ(RunMaint(dir.path).status, 0) << c.name;
    SCOPED_TRACE(c.name);
    ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), c.totals);
  }
}

TEST(MaintenanceRun, GameFileThatCannotBeOpenedEndsWith103) {
  const struct {
    const char* name;
    // Prepares the scratch directory for one case. The lambdas capture nothing, so they convert to
    // this plain function pointer.
    void (*make)(const ScratchDir&);
  } cases[] = {
      {"missing", [](const ScratchDir&) {}},
      {"read-only",
       [](const ScratchDir& d) {
         WriteFileBytes(d / "User.dat", GameFile({HumanRecord("d", "n", "i", 0, 0)}));
         MakeReadOnly(d / "User.dat");
       }},
#ifndef _WIN32  // Windows has no write-only files
      {"unreadable",
       [](const ScratchDir& d) {
         WriteFileBytes(d / "User.dat", GameFile({HumanRecord("d", "n", "i", 0, 0)}));
         // Replaces the permissions outright, leaving the owner write access without read, the
         // reverse of the read-only case.
         std::filesystem::permissions(d / "User.dat", std::filesystem::perms::owner_write);
       }},
#endif
      {"a directory", [](const ScratchDir& d) { std::filesystem::create_directory(d / "User.dat"); }},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    c.make(dir);
    const std::string before = ReadFileBytes(dir / "User.dat");
    // Old content makes the emptying visible: the file must be empty afterwards, neither left
    // alone nor partly written.
    WriteFileBytes(dir / "SCORES.TXT", "old scores");
    // Root passes permission checks on Unix, so the read-only and unreadable cases would not fail
    // to open for a privileged process.
    const RunResult result = RunMaintUnprivileged(dir.path);
    EXPECT_EQ(result.status, 103) << c.name;
    EXPECT_EQ(result.out, "Runtime error 103 at 0001:0010.\r\n") << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "User.dat"), before) << c.name;
    // The bulletins were already emptied; their title blocks were still in
    // the buffer, which a fatal error drops.
    EXPECT_EQ(FileAsFound(dir / "SCORES.TXT"), "") << c.name;
    EXPECT_EQ(FileAsFound(dir / "UserList.Txt"), "") << c.name;
  }
}

TEST(MaintenanceRun, FilesBeyondSixteenBitCountsAreProcessedCompletely) {
  ScratchDir dir;
  std::vector<EntityRecord> records(39'999, HumanRecord("d", "n", "i", 0, 0));
  // The list starts at record 1 of the file, so index 39'998 is record 39'999, the last of 40'000
  // with record 0.
  records[39'998] = FilledRecord(KindHacker, 0x44);
  WriteFileBytes(dir / "User.dat", GameFile(records));
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  const std::string after = ReadFileBytes(dir / "User.dat");
  // 32'768 is the first record number that a signed 16-bit counter cannot hold.
  EXPECT_EQ(Get(RecordAt(after, 32'768).Quota), 90);
  EXPECT_EQ(Get(RecordAt(after, 39'998).Quota), 90);
  EXPECT_EQ(Get(RecordAt(after, 39'999).Stat1), 1);  // the last one re-rolled
  ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), {39'998, 1, 0, 0, 0, 0, 1});
}

TEST(MaintenanceRun, TwoRunsOverTheSameFileGiveTheSameBytes) {
  std::vector<EntityRecord> records;
  for (int i = 0; i < 50; ++i)
    records.push_back(i % 5 == 0 ? HumanRecord("07-04-1999", "P", "003.012.004.015", i * 1000, i)
                                 : FilledRecord(static_cast<uint16_t>(i % 9), static_cast<uint8_t>(i)));
  const std::string game = GameFile(records);
  // Each run starts from the same bytes, so equal results mean the re-rolls draw the same sequence
  // at each start of the program.
  const MaintainedFiles first = MaintainWorld(game), second = MaintainWorld(game);
  ASSERT_EQ(first.run.status, 0);
  ASSERT_EQ(second.run.status, 0);
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two binary files.
  EXPECT_TRUE(first.game == second.game);
  EXPECT_EQ(first.score, second.score);
  EXPECT_EQ(first.user, second.user);
  // Without this, a program that changed nothing would pass the comparisons above.
  EXPECT_NE(first.game, game);
}

// Position and case matter: --help counts as an ordinary argument when it comes second, and so
// does -H, unlike the -h of the next test. Each list must still give a normal, silent run.
TEST(MaintenanceRun, ArgumentsAreIgnored) {
  // What event schedulers pass: node numbers, drop-file paths, switches.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"1"}, {"/N2", "DOOR.SYS"}, {"x", "--help"}, {"--verbose"}, {"-H"}}) {
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", GameFile({FilledRecord(2, 1)}));
    std::vector<std::string> argv = {MaintPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult result = RunIn(dir.path, argv);
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    ExpectTotals(ReadFileBytes(dir / "SCORES.TXT"), {0, 1, 1, 0, 0, 0, 0});
  }
}

TEST(MaintenanceRun, HelpAndVersionTouchNoFile) {
  const struct {
    const char* arg;
    const char* starts;
  } cases[] = {
      {"--help", "usage: cinderlattice-maint\n"},
      {"-h", "usage: cinderlattice-maint\n"},
      {"--version", "cinderlattice-maint 1.1.0\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;  // no game file: a maintenance run would leave two bulletins
    const RunResult result = RunIn(dir.path, {MaintPath(), c.arg});
    EXPECT_EQ(result.status, 0) << c.arg;
    // rfind from position 0 can match only at the very start, so this asks whether the output
    // begins with the text.
    EXPECT_EQ(result.out.rfind(c.starts, 0), 0u) << c.arg << ": " << result.out;
    EXPECT_FALSE(FileExists(dir / "SCORES.TXT")) << c.arg;
    EXPECT_FALSE(FileExists(dir / "UserList.Txt")) << c.arg;
  }
  EXPECT_NE(RunIn(".", {MaintPath(), "--help"}).out.find("cinderlattice-maint(1)"), std::string::npos);
}

// Holds the game directory as a run holds it, until it goes: on Windows the
// run's own lock file, shared with no one; elsewhere a lock on the directory.
struct HeldLikeARun {
#ifdef _WIN32
  HANDLE handle;
  // Share mode 0 makes another open of the file fail while this handle lives. Delete-on-close
  // needs the DELETE access asked for here, and removes the file once the handle is closed.
  explicit HeldLikeARun(const ScratchDir& dir)
      : handle(CreateFileA((dir / "cinderlattice-maint.lock").c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr)) {}
  bool Held() const { return handle != INVALID_HANDLE_VALUE; }
  ~HeldLikeARun() { CloseHandle(handle); }
#else
  int fd;
  // Only opens the directory; the lock is not taken until Held is called.
  explicit HeldLikeARun(const ScratchDir& dir) : fd(::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY)) {}
  // Takes the lock as well as reporting it, so a test must call this before it starts the
  // competing run. LOCK_NB makes it return false at once, instead of waiting, if another holder
  // has the lock.
  bool Held() const { return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
  // Closing the descriptor gives up the lock with it.
  ~HeldLikeARun() { ::close(fd); }
#endif
};

TEST(MaintenanceRun, OneRunAtATime) {
  ScratchDir dir;
  const std::string world = GameFile({HumanRecord("d", "n", "i", 1, 2), FilledRecord(3, 4)});
  WriteFileBytes(dir / "User.dat", world);
  WriteFileBytes(dir / "SCORES.TXT", "old");
  {
    // Lives only to the end of this block, so the lock is free again for the second run below.
    HeldLikeARun other(dir);
    ASSERT_TRUE(other.Held());
    const RunResult refused = RunMaint(dir.path);
    EXPECT_EQ(refused.status, 33);
    EXPECT_EQ(refused.out, FatalLine(33, "0004:0034"));
    EXPECT_TRUE(ReadFileBytes(dir / "User.dat") == world);
    // Unlike a game file that cannot be opened, a held lock stops the run before the bulletins are
    // emptied: the old scores stay and no user list appears.
    EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), "old");
    EXPECT_FALSE(FileExists(dir / "UserList.Txt"));
  }
  EXPECT_EQ(RunMaint(dir.path).status, 0);
  EXPECT_FALSE(ReadFileBytes(dir / "User.dat") == world);
  // The lock leaves nothing behind: the directory holds the game's files alone.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SCORES.TXT", "User.dat", "UserList.Txt"}));
}

}  // namespace
