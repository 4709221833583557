// Every failure the program can meet, made real by the system and run against
// the built program: the exit status, the fatal line, the bytes of all three
// files afterwards, and that a run after the fault is gone completes the
// maintenance exactly as an uninterrupted run would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "list_text.h"
#include "test_support.h"

namespace {

// A small world: bulletins stay inside their buffers until they are closed.
const uint16_t Kinds[] = {1, 2, 0, 1, 3, 4, 1, 5, 6, 9, 1, 2, 0, 3, 1, 4, 5, 1, 6, 2, 1, 3, 0, 4, 1, 5, 6, 1, 2};
constexpr int LastRecord = sizeof Kinds / sizeof Kinds[0];

std::string SmallWorld() {
  std::vector<EntityRecord> records;
  int n = 0;
  for (uint16_t kind : Kinds) {
    ++n;
    const std::string name = "Player" + std::to_string(n);
    records.push_back(kind == KindHuman ? HumanRecord("07-04-1999", name.c_str(), "003.012.004.015", n * 1111, n)
                                        : FilledRecord(kind, static_cast<uint8_t>(n)));
  }
  return GameFile(records);
}

// How many records the run writes back: all but the empty slots.
int WrittenCount() {
  int count = 0;
  for (uint16_t kind : Kinds) count += kind != KindEmpty;
  return count;
}

// The index of the n-th record the run writes back (empty slots are not).
int NthWritten(int n) {
  for (int i = 1; i <= LastRecord; ++i)
    if (Kinds[i - 1] != KindEmpty && --n == 0) return i;
  return -1;
}

struct Files {
  std::string game, score, user;
};

Files CaptureAll(const ScratchDir& dir) {
  return {FileAsFound(dir / "User.dat"), FileAsFound(dir / "SCORES.TXT"), FileAsFound(dir / "UserList.Txt")};
}

// GameCutInRecord: as GameDoneBefore, and the first half of that record done.
enum GameState { GameUntouched, GameDoneBefore, GameCutInRecord, GameDone };
enum BulletinState { AsBefore, Provisional, Emptied, Complete };

using Prepare = std::function<void(const ScratchDir&)>;
using Prefix = std::function<std::vector<std::string>(const ScratchDir&)>;

struct FaultCase {
  std::string name;
  Prefix prefix;    // words before the program: the fault tool
  Prepare prepare;  // puts the fault in place
  Prepare remove;   // takes it away again before the rerun
  int status;
  std::string where;  // the fatal line's location, "" for a clean run
  GameState game;
  int record;  // the record the run stopped at, for GameDoneBefore and GameCutInRecord
  BulletinState score, user;
  bool oldBulletins;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> NoPrefix(const ScratchDir&) { return {}; }
void Nothing(const ScratchDir&) {}

// strace fails the chosen calls on one file: each of `injects` like
// "pread64:error=EIO:when=2". The file is named both ways the program may
// refer to it, by the name it opens and through its descriptor.
Prefix InjectEach(const std::string& file, const std::string& trace, const std::vector<std::string>& injects) {
  return [=](const ScratchDir& dir) {
    // A sanitizer build's leak check cannot run under ptrace.
    std::vector<std::string> words = {"env",
                                      "ASAN_OPTIONS=detect_leaks=0",
                                      "strace",
                                      "-f",
                                      "-qq",
                                      "-o",
                                      "/dev/null",
                                      "-P",
                                      file,
                                      "-P",
                                      dir / file,
                                      "-e",
                                      "trace=" + trace};
    for (const std::string& inject : injects) words.insert(words.end(), {"-e", "inject=" + inject});
    return words;
  };
}
Prefix Inject(const std::string& file, const std::string& trace, const std::string& inject) {
  return InjectEach(file, trace, {inject});
}

// Every write and positioned write really writes only half of what it is
// given and says so, as a slow device or a signal may; the program must
// continue each one.
Prefix PartialWrites() {
  return [](const ScratchDir&) {
    return std::vector<std::string>{"env", "LD_PRELOAD=" PARTIAL_WRITES_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
                                    "CINDERLATTICE_PARTIAL_WRITES=1"};
  };
}

// The n-th positioned write writes half its bytes, and the writes after it
// nothing: a device that runs out of room without saying why.
Prefix ShortWriteAt(int n) {
  return [=](const ScratchDir&) {
    return std::vector<std::string>{"env", "LD_PRELOAD=" PARTIAL_WRITES_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
                                    "CINDERLATTICE_SHORT_WRITE=" + std::to_string(n)};
  };
}

Prefix Unprivileged() {
  return [](const ScratchDir&) { return UnprivilegedPrefix(); };
}

// Only `free` descriptors left for the program's own files.
Prefix FreeDescriptors(int free) {
  return [=](const ScratchDir&) {
    return std::vector<std::string>{"prlimit",
                                    "--nofile=64",
                                    "env",
                                    "LD_PRELOAD=" TAKE_DESCRIPTORS_PATH,
                                    "ASAN_OPTIONS=verify_asan_link_order=0",
                                    "CINDERLATTICE_FREE_FDS=" + std::to_string(free)};
  };
}

// `target` (inside the directory, or the directory itself for "") mounted
// read-only in a private mount namespace.
Prefix ReadOnlyMount(const std::string& target) {
  return [=](const ScratchDir& dir) {
    const std::string path = target.empty() ? dir.path : dir / target;
    return std::vector<std::string>{
        "unshare",
        ::geteuid() == 0 ? "-m" : "-rm",
        "sh",
        "-c",
        "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" && cd \"$2\" && exec \"$3\"",
        "sh",
        path,
        dir.path};
  };
}

Prepare Chmod(const std::string& file, mode_t mode) {
  return [=](const ScratchDir& dir) { ::chmod((dir / file).c_str(), mode); };
}
Prepare Link(const std::string& file, const std::string& target) {
  return [=](const ScratchDir& dir) {
    ::unlink((dir / file).c_str());
    ASSERT_EQ(::symlink(target.c_str(), (dir / file).c_str()), 0);
  };
}
Prepare Unlink(const std::string& file) {
  return [=](const ScratchDir& dir) { ::unlink((dir / file).c_str()); };
}
Prepare GameAsDirectory() {
  return [](const ScratchDir& dir) {
    ::unlink((dir / "User.dat").c_str());
    ::mkdir((dir / "User.dat").c_str(), 0755);
  };
}
Prepare AsDirectory(const std::string& file) {
  return [=](const ScratchDir& dir) {
    ::unlink((dir / file).c_str());
    ::mkdir((dir / file).c_str(), 0755);
  };
}
Prepare RemoveDirectory(const std::string& file) {
  return [=](const ScratchDir& dir) { ::rmdir((dir / file).c_str()); };
}
Prepare RestoreGame() {
  return [](const ScratchDir& dir) {
    ::rmdir((dir / "User.dat").c_str());
    WriteFileBytes(dir / "User.dat", SmallWorld());
  };
}

std::vector<FaultCase> Cases() {
  const int middle = 15, middleWrite = 13, writes = WrittenCount();
  const auto gameOpen = [](std::string name, Prefix prefix, Prepare prepare, Prepare remove) {
    return FaultCase{name, prefix, prepare, remove, 103, "0001:0010", GameUntouched, 0, Emptied, Emptied, true};
  };
  const auto inRecords = [](std::string name, Prefix prefix, int code, const char* where, int record) {
    return FaultCase{name, prefix, Nothing, Nothing, code, where, GameDoneBefore, record, Emptied, Emptied, true};
  };
  const auto bulletin = [](std::string name, Prefix prefix, Prepare prepare, Prepare remove, int code,
                           const char* where, GameState game, BulletinState score, BulletinState user,
                           bool old = true) {
    return FaultCase{name, prefix, prepare, remove, code, where, game, 0, score, user, old};
  };
  const auto clean = [](std::string name, Prefix prefix) {
    return FaultCase{name, prefix, Nothing, Nothing, 0, "", GameDone, 0, Complete, Complete, true};
  };
  const Prepare relinkScore = Unlink("SCORES.TXT"), relinkUser = Unlink("UserList.Txt");
  return {
      // The game file cannot be opened: 103, whatever the reason.
      gameOpen("game file missing", NoPrefix, Unlink("User.dat"), RestoreGame()),
      gameOpen("game file read-only", Unprivileged(), Chmod("User.dat", 0444), Chmod("User.dat", 0644)),
      gameOpen("game file unreadable", Unprivileged(), Chmod("User.dat", 0200), Chmod("User.dat", 0644)),
      gameOpen("game file is a directory", NoPrefix, GameAsDirectory(), RestoreGame()),
      gameOpen("game file on a read-only mount", ReadOnlyMount("User.dat"), Nothing, Nothing),
      // One descriptor holds the directory's lock for the whole run.
      gameOpen("no descriptor left for the game file", FreeDescriptors(3), Nothing, Nothing),
      gameOpen("device error opening the game file", Inject("User.dat", "openat", "openat:error=EIO:when=1"), Nothing,
               Nothing),
      gameOpen("device error looking at the opened game file",
               Inject("User.dat", "fstat,newfstatat", "fstat,newfstatat:error=EIO:when=1"), Nothing, Nothing),
      {"device error measuring the game file",
       Inject("User.dat", "fstat,newfstatat", "fstat,newfstatat:error=EIO:when=2"), Nothing, Nothing, 161, "0001:0010",
       GameUntouched, 0, Emptied, Emptied, true},

      // Reading and writing records: everything before is done, the rest untouched.
      inRecords("read fault at the first record", Inject("User.dat", "pread64", "pread64:error=EIO:when=1"), 161,
                "0001:0011", 1),
      inRecords("read fault at a middle record",
                Inject("User.dat", "pread64", "pread64:error=EIO:when=" + std::to_string(middle)), 161, "0001:0011",
                middle),
      inRecords("read fault at the last record",
                Inject("User.dat", "pread64", "pread64:error=EIO:when=" + std::to_string(LastRecord)), 161, "0001:0011",
                LastRecord),
      inRecords("short read at a middle record",
                Inject("User.dat", "pread64", "pread64:retval=0:when=" + std::to_string(middle)), 100, "0001:0011",
                middle),
      inRecords("disk full writing the first record", Inject("User.dat", "pwrite64", "pwrite64:error=ENOSPC:when=1"),
                101, "0001:0012", NthWritten(1)),
      inRecords("write fault at a middle record",
                Inject("User.dat", "pwrite64", "pwrite64:error=EIO:when=" + std::to_string(middleWrite)), 160,
                "0001:0012", NthWritten(middleWrite)),
      inRecords("short write at the last record",
                Inject("User.dat", "pwrite64", "pwrite64:retval=0:when=" + std::to_string(writes)), 101, "0001:0012",
                NthWritten(writes)),
      {"positioned write cut short in the last record", ShortWriteAt(writes), Nothing, Nothing, 101, "0001:0012",
       GameCutInRecord, NthWritten(writes), Emptied, Emptied, true},
      inRecords("file too large at a middle record",
                Inject("User.dat", "pwrite64", "pwrite64:error=EFBIG:when=" + std::to_string(middleWrite)), 101,
                "0001:0012", NthWritten(middleWrite)),
      // Errors with no meaning here never read as one of the program's codes
      // (ENETUNREACH is 101, "disk full"; ECONNABORTED 103; ENETDOWN 100).
      inRecords("unreachable network reading a record",
                Inject("User.dat", "pread64", "pread64:error=ENETUNREACH:when=3"), 161, "0001:0011", 3),
      inRecords("aborted connection writing a record",
                Inject("User.dat", "pwrite64", "pwrite64:error=ECONNABORTED:when=2"), 160, "0001:0012", NthWritten(2)),
      {"device error closing the game file", Inject("User.dat", "close", "close:error=EIO:when=1"), Nothing, Nothing,
       160, "0001:0013", GameDone, 0, Complete, Complete, true},

      // Interrupted system calls are made again, a partial write is continued:
      // neither is a failure. Of a bulletin's opens the re-opening counts: a
      // failed first look only makes the file anew.
      clean("interrupted reads and writes",
            Inject("User.dat", "pread64,pwrite64", "pread64,pwrite64:error=EINTR:when=3+4")),
      clean("interrupted open and close of the game file",
            Inject("User.dat", "openat,close", "openat,close:error=EINTR:when=1")),
      clean("interrupted opens, write and closes of the score list",
            InjectEach("SCORES.TXT", "openat,write,close",
                       {"openat:error=EINTR:when=2", "write,close:error=EINTR:when=1"})),
      clean("interrupted opens, write and closes of the user list",
            InjectEach("UserList.Txt", "openat,write,close",
                       {"openat:error=EINTR:when=2", "write:error=EINTR:when=1", "close:error=EINTR:when=3"})),
      clean("every write only partly done", PartialWrites()),
      clean("exactly four descriptors are enough", FreeDescriptors(4)),

      // Making sure the bulletins exist.
      bulletin("score list through a missing directory", NoPrefix, Link("SCORES.TXT", "missing/SCORES.TXT"),
               relinkScore, 3, "0002:0020", GameUntouched, AsBefore, AsBefore),
      bulletin("user list through a regular file", NoPrefix, Link("UserList.Txt", "User.dat/UserList.Txt"), relinkUser,
               3, "0003:0020", GameUntouched, Emptied, AsBefore, false),
      bulletin("no descriptor left at all", FreeDescriptors(0), Nothing, Nothing, 4, "0004:0031", GameUntouched,
               AsBefore, AsBefore),
      bulletin("no descriptor left after the lock", FreeDescriptors(1), Nothing, Nothing, 4, "0002:0020", GameUntouched,
               AsBefore, AsBefore),
      bulletin("one descriptor left after the lock", FreeDescriptors(2), Nothing, Nothing, 4, "0003:0020",
               GameUntouched, AsBefore, AsBefore),
      bulletin("device error writing the provisional score list",
               Inject("SCORES.TXT", "write", "write:error=EIO:when=1"), Nothing, Nothing, 160, "0002:0021",
               GameUntouched, Emptied, Emptied, false),
      bulletin("device error closing the probe", Inject("SCORES.TXT", "close", "close:error=EIO:when=1"), Nothing,
               Nothing, 160, "0002:0022", GameUntouched, AsBefore, AsBefore),
      bulletin("score list gone when re-opened", Inject("SCORES.TXT", "openat", "openat:error=ENOENT:when=2"), Nothing,
               Nothing, 2, "0002:0023", GameUntouched, AsBefore, AsBefore),
      bulletin("device error closing the reading handle", Inject("UserList.Txt", "close", "close:error=EIO:when=2"),
               Nothing, Nothing, 160, "0003:0024", GameUntouched, Emptied, AsBefore),
      bulletin("read-only score list", Unprivileged(), Chmod("SCORES.TXT", 0444), Chmod("SCORES.TXT", 0644), 5,
               "0002:0025", GameUntouched, AsBefore, AsBefore),
      bulletin(
          "read-only score list, no user list yet", Unprivileged(),
          [](const ScratchDir& d) {
            WriteFileBytes(d / "SCORES.TXT", "old scores\r\n");
            ::chmod((d / "SCORES.TXT").c_str(), 0444);
          },
          Chmod("SCORES.TXT", 0644), 5, "0002:0025", GameUntouched, AsBefore, Provisional, false),
      // A directory passes the reading probes and fails where it is emptied.
      bulletin("score list is a directory", NoPrefix, AsDirectory("SCORES.TXT"), RemoveDirectory("SCORES.TXT"), 5,
               "0002:0025", GameUntouched, AsBefore, AsBefore),
      bulletin("user list is a directory", NoPrefix, AsDirectory("UserList.Txt"), RemoveDirectory("UserList.Txt"), 5,
               "0003:0025", GameUntouched, Emptied, AsBefore),
      bulletin("read-only user list", Unprivileged(), Chmod("UserList.Txt", 0444), Chmod("UserList.Txt", 0644), 5,
               "0003:0025", GameUntouched, Emptied, AsBefore),
      bulletin("read-only file system", ReadOnlyMount(""), Nothing, Nothing, 150, "0002:0025", GameUntouched, AsBefore,
               AsBefore),
      bulletin("drive not ready creating the user list", Inject("UserList.Txt", "openat", "openat:error=ENXIO:when=3"),
               Nothing, Nothing, 152, "0003:0025", GameUntouched, Emptied, AsBefore),

      // Finishing the bulletins, after every record is done.
      bulletin("score list on a full disk", NoPrefix, Link("SCORES.TXT", "/dev/full"), relinkScore, 101, "0002:0026",
               GameDone, AsBefore, Emptied),
      bulletin("user list on a full disk", NoPrefix, Link("UserList.Txt", "/dev/full"), relinkUser, 101, "0003:0026",
               GameDone, Complete, AsBefore),
      bulletin("device error writing the score list", Inject("SCORES.TXT", "write", "write:error=EIO:when=1"), Nothing,
               Nothing, 160, "0002:0026", GameDone, Emptied, Emptied),
      bulletin("network down writing the score list", Inject("SCORES.TXT", "write", "write:error=ENETDOWN:when=1"),
               Nothing, Nothing, 160, "0002:0026", GameDone, Emptied, Emptied),
      bulletin("no space writing the user list", Inject("UserList.Txt", "write", "write:error=ENOSPC:when=1"), Nothing,
               Nothing, 101, "0003:0026", GameDone, Complete, Emptied),
      bulletin("device error closing the score list", Inject("SCORES.TXT", "close", "close:error=EIO:when=3"), Nothing,
               Nothing, 160, "0002:0027", GameDone, Complete, Emptied),
      bulletin("device error closing the user list", Inject("UserList.Txt", "close", "close:error=EIO:when=3"), Nothing,
               Nothing, 160, "0003:0027", GameDone, Complete, Complete),
  };
}

std::string Expected(BulletinState state, const std::string& before, const std::string& provisional,
                     const std::string& complete) {
  switch (state) {
    case AsBefore: return before;
    case Provisional: return provisional;
    case Emptied: return "";
    case Complete: return complete;
  }
  return "<bad state>";
}

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, EndsRightAndLeavesTheFilesAsDescribed) {
  const FaultCase& c = GetParam();
  const std::string world = SmallWorld();
  const MaintainedFiles& done = ReferenceRun(world);
  ASSERT_NE(done.game, world);
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", world);
  if (c.oldBulletins) {
    WriteFileBytes(dir / "SCORES.TXT", "old scores\r\n");
    WriteFileBytes(dir / "UserList.Txt", "old user list\r\n");
  }
  const std::vector<std::string> prefix = c.prefix(dir);
  for (const char* tool : {"strace", "setpriv", "prlimit", "unshare"})
    if (std::find(prefix.begin(), prefix.end(), tool) != prefix.end()) REQUIRE_TOOL(tool);
  c.prepare(dir);
  const Files before = CaptureAll(dir);

  const RunResult result = RunMaintWith(dir.path, prefix);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.out, c.status == 0 ? "" : FatalLine(c.status, c.where.c_str()));

