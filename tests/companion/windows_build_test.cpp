// The Windows build, run under Wine, against this build on the same worlds:
// every output byte for byte. CINDERLATTICE_WINDOWS_BUILD names the Windows
// build directory; CI sets it after building there.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

// The programs as the download holds them, which the Windows tests unpack.
std::string UnpackedPrograms(const std::string& windows) {
  std::string unpacked;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(windows + "/from-zip", missing))
    unpacked = entry.path().string();
  return unpacked;
}

const std::string WineRun = std::string(CINDERLATTICE_SOURCE_DIR) + "/tests/windows/wine-run";

TEST(WindowsBuild, SameBytesAsThisBuild) {
  REQUIRE_WINDOWS_BUILD(windows);
  // Pages say when they were made: the same time for both builds.
  const FixedMadeAt made(1767225600);
  const std::string& wine = WineRun;
  const std::string unpacked = UnpackedPrograms(windows);
  ASSERT_FALSE(unpacked.empty()) << "no programs unpacked from the zip in " << windows << "/from-zip";
  const std::string maintExe = unpacked + "/cinderlattice-maint.exe";
  const std::string companionExe = unpacked + "/cinderlattice.exe";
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

  // A directory in a bulletin's place: the same fatal line and the same
  // files left on both.
  for (const char* directory : {"SCORES.TXT", "UserList.Txt"}) {
    SCOPED_TRACE(directory);
    MaintainedFiles ends[2];
    const std::vector<std::string> programs[2] = {{MaintPath()}, {wine, maintExe}};
    for (int i = 0; i < 2; ++i) {
      ScratchDir dir;
      WriteFileBytes(dir / "User.dat", GameFile({HumanRecord("d", "n", "i", 0, 0)}));
      std::filesystem::create_directory(dir / directory);
      ends[i].run = RunIn(dir.path, programs[i]);
      ends[i].game = ReadFileBytes(dir / "User.dat");
      ends[i].score = ReadFileBytes(dir / "SCORES.TXT");
      ends[i].user = ReadFileBytes(dir / "UserList.Txt");
    }
    EXPECT_EQ(ends[1].run.status, ends[0].run.status);
    EXPECT_EQ(ends[1].run.out, ends[0].run.out);
    EXPECT_TRUE(ends[1].game == ends[0].game);
    EXPECT_TRUE(ends[1].score == ends[0].score);
    EXPECT_TRUE(ends[1].user == ends[0].user);
  }
}

// The Windows programs are hardened as far as the platform goes: the stack
// protector in both, fortified copies in the companion (the maintenance's
// are all proven safe as it is compiled), address randomization and no
// executable data. libssp, which the first two need, is linked in: the
// zip's programs import no DLL of the compiler's runtime, each named lib*.
TEST(WindowsBuild, ProgramsAreHardenedAndNeedNoLibssp) {
  REQUIRE_WINDOWS_BUILD(windows);
  REQUIRE_TOOL("x86_64-w64-mingw32-objdump");
  const std::string objdump = "x86_64-w64-mingw32-objdump";
  const std::string unpacked = UnpackedPrograms(windows);
  ASSERT_FALSE(unpacked.empty()) << "no programs unpacked from the zip in " << windows << "/from-zip";
  struct Program {
    std::string name;
    std::vector<std::string> defines;
  };
  for (const Program& program : {Program{"cinderlattice-maint.exe", {"__stack_chk_fail"}},
                                 Program{"cinderlattice.exe", {"__stack_chk_fail", "__memcpy_chk"}}}) {
    SCOPED_TRACE(program.name);
    const RunResult headers = RunIn(".", {objdump, "-p", unpacked + "/" + program.name});
    ASSERT_EQ(headers.status, 0) << headers.err;
    size_t dlls = 0;
    for (size_t at = headers.out.find("DLL Name: "); at != std::string::npos;
         at = headers.out.find("DLL Name: ", at + 1)) {
      std::string dll = headers.out.substr(at + 10, headers.out.find('\n', at) - at - 10);
      for (char& c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_NE(dll.rfind("lib", 0), 0u) << "imports " << dll;
      ++dlls;
    }
    EXPECT_GT(dlls, 0u) << headers.out;
    for (const char* characteristic : {"DYNAMIC_BASE", "NX_COMPAT", "HIGH_ENTROPY_VA"})
      EXPECT_NE(headers.out.find(characteristic), std::string::npos) << characteristic;
    // The zip's programs are stripped; the build's still name what is in them.
    const RunResult symbols = RunIn(".", {objdump, "-t", windows + "/" + program.name});
    ASSERT_EQ(symbols.status, 0) << symbols.err;
    for (const std::string& symbol : program.defines) {
      bool defined = false;
      std::istringstream lines(symbols.out);
      for (std::string line; std::getline(lines, line);) {
        const bool named = line.size() > symbol.size() &&
                           line.compare(line.size() - symbol.size() - 1, std::string::npos, " " + symbol) == 0;
        defined = defined || (named && line.find("(sec  0)") == std::string::npos);
      }
      EXPECT_TRUE(defined) << symbol << " is not in the program";
    }
  }
}

}  // namespace

// A program (with the words before it, such as Wine) run on `args` in `dir`.
static RunResult run(const std::string& dir, std::vector<std::string> program, const std::vector<std::string>& args) {
  program.insert(program.end(), args.begin(), args.end());
  return RunIn(dir, program);
}

// The history too: what either build records, both read back the same, and
// every page and list from it is the same bytes.
TEST(WindowsBuild, SameHistoryAsThisBuild) {
  REQUIRE_WINDOWS_BUILD(windows);
  // Pages say when they were made: the same time for both builds.
  const FixedMadeAt made(1767225600);
  const std::string& wine = WineRun;
  const std::vector<std::string> native = {CompanionPath()},
                                 there = {wine, std::string(windows) + "/cinderlattice.exe"};
  ScratchDir dir;
  const RunResult version = run(dir.path, there, {"--version"});
  ASSERT_EQ(version.status, 0);
  if (version.out.find("without SQLite") != std::string::npos) {
    if (std::getenv("CI")) FAIL() << "CI builds SQLite into the Windows program: " << version.out;
    GTEST_SKIP() << "the Windows build has no history: " << version.out;
  }
  const std::vector<std::vector<EntityRecord>> nights = {
      {HumanRecord("01-01-1999", "Ann", "1.2.3.4", 5, 100), HumanRecord("01-01-1999", "<b>\x1b\x82", "1.2.3.5", 6, 50),
       FilledRecord(KindBank, 1)},
      {HumanRecord("01-01-1999", "Ann", "1.2.3.4", 5, 100), HumanRecord("01-01-1999", "<b>\x1b\x82", "1.2.3.5", 6, 150),
       HumanRecord("01-01-1999", "Cid", "1.2.3.6", 7, 100)},
      {HumanRecord("01-01-1999", "Ann", "1.2.3.4", 5, 100), FilledRecord(KindEmpty, 0),
       HumanRecord("01-01-1999", "Cid", "1.2.3.6", -7, 300)},
  };
  for (size_t n = 0; n < nights.size(); ++n) {
    WriteFileBytes(dir / "User.dat", GameFile(nights[n]));
    const std::string night = "2026-01-1" + std::to_string(n);
    ASSERT_EQ(run(dir.path, native, {"record", "--history", "here.sqlite", "--night", night}).status, 0);
    const RunResult recorded = run(dir.path, there, {"record", "--history", "there.sqlite", "--night", night});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
  }
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"history", "--json"},
                                             {"history"},
                                             {"scores", "--format", "html", "--top", "2", "--title", "Board"},
                                             {"scores", "--format", "ansi"},
                                             {"scores", "--format", "utf8", "--top", "3"},
                                             {"check"}}) {
    std::vector<std::string> args = command;
    for (const char* history : {"here.sqlite", "there.sqlite"}) {
      args = command;
      args.insert(args.end(), {"--history", history});
      const RunResult a = run(dir.path, native, args), b = run(dir.path, there, args);
      EXPECT_EQ(a.status, 0) << command[0] << " " << history << ": " << a.err;
      EXPECT_EQ(b.status, a.status) << command[0] << " " << history;
      EXPECT_TRUE(b.out == a.out) << command[0] << " " << history << "\n" << a.out << "\n" << b.out;
    }
    args = command;
    args.insert(args.end(), {"--history", "there.sqlite"});
    const std::string fromThere = run(dir.path, native, args).out;
    args.back() = "here.sqlite";
    EXPECT_TRUE(fromThere == run(dir.path, native, args).out) << command[0];
  }
}