  const Files after = CaptureAll(dir);
  std::string game = before.game;
  if (c.game == GameDone) game = done.game;
  if (c.game == GameDoneBefore || c.game == GameCutInRecord) {
    const size_t cut = c.record * RecordSize + (c.game == GameCutInRecord ? RecordSize / 2 : 0);
    game = done.game.substr(0, cut) + world.substr(cut);
  }
  EXPECT_TRUE(after.game == game) << "game file";
  EXPECT_EQ(after.score, Expected(c.score, before.score, BlockText(ProvisionalScoreHead()), done.score));
  EXPECT_EQ(after.user, Expected(c.user, before.user, BlockText(ProvisionalUserHead()), done.user));

  // With the fault gone, running again completes the maintenance exactly.
  c.remove(dir);
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  const Files rerun = CaptureAll(dir);
  EXPECT_TRUE(rerun.game == done.game) << "game file after the rerun";
  EXPECT_EQ(rerun.score, done.score);
  EXPECT_EQ(rerun.user, done.user);
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string name;
  bool upper = true;
  for (char ch : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Fault, ::testing::ValuesIn(Cases()), CaseName);

// A world whose bulletins outgrow their buffers during the record pass: a
// failing bulletin stops the run at the player whose line fills it, and each
// bulletin holds exactly the whole buffers that had gone out.
TEST(FaultMidRun, FullBulletinStopsAtThePlayerWhoseLineFillsIt) {
  constexpr size_t Buffer = 64 * 1024;
  std::vector<EntityRecord> records;
  for (int i = 1; i <= 3000; ++i) {
    const std::string name = "Caller" + std::to_string(i);
    records.push_back(i % 3 == 0 ? FilledRecord(static_cast<uint16_t>(2 + i % 5), static_cast<uint8_t>(i))
                                 : HumanRecord("12-24-1998", name.c_str(), "011.002.003.004", i * 37, i));
  }
  const std::string world = GameFile(records);
  const MaintainedFiles& done = ReferenceRun(world);
  ASSERT_EQ(done.run.status, 0);
  ASSERT_GT(done.score.size(), 2 * Buffer);

  // The score list's first overflow comes with the line that crosses 64 KiB.
  const size_t title = BlockText(ScoreHead()).size();
  size_t end = title;
  int failing = 0;
  for (int i = 1; i <= 3000 && !failing; ++i) {
    if (Get(RecordAt(world, i).Kind) != KindHuman) continue;
    end = done.score.find("\r\n", end) + 2;
    if (end > Buffer) failing = i;
  }
  ASSERT_GT(failing, 0);

  REQUIRE_TOOL("strace");
  for (const bool viaStrace : {false, true}) {
    SCOPED_TRACE(viaStrace ? "write error" : "full disk");
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", world);
    std::vector<std::string> prefix;
    if (viaStrace) {
      WriteFileBytes(dir / "SCORES.TXT", "old scores\r\n");  // so this run's first write is the one
      prefix = Inject("SCORES.TXT", "write", "write:error=ENOSPC:when=1")(dir);
    } else {
      ASSERT_EQ(::symlink("/dev/full", (dir / "SCORES.TXT").c_str()), 0);
    }
    const RunResult result = RunMaintWith(dir.path, prefix);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "Runtime error 101 at 0002:0026.\r\n");
    const std::string game = ReadFileBytes(dir / "User.dat");
    EXPECT_TRUE(game == done.game.substr(0, failing * RecordSize) + world.substr(failing * RecordSize));
    // The user list, with its longer title, had already sent out whole buffers.
    const std::string user = ReadFileBytes(dir / "UserList.Txt");
    EXPECT_EQ(user.size() % Buffer, 0u);
    EXPECT_GE(user.size(), Buffer);
    EXPECT_EQ(user, done.user.substr(0, user.size()));
    if (viaStrace) {
      EXPECT_EQ(FileAsFound(dir / "SCORES.TXT"), "");
    }

    ::unlink((dir / "SCORES.TXT").c_str());
    ASSERT_EQ(RunMaint(dir.path).status, 0);
    EXPECT_TRUE(CaptureAll(dir).game == done.game);
    EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), done.score);
    EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), done.user);
  }
}

}  // namespace