// A pipe whose reader has gone before the command starts: the Windows
// program, which has no SIGPIPE, ends as quietly, with status 2; a full
// disk is still a failure with its line.
TEST(WindowsBuild, PipeWhoseReaderHasGoneEndsQuietly) {
  REQUIRE_WINDOWS_BUILD(windows);
  const std::string& wine = WineRun;
  const std::string companionExe = std::string(windows) + "/cinderlattice.exe";
  // Wine's own processes started here, not by a run whose output they would hold.
  const std::string warm = "wineserver -p30 </dev/null >/dev/null 2>&1; '" + wine + "' '" + companionExe +
                           "' --version </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(warm.c_str()), 0);
  ScratchDir dir;
  ASSERT_EQ(RunIn(dir.path, {CompanionPath(), "sample", dir.path, "--records", "3000"}).status, 0);
  for (const char* command : {"dump", "scores --format html", "--help"}) {
    const RunResult result =
        RunIn(dir.path, {"bash", "-c",
                         "mkfifo out.fifo && exec 3<>out.fifo 4>out.fifo 3<&- && rm out.fifo; \"$0\" \"$1\" " +
                             std::string(command) + " 2>err.txt >&4; echo $?",
                         wine, companionExe});
    EXPECT_EQ(result.out, "2\n") << command;
    EXPECT_EQ(ReadFileBytes(dir / "err.txt"), "") << command;
  }
  const RunResult full =
      RunIn(dir.path, {"bash", "-c", "\"$0\" \"$1\" dump 2>err.txt >/dev/full; echo $?", wine, companionExe});
  EXPECT_EQ(full.out, "2\n");
  EXPECT_EQ(ReadFileBytes(dir / "err.txt"), "cinderlattice: cannot write the output: No space left on device\n");
}

// The event scheduler's batch file from the download, run by Wine's cmd:
// the Windows nightly runs the cinderlattice-maint.exe beside it, and the
// night's files and status are this build's.
TEST(WindowsBuild, BatchFileRunsTheNightThroughCmd) {
  REQUIRE_WINDOWS_BUILD(windows);
  const std::string& wine = WineRun;
  const std::string unpacked = UnpackedPrograms(windows);
  ASSERT_FALSE(unpacked.empty()) << "no programs unpacked from the zip in " << windows << "/from-zip";
  // Wine's drive Z: is the root of this machine.
  const auto onZ = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return "Z:" + path;
  };
  const std::string world = GameFile(
      {HumanRecord("01-02-1999", "Neo", "1.2.3.4", 5, 700), HumanRecord("01-03-1999", "Trinity", "1.2.3.5", 6, 900)});
  ScratchDir here, there;
  WriteFileBytes(here / "User.dat", world);
  WriteFileBytes(there / "User.dat", world);
  const RunResult linux = RunIn(here.path, {CompanionPath(), "nightly", "--no-record"});
  ASSERT_EQ(linux.status, 0) << linux.err;
  const RunResult night =
      RunIn(there.path, {wine, "cmd", "/c", onZ(unpacked + "/CL-NIGHT.BAT"), onZ(there.path), "--no-record"});
  ASSERT_EQ(night.status, 0) << night.err;
  EXPECT_NE(night.err.find("nightly: run: the maintenance is done"), std::string::npos) << night.err;
  for (const char* name : {"User.dat", "SCORES.TXT", "UserList.Txt", "SCORES.ANS", "TOP.ANS"})
    EXPECT_TRUE(ReadFileBytes(here / name) == ReadFileBytes(there / name)) << name;
  // A folder without a game file: the run's code, and no file at all.
  ScratchDir empty;
  const RunResult refused = RunIn(empty.path, {wine, "cmd", "/c", onZ(unpacked + "/CL-NIGHT.BAT"), onZ(empty.path)});
  EXPECT_EQ(refused.status, 103) << refused.err;
  EXPECT_TRUE(NamesIn(empty.path).empty());
}

// The league across the two: a key pair made by the Windows program, the
// public half one line of base64 of 32 bytes as the league file takes it;
// a night signed by either is the same packet, byte for byte (Ed25519 is
// deterministic, and the sequence number is made to be the same), and each
// takes in the other's.
TEST(WindowsBuild, LeaguePacketSignedThereIsTakenHere) {
  REQUIRE_WINDOWS_BUILD(windows);
  const std::string& wine = WineRun;
  const std::vector<std::string> native = {CompanionPath()},
                                 there = {wine, std::string(windows) + "/cinderlattice.exe"};
  ScratchDir dir;
  ASSERT_EQ(run(dir.path, native, {"sample", ".", "--records", "300", "--seed", "4"}).status, 0);
  ASSERT_EQ(run(dir.path, native, {"record", ".", "--night", "2026-01-10"}).status, 0);
  const RunResult made = run(dir.path, there, {"league", "keygen", "--key", "board.key"});
  if (made.err.find("without libsodium") != std::string::npos) {
    if (std::getenv("CI")) FAIL() << "CI builds libsodium into the Windows program: " << made.err;
    GTEST_SKIP() << "the Windows build has no league: " << made.err;
  }
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out + made.err, "");
  // 32 bytes are 43 base64 digits, the last of them with its low bits unused,
  // and one '='; then the line's end, LF as on Linux.
  const auto isKeyLine = [](const std::string& line) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return line.size() == 45 && line.find_first_not_of(digits) == 43 &&
           std::string("AEIMQUYcgkosw048").find(line[42]) != std::string::npos && line.substr(43) == "=\n";
  };
  const std::string publicKey = ReadFileBytes(dir / "board.key.pub"), secret = ReadFileBytes(dir / "board.key");
  EXPECT_TRUE(isKeyLine(publicKey)) << publicKey;
  EXPECT_TRUE(isKeyLine(secret)) << "the secret key file is not one line of its 32 bytes";
  EXPECT_NE(secret, publicKey);
  WriteFileBytes(dir / "league.txt", "league Cinder League\nnode 1 \"Board 1\" " + publicKey);

  // The night out of each, with the same sequence number next.
  const std::vector<std::string> exportNight = {"league", "export",  ".",         "--league-file", "league.txt",
                                                "--node", "1",       "--key",     "board.key",     "--outbound",
                                                "out",    "--night", "2026-01-10"};
  std::filesystem::create_directory(dir / "out");
  WriteFileBytes(dir / "board.key.sequence", "4000000000\n");
  const RunResult fromThere = run(dir.path, there, exportNight);
  ASSERT_EQ(fromThere.status, 0) << fromThere.err;
  std::filesystem::rename(dir / "out", dir / "from-windows");
  std::filesystem::create_directory(dir / "out");
  WriteFileBytes(dir / "board.key.sequence", "4000000000\n");
  const RunResult fromHere = run(dir.path, native, exportNight);
  ASSERT_EQ(fromHere.status, 0) << fromHere.err;
  EXPECT_EQ(fromThere.out, fromHere.out);
  EXPECT_EQ(fromThere.err, fromHere.err);
  const std::set<std::string> names = NamesIn(dir / "out");
  ASSERT_EQ(names, std::set<std::string>{"cl1-20260110-4000000001.league"});
  EXPECT_EQ(NamesIn(dir / "from-windows"), names);
  const std::string packet = ReadFileBytes(dir / "from-windows/" + *names.begin());
  EXPECT_TRUE(packet == ReadFileBytes(dir / "out/" + *names.begin())) << packet;

  // Each takes in the other's.
  const RunResult takenHere = run(dir.path, native,
                                  {"league", "import", "--league-file", "league.txt", "--inbound", "from-windows",
                                   "--league-history", "here.sqlite"});
  EXPECT_EQ(takenHere.status, 0) << takenHere.err;
  EXPECT_EQ(takenHere.err, "");
  EXPECT_NE(takenHere.out.find("took " + *names.begin() + ": node 1, Board 1,"), std::string::npos) << takenHere.out;
  const RunResult takenThere =
      run(dir.path, there,
          {"league", "import", "--league-file", "league.txt", "--inbound", "out", "--league-history", "there.sqlite"});
  EXPECT_EQ(takenThere.status, 0) << takenThere.err;
  EXPECT_EQ(takenThere.out, takenHere.out);
  EXPECT_TRUE(NamesIn(dir / "from-windows").empty());
  EXPECT_TRUE(NamesIn(dir / "out").empty());
}
