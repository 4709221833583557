// The history under real faults: `record` killed at each step of its
// transaction, a disk that fills, readers beside a writer, and, as root,
// a directory that another account owns with that account's links, FIFOs
// and files in the history's place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root: the game's own, here

// A world of `records` records, nine in ten human, from `seed`.
std::string SampleWorld(int records, int seed) {
  ScratchDir dir;
  const RunResult made = Companion(dir.path, {"sample", dir.path, "--records", std::to_string(records), "--humans",
                                              "90", "--seed", std::to_string(seed)});
  EXPECT_EQ(made.status, 0) << made.err;
  return ReadFileBytes(dir / "User.dat");
}

// `history --json` of the history at `path`, or the failure.
std::string NightsIn(const std::string& path) {
  const RunResult shown = Companion("/", {"history", "--json", "--history", path});
  return shown.status == 0 ? shown.out : "status " + std::to_string(shown.status) + ": " + shown.err;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The history of night one, and of nights one and two, recorded whole.
struct TwoNights {
  ScratchDir dir;
  std::string one, both, oneFile;
  TwoNights(int records) {
    ::mkdir((dir / "w1").c_str(), 0755);
    ::mkdir((dir / "w2").c_str(), 0755);
    WriteFileBytes(dir / "w1/User.dat", SampleWorld(records, 1));
    WriteFileBytes(dir / "w2/User.dat", SampleWorld(records, 2));
    EXPECT_EQ(
        Companion(dir.path, {"record", dir / "w1", "--history", dir / "one.sqlite", "--night", "2026-01-01"}).status,
        0);
    oneFile = ReadFileBytes(dir / "one.sqlite");
    WriteFileBytes(dir / "both.sqlite", oneFile);
    EXPECT_EQ(
        Companion(dir.path, {"record", dir / "w2", "--history", dir / "both.sqlite", "--night", "2026-01-02"}).status,
        0);
    one = NightsIn(dir / "one.sqlite");
    both = NightsIn(dir / "both.sqlite");
  }
};

// Killed at any step of its transaction, `record` leaves the history with
// the night whole or not at all, and readable by every reader.
TEST(HistoryFaults, KilledRecordLeavesTheNightWholeOrAbsent) {
  REQUIRE_TOOL("strace");
  TwoNights nights(20000);
  ASSERT_GT(Count(nights.both, "\n"), Count(nights.one, "\n"));
  const struct {
    const char* step;
    const char* inject;
  } cases[] = {
      {"first journal write", "pwrite64:signal=SIGKILL:when=1"},
      {"a later journal write", "pwrite64:signal=SIGKILL:when=10"},
      {"writing the pages", "pwrite64:signal=SIGKILL:when=40"},
      {"late in the pages", "pwrite64:signal=SIGKILL:when=90"},
      {"syncing the journal", "fdatasync:signal=SIGKILL:when=1"},
      {"syncing the folder", "fdatasync:signal=SIGKILL:when=2"},
      {"syncing the journal's header", "fdatasync:signal=SIGKILL:when=3"},
      {"syncing the history", "fdatasync:signal=SIGKILL:when=4"},
      {"deleting the journal (the commit)", "unlink:signal=SIGKILL:when=1"},
  };
  int absent = 0, whole = 0;
  for (const auto& c : cases) {
    const std::string path = nights.dir / "killed.sqlite";
    WriteFileBytes(path, nights.oneFile);
    ::unlink((path + "-journal").c_str());
    const RunResult killed =
        RunIn(nights.dir.path, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                std::string("inject=") + c.inject, CompanionPath(), "record", nights.dir / "w2",
                                "--history", path, "--night", "2026-01-02"});
    EXPECT_NE(killed.status, 2) << c.step << ": " << killed.err;
    // A reader first: it must cope with what the kill left.
    const std::string after = NightsIn(path);
    EXPECT_TRUE(after == nights.one || after == nights.both) << c.step << ": " << after.substr(0, 300);
    absent += after == nights.one;
    whole += after == nights.both;
    const RunResult check = Companion("/", {"check", nights.dir / "w1", "--history", path});
    EXPECT_EQ(check.status, 0) << c.step << ": " << check.out << check.err;
    // And recording again completes it.
    EXPECT_EQ(Companion("/", {"record", nights.dir / "w2", "--history", path, "--night", "2026-01-02"}).status, 0);
    EXPECT_EQ(NightsIn(path), nights.both) << c.step;
  }
  // The kills landed inside the transaction, not only around it.
  EXPECT_EQ(absent, 9);
  EXPECT_EQ(whole, 0);
}

// Each page of a year-like history damaged in turn: `record` refuses it,
// with its line and the file as it was, where the night's write reads that
// page; where it does not, the night is recorded beside the damage, which
// `check --history` still finds. Neither whole-file check is paid per write.
TEST(HistoryFaults, EachDamagedPageIsRefusedByTheWriteOrFoundByTheCheck) {
  ScratchDir dir;
  ::mkdir((dir / "w").c_str(), 0755);
  for (int n = 1; n <= 8; ++n) {
    WriteFileBytes(dir / "w/User.dat", SampleWorld(700, n % 3 == 0 ? n - 1 : n));
    ASSERT_EQ(Companion(dir.path, {"record", dir / "w", "--history", dir / "year.sqlite", "--night",
                                   "2026-01-0" + std::to_string(n)})
                  .status,
              0);
  }
  const std::string year = ReadFileBytes(dir / "year.sqlite");
  const size_t page = static_cast<size_t>(static_cast<uint8_t>(year[16]) << 8 | static_cast<uint8_t>(year[17]));
  ASSERT_GE(year.size() / page, 20u);
  WriteFileBytes(dir / "w/User.dat", SampleWorld(700, 9));
  const std::string path = dir / "damaged.sqlite";
  int refused = 0, found = 0;
  for (size_t at = page; at < year.size(); at += page) {
    std::string file = year;
    file.replace(at, page, std::string(page, '\x55'));
    WriteFileBytes(path, file);
    const std::string what = "page " + std::to_string(at / page + 1);
    const RunResult recorded = Companion(dir.path, {"record", dir / "w", "--history", path, "--night", "2026-01-09"});
    if (recorded.status != 0) {
      EXPECT_EQ(recorded.status, 2) << what;
      EXPECT_EQ(recorded.err.find("cinderlattice: record: " + path + ": damaged ("), 0u)
          << what << ": " << recorded.err;
      EXPECT_TRUE(ReadFileBytes(path) == file) << what;
      ++refused;
      continue;
    }
    const RunResult check = Companion(dir.path, {"check", dir / "w", "--history", path});
    EXPECT_EQ(check.status, 1) << what;
    EXPECT_NE(check.out.find(path + ": damaged (SQLite's integrity check: "), std::string::npos)
        << what << ": " << check.out;
    ++found;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(found, 0);
  // A free list that names a page in use would have the write take that
  // page for its own: refused, whichever page it names.
  WriteFileBytes(path, year);
  for (const char* night : {"2026-01-05", "2026-01-08"})
    ASSERT_EQ(Companion(dir.path, {"forget", dir / "w", "--history", path, "--night", night}).status, 0);
  const std::string freed = ReadFileBytes(path);
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(freed[at + i]);
    return value;
  };
  const size_t trunk = word(32);
  ASSERT_GT(word(36), 1u);                      // free pages
  ASSERT_GT(word((trunk - 1) * page + 4), 0u);  // the trunk's leaves
  for (uint32_t live = 2; live <= freed.size() / page; ++live) {
    bool isFree = live == trunk;
    for (uint32_t i = 0; i < word((trunk - 1) * page + 4); ++i)
      isFree = isFree || word((trunk - 1) * page + 8 + 4 * i) == live;
    if (isFree) continue;
    std::string file = freed;
    for (size_t i = 0; i < 4; ++i) file[(trunk - 1) * page + 8 + i] = static_cast<char>(live >> (24 - 8 * i));
    WriteFileBytes(path, file);
    const RunResult recorded = Companion(dir.path, {"record", dir / "w", "--history", path, "--night", "2026-01-09"});
    EXPECT_EQ(recorded.status, 2) << "free list naming page " << live;
    EXPECT_EQ(recorded.err.find("cinderlattice: record: " + path + ": damaged ("), 0u) << live << ": " << recorded.err;
    EXPECT_TRUE(ReadFileBytes(path) == file) << live;
  }
}

// A disk that fills while a night is written fails that night with one
// line; every night before it stays as it was.
TEST(HistoryFaults, FullDiskFailsTheNightAndKeepsTheOthers) {
  REQUIRE_TOOL("unshare");
  ScratchDir dir;
  const int nights = 8;
  for (int n = 1; n <= nights; ++n) {
    const std::string world = dir / ("w" + std::to_string(n));
    ::mkdir(world.c_str(), 0755);
    WriteFileBytes(world + "/User.dat", SampleWorld(2500, n));
  }
  ::mkdir((dir / "small").c_str(), 0755);
  const std::string script =
      "mount -t tmpfs -o size=1200k,mode=0755 none small || exit 9\n"
      "for n in 1 2 3 4 5 6 7 8; do\n"
      "  \"$0\" record w$n --history small/h.sqlite --night 2026-01-0$n 2>>errors; echo $? >>statuses\n"
      "done\n"
      "ls small >listing; cp small/h.sqlite after.sqlite\n";
  const RunResult run =
      RunIn(dir.path, {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, CompanionPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string statuses = ReadFileBytes(dir / "statuses");
  const size_t failedAt = statuses.find('2') / 2;  // one digit and a newline a night
  ASSERT_NE(statuses.find('2'), std::string::npos) << "the disk never filled: " << statuses;
  ASSERT_GE(failedAt, 1u) << statuses;
  const std::string full = "cinderlattice: record: small/h.sqlite: cannot write: the disk is full\n";
  EXPECT_EQ(ReadFileBytes(dir / "errors").substr(0, full.size()), full);
  EXPECT_EQ(ReadFileBytes(dir / "listing"), "h.sqlite\n");  // no journal left behind
  // The same nights recorded where there is room.
  for (size_t n = 1; n <= failedAt; ++n)
    ASSERT_EQ(Companion(dir.path, {"record", dir / ("w" + std::to_string(n)), "--history", dir / "roomy.sqlite",
                                   "--night", "2026-01-0" + std::to_string(n)})
                  .status,
              0);
  EXPECT_EQ(NightsIn(dir / "after.sqlite"), NightsIn(dir / "roomy.sqlite"));
  EXPECT_EQ(Companion(dir.path, {"check", dir / "w1", "--history", dir / "after.sqlite"}).out, "");
}

// A history of each earlier form is brought up to this one by the next
// night's record, whole, in the night's own transaction: on a disk too full
// for that, the night fails with its line and the file stays as it was, in
// its own form; given room, the same night upgrades it and reads as the
// nights recorded by this build.
TEST(HistoryFaults, UpgradeOnAFullDiskLeavesTheEarlierFormAsItWas) {
  REQUIRE_TOOL("unshare");
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  for (int n = 1; n <= 4; ++n) {
    const std::string world = dir / ("w" + std::to_string(n));
    ::mkdir(world.c_str(), 0755);
    WriteFileBytes(world + "/User.dat", SampleWorld(3000, n));
    if (n < 4) {
      ASSERT_EQ(Companion(dir.path, {"record", world, "--history", dir / "made.sqlite", "--night",
                                     "2026-01-0" + std::to_string(n)})
                    .status,
                0);
    }
  }
  const struct {
    int version;
    std::string sql;
  } forms[] = {
      {1, std::string(ClosedRunsSql) +
              "DROP TABLE ranks; DROP INDEX runsByFirst; DROP INDEX runsByPlayer; PRAGMA user_version = 1; VACUUM"},
      {2, std::string(ClosedRunsSql) + "DROP TABLE ranks; PRAGMA user_version = 2; VACUUM"},
      {3, std::string(ClosedRunsSql) + "PRAGMA user_version = 3; VACUUM"},
      {4, std::string(Form4Sql) + "VACUUM"},
  };
  for (const auto& form : forms) {
    const std::string old = dir / ("v" + std::to_string(form.version) + ".sqlite");
    WriteFileBytes(old, ReadFileBytes(dir / "made.sqlite"));
    ASSERT_EQ(RunIn(dir.path, {"sqlite3", old, form.sql}).status, 0);
    const std::string before = ReadFileBytes(old), nights = NightsIn(old);
    // Room for the file and a few pages of journal, not for the upgrade.
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(before.size() / 1024 + 64) +
        "k,mode=0755 none small || exit 9\n"
        "cp '" +
        old +
        "' small/h.sqlite\n"
        "\"$0\" record w4 --history small/h.sqlite --night 2026-01-04 2>errors; echo $? >status\n"
        "ls small >listing; cp small/h.sqlite after.sqlite\n";
    ::mkdir((dir / "small").c_str(), 0755);
    const RunResult run =
        RunIn(dir.path, {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, CompanionPath()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "status"), "2\n") << form.version;
    EXPECT_EQ(ReadFileBytes(dir / "errors"), "cinderlattice: record: small/h.sqlite: cannot write: the disk is full\n")
        << form.version;
    EXPECT_EQ(ReadFileBytes(dir / "listing"), "h.sqlite\n") << form.version;
    EXPECT_TRUE(ReadFileBytes(dir / "after.sqlite") == before) << form.version;
    EXPECT_EQ(NightsIn(dir / "after.sqlite"), nights) << form.version;
    // With room, the same night upgrades it to what this build records.
    ASSERT_EQ(Companion(dir.path, {"record", dir / "w4", "--history", old, "--night", "2026-01-04"}).status, 0);
    EXPECT_EQ(RunIn(dir.path, {"sqlite3", old, "PRAGMA user_version"}).out, "5\n") << form.version;
    WriteFileBytes(dir / "whole.sqlite", ReadFileBytes(dir / "made.sqlite"));
    ASSERT_EQ(
        Companion(dir.path, {"record", dir / "w4", "--history", dir / "whole.sqlite", "--night", "2026-01-04"}).status,
        0);
    EXPECT_EQ(NightsIn(old), NightsIn(dir / "whole.sqlite")) << form.version;
    EXPECT_EQ(Companion(dir.path, {"check", dir / "w4", "--history", old}).out, "") << form.version;
  }
}

// A league history of the first form, which kept no digests, is read as
// it is and brought up to this one, whole, by the first import that takes
// a packet: on a disk too full for that, the import fails with its line
// and the file stays as it was; given room, the packet is taken, and a
// copy of it that comes again is a duplicate.
TEST(HistoryFaults, LeagueHistoryUpgradeOnAFullDiskLeavesTheFirstFormAsItWas) {
  REQUIRE_TOOL("unshare");
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  const std::string board = dir / "board";
  ::mkdir(board.c_str(), 0755);
  WriteFileBytes(board + "/User.dat", SampleWorld(3000, 5));
  ASSERT_EQ(Companion(dir.path, {"league", "keygen", "--key", dir / "board.key"}).status, 0);
  WriteFileBytes(dir / "league.txt",
                 "league Cinder League\nnode 1 \"Board One\" " + ReadFileBytes(dir / "board.key.pub"));
  for (const char* folder : {"in", "small"}) ::mkdir((dir / folder).c_str(), 0755);
  const auto send = [&](const char* night) {
    ASSERT_EQ(Companion(dir.path, {"record", board, "--night", night}).status, 0);
    const RunResult sent = Companion(dir.path, {"league", "export", board, "--league-file", dir / "league.txt",
                                                "--node", "1", "--key", dir / "board.key", "--outbound", dir / "in"});
    ASSERT_EQ(sent.status, 0) << sent.err;
  };
  const auto import = [&](const std::string& history) {
    return Companion(dir.path, {"league", "import", "--league-file", dir / "league.txt", "--inbound", dir / "in",
                                "--league-history", history});
  };
  const auto table = [&](const std::string& history) {
    const RunResult shown = Companion(dir.path, {"scores", "--league", history, "--format", "html"},
                                      {"env", "SOURCE_DATE_EPOCH=1800000000"});
    return shown.status == 0 ? shown.out : "status " + std::to_string(shown.status) + ": " + shown.err;
  };
  send("2026-01-01");
  ASSERT_EQ(import(dir / "made.sqlite").status, 0);
  const std::string old = dir / "v1.sqlite";
  WriteFileBytes(old, ReadFileBytes(dir / "made.sqlite"));
  ASSERT_EQ(RunIn(dir.path, {"sqlite3", old, "DROP TABLE digests; PRAGMA user_version = 1; VACUUM"}).status, 0);
  EXPECT_EQ(table(old), table(dir / "made.sqlite")) << "the first form is read as it is";
  send("2026-01-02");
  const std::string packet = *NamesIn(dir / "in").begin(), bytes = ReadFileBytes(dir / ("in/" + packet));
  const std::string before = ReadFileBytes(old);
  // Room for the file, not for its journal.
  const std::string script = "mount -t tmpfs -o size=" + std::to_string(before.size() / 1024 + 8) +
                             "k,mode=0755 none small || exit 9\n"
                             "cp '" +
                             old +
                             "' small/l.sqlite\n"
                             "\"$0\" league import --league-file league.txt --inbound in --league-history "
                             "small/l.sqlite 2>errors; echo $? >status\n"
                             "ls small >listing; cp small/l.sqlite after.sqlite\n";
  const RunResult run =
      RunIn(dir.path, {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, CompanionPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "status"), "2\n");
  EXPECT_EQ(ReadFileBytes(dir / "errors"),
            "cinderlattice: league import: small/l.sqlite: cannot write: the disk is full; no packet was taken\n");
  EXPECT_EQ(ReadFileBytes(dir / "listing"), "l.sqlite\n");
  EXPECT_TRUE(ReadFileBytes(dir / "after.sqlite") == before);
  EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{packet});
  // With room, the import upgrades it, and holds what this build's own does.
  WriteFileBytes(dir / "whole.sqlite", ReadFileBytes(dir / "made.sqlite"));
  ASSERT_EQ(import(old).status, 0);
  EXPECT_EQ(RunIn(dir.path, {"sqlite3", old, "PRAGMA user_version"}).out, "2\n");
  WriteFileBytes(dir / ("in/" + packet), bytes);
  ASSERT_EQ(import(dir / "whole.sqlite").status, 0);
  EXPECT_EQ(table(old), table(dir / "whole.sqlite"));
  WriteFileBytes(dir / ("in/" + packet), bytes);
  const RunResult again = import(old);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "duplicate " + packet + ": the same packet as the one of node 1 for the night 2026-01-02, " +
                           "taken already; removed\n");
}

// Readers beside a writer wait for it and see one night or the other whole.
TEST(HistoryFaults, ReadersBesideAWriterSeeWholeNights) {
  TwoNights nights(30000);
  const std::string path = nights.dir / "busy.sqlite";
  const size_t oneLines = Count(nights.one, "\n"), bothLines = Count(nights.both, "\n");
  ASSERT_GT(bothLines, oneLines);
  for (int round = 0; round < 3; ++round) {
    WriteFileBytes(path, nights.oneFile);
    const std::string script =
        "\"$0\" record w2 --history busy.sqlite --night 2026-01-02 & writer=$!\n"
        "for i in 1 2 3 4 5 6 7 8; do\n"
        "  \"$0\" history --json --history busy.sqlite | wc -l; echo \"history $?\"\n"
        "  \"$0\" scores --format html --history busy.sqlite --top 5 | grep -o 'Standings of [0-9-]*'\n"
        "done\n"
        "wait $writer; echo \"writer $?\"\n";
    const RunResult run = RunIn(nights.dir.path, {"sh", "-c", script, CompanionPath()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Count(run.out, "history 0\n"), 8u) << run.out;
    EXPECT_EQ(Count(run.out, "writer 0\n"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "Standings of 2026-01-0"), 8u) << run.out;
    for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = run.out.substr(at, end - at);
      if (line.empty() || line[0] < '0' || line[0] > '9') continue;
      const size_t lines = std::stoul(line);
      EXPECT_TRUE(lines == oneLines || lines == bothLines) << lines;
    }
    EXPECT_EQ(NightsIn(path), nights.both);
  }
}

// What the account can put at the history's names: a link, a FIFO, a
// directory. Each is refused at once, and nothing is written anywhere.
TEST(HistoryFaults, NothingButAFileIsTakenAtTheHistorysNames) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile({HumanRecord("01-01-1999", "Neo", "1.2.3.4", 5, 6)}));
  WriteFileBytes(dir / "elsewhere", "not a history, not to be touched");
  const struct {
    const char* name;
    const char* at;
    int (*plant)(const std::string& path, const std::string& elsewhere);
    const char* reason;
  } cases[] = {
      {"link to a file", "history.sqlite",
       [](const std::string& p, const std::string& e) { return ::symlink(e.c_str(), p.c_str()); },
       " is a link; a history is never followed through one"},
      {"dangling link", "history.sqlite",
       [](const std::string& p, const std::string& e) { return ::symlink((e + "-new").c_str(), p.c_str()); },
       " is a link; a history is never followed through one"},
      {"FIFO", "history.sqlite", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0644); },
       " is not a regular file"},
      {"directory", "history.sqlite", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0755); },
       " is not a regular file"},
      {"journal a link", "history.sqlite-journal",
       [](const std::string& p, const std::string& e) { return ::symlink(e.c_str(), p.c_str()); },
       " is a link; a history is never followed through one"},
      {"journal a FIFO", "history.sqlite-journal",
       [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0644); }, " is not a regular file"},
  };
  for (const auto& c : cases) {
    ScratchDir game;
    WriteFileBytes(game / "User.dat", ReadFileBytes(dir / "User.dat"));
    // A journal's name matters only beside a history.
    if (std::string(c.at) != "history.sqlite") {
      ASSERT_EQ(Companion(game.path, {"record", game.path, "--night", "2026-01-01"}).status, 0);
    }
    const std::string planted = game / c.at;
    ASSERT_EQ(c.plant(planted, dir / "elsewhere"), 0) << c.name;
    for (const char* command : {"record", "history"}) {
      const RunResult result = RunIn(game.path, {"timeout", "10", CompanionPath(), command, game.path});
      EXPECT_EQ(result.status, 2) << c.name << ": " << command;
      EXPECT_EQ(result.err, std::string("cinderlattice: ") + command + ": " + game / "history.sqlite" + ": " + planted +
                                c.reason + "\n")
          << c.name;
    }
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), "not a history, not to be touched") << c.name;
    EXPECT_FALSE(FileExists(dir / "elsewhere-new")) << c.name;
  }
}

// Started as root, `record` becomes the owner of the history's directory:
// the history belongs to that account, and a link it planted reaches only
// what it could reach itself.
TEST(HistoryFaults, RootRecordsAsTheDirectorysOwner) {
  REQUIRE_ROOT("it makes files owned by other accounts");
  ScratchDir top;
  ::chmod(top.path.c_str(), 0755);
  const std::string game = top / "game", secret = top / "secret";
  ::mkdir(game.c_str(), 0755);
  WriteFileBytes(game + "/User.dat", GameFile({HumanRecord("01-01-1999", "Neo", "1.2.3.4", 5, 6)}));
  WriteFileBytes(secret, "root's own\n");
  ::chmod(secret.c_str(), 0600);
  ASSERT_EQ(::chown(game.c_str(), Other, Other), 0);

  ASSERT_EQ(Companion(game, {"record", game, "--night", "2026-01-01"}).status, 0);
  struct stat info;
  ASSERT_EQ(::stat((game + "/history.sqlite").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, Other);
  EXPECT_EQ(info.st_gid, Other);
  EXPECT_EQ(Count(NightsIn(game + "/history.sqlite"), "\n"), 1u);

  // The account's history, but a journal name linked to root's secret: the
  // link is refused, and the owner could not have opened the target anyway.
  ASSERT_EQ(::symlink(secret.c_str(), (game + "/history.sqlite-journal").c_str()), 0);
  ASSERT_EQ(::lchown((game + "/history.sqlite-journal").c_str(), Other, Other), 0);
  EXPECT_EQ(Companion(game, {"record", game, "--night", "2026-01-02"}).status, 2);
  EXPECT_EQ(ReadFileBytes(secret), "root's own\n");
  ::unlink((game + "/history.sqlite-journal").c_str());

  // A history whose name is the account's link to root's secret.
  ::unlink((game + "/history.sqlite").c_str());
  ASSERT_EQ(::symlink(secret.c_str(), (game + "/history.sqlite").c_str()), 0);
  EXPECT_EQ(Companion(game, {"record", game, "--night", "2026-01-03"}).status, 2);
  EXPECT_EQ(ReadFileBytes(secret), "root's own\n");

  // In a root-owned directory that others may write, root refuses.
  const std::string shared = top / "shared";
  ::mkdir(shared.c_str(), 0755);
  ::chmod(shared.c_str(), 0775);
  ASSERT_EQ(::chown(shared.c_str(), 0, Other), 0);
  const RunResult refused =
      Companion(game, {"record", game, "--history", shared + "/h.sqlite", "--night", "2026-01-04"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "cinderlattice: record: refusing to run as root in " + shared + ", which other accounts may write\n");
  EXPECT_FALSE(FileExists(shared + "/h.sqlite"));

  // The account itself, in a directory only root may write: one line, and
  // nothing is made.
  const std::string rootOnly = top / "root-only";
  ::mkdir(rootOnly.c_str(), 0755);
  const RunResult denied = RunIn(game, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CompanionPath(),
                                        "record", game, "--history", rootOnly + "/h.sqlite", "--night", "2026-01-05"});
  EXPECT_EQ(denied.status, 2);
  EXPECT_EQ(denied.err, "cinderlattice: record: " + rootOnly + "/h.sqlite: cannot create: Permission denied\n");
  EXPECT_FALSE(FileExists(rootOnly + "/h.sqlite"));
}

}  // namespace

namespace {

// The account's words before a program: root becomes it; anyone else runs as itself.
std::vector<std::string> AsTheAccount() {
  if (::geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// A game directory of the account's with one recorded night, and another
// folder beside it: the account's own, or, where `rootsVault`, root's alone.
struct PlantedWorld {
  ScratchDir top;
  std::string game, vault;
  PlantedWorld(bool rootsVault) : game(top / "game"), vault(top / "vault") {
    ::chmod(top.path.c_str(), 0755);
    ::mkdir(game.c_str(), 0755);
    ::mkdir(vault.c_str(), 0755);
    WriteFileBytes(game + "/User.dat", GameFile({HumanRecord("01-01-1999", "Neo", "1.2.3.4", 5, 6)}));
    EXPECT_EQ(Companion(game, {"record", game, "--night", "2026-01-01"}).status, 0);
    WriteFileBytes(vault + "/keep", "not to be removed\n");
    if (::geteuid() == 0) {
      for (const std::string& name : {game, game + "/User.dat", game + "/history.sqlite"})
        EXPECT_EQ(::chown(name.c_str(), Other, Other), 0);
      if (!rootsVault) {
        EXPECT_EQ(::chown(vault.c_str(), Other, Other), 0);
      }
    }
  }
};

// What a command given the history shows of a refusal: its one line.
struct HistoryCommand {
  const char* name;
  std::vector<std::string> args;
};
std::vector<HistoryCommand> HistoryCommands(const std::string& game) {
  const std::string history = game + "/history.sqlite";
  return {{"record", {"record", game, "--night", "2026-01-02"}},
          {"history", {"history", game}},
          {"scores", {"scores", "--format", "html", "--history", history}},
          {"check", {"check", game, "--history", history}}};
}

// A journal planted by the account names a file for SQLite to open and
// remove: a file in another folder, or a FIFO that would stall the open for
// good. Nothing it names is opened or removed, by the account or by root;
// each command ends at once with its line, and the history stays whole.
void RefusesWhatAJournalNames(const std::vector<std::string>& as, bool rootsVault) {
  const struct {
    const char* what;
    bool fifo;
  } targets[] = {{"a file elsewhere", false}, {"a FIFO beside the history", true}};
  for (const auto& target : targets) {
    PlantedWorld world(rootsVault);
    const std::string named = target.fifo ? world.game + "/stall" : world.vault + "/keep";
    if (target.fifo) {
      ASSERT_EQ(::mkfifo(named.c_str(), 0644), 0);
    }
    const std::string history = world.game + "/history.sqlite", journalName = history + "-journal";
    const std::string before = ReadFileBytes(history), journal = HotJournalNaming(before, named);
    const std::string nights = NightsIn(history);
    for (const HistoryCommand& command : HistoryCommands(world.game)) {
      WriteFileBytes(journalName, journal);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(journalName.c_str(), Other, Other), 0);
      }
      std::vector<std::string> argv = as;
      for (const std::string& word : {std::string("timeout"), std::string("20"), CompanionPath()}) argv.push_back(word);
      argv.insert(argv.end(), command.args.begin(), command.args.end());
      const RunResult result = RunIn(world.game, argv);
      EXPECT_EQ(result.status, 2) << target.what << ": " << command.name << ": " << result.err;
      EXPECT_EQ(result.err, std::string("cinderlattice: ") + command.name + ": " + history +
                                ": refused: its journal names another file, " + named +
                                ", as no history's journal does (remove " + journalName + " if no record is running)\n")
          << target.what;
      EXPECT_EQ(result.out, "") << target.what << ": " << command.name;
      if (!target.fifo) {
        EXPECT_EQ(ReadFileBytes(named), "not to be removed\n") << target.what << ": " << command.name;
      }
      struct stat info;
      EXPECT_TRUE(::lstat(named.c_str(), &info) == 0 && (target.fifo ? S_ISFIFO(info.st_mode) : S_ISREG(info.st_mode)))
          << target.what << ": " << command.name;
      EXPECT_TRUE(ReadFileBytes(journalName) == journal) << target.what << ": " << command.name;
      EXPECT_TRUE(ReadFileBytes(history) == before) << target.what << ": " << command.name;
    }
    // Once the planted journal is gone, the history reads as it did.
    ::unlink(journalName.c_str());
    EXPECT_EQ(NightsIn(history), nights) << target.what;
  }
}

TEST(HistoryFaults, WhatAPlantedJournalNamesIsNeverTouchedByTheAccount) {
  RefusesWhatAJournalNames(AsTheAccount(), false);
}

TEST(HistoryFaults, WhatAPlantedJournalNamesIsNeverTouchedByRoot) {
  REQUIRE_ROOT("it makes files owned by other accounts");
  RefusesWhatAJournalNames({}, true);
}

// The journal's name is fine when it is checked; then, while the command
// waits for the lock that the account holds, the account puts a FIFO there
// and lets go. The command's open of it does not block: it ends with its
// line, as the account and as root.
void RefusesAJournalSwappedForAFifo(const std::vector<std::string>& as) {
  PlantedWorld world(false);
  const std::string history = world.game + "/history.sqlite";
  std::string words;
  for (const std::string& word : as) words += word + " ";
  // The holder takes the lock and says so; the command starts and waits
  // on it (its history open); the FIFO goes in; the holder lets go.
  const std::string script =
      "cd '" + world.game +
      "' || exit 90\n"
      "{ echo 'BEGIN EXCLUSIVE;'; echo '.shell touch locked'; while [ ! -e go ]; do sleep 0.02; done;"
      " echo 'COMMIT;'; } | " +
      words +
      "sqlite3 history.sqlite &\n"
      "while [ ! -e locked ]; do sleep 0.02; done\n"
      "( exec " +
      words + "'" + CompanionPath() +
      "' history . >out 2>err ) &\n"
      "command=$!\n"
      "until ls -l /proc/$command/fd 2>/dev/null | grep -q 'history.sqlite$'; do sleep 0.02; done\n"
      "sleep 0.2\n" +
      words +
      "mkfifo history.sqlite-journal\n"
      "touch go\n"
      "for i in $(seq 500); do kill -0 $command 2>/dev/null || break; sleep 0.02; done\n"
      "if kill -0 $command 2>/dev/null; then kill -9 $command; wait $command; echo hung; exit 0; fi\n"
      "wait $command; echo $?\n";
  const RunResult run = RunIn(world.game, {"bash", "-c", script});
  EXPECT_EQ(run.out, "2\n") << run.err;
  // Refused where it was checked, or, had it been swapped later still, where it was opened: the same words.
  EXPECT_EQ(ReadFileBytes(world.game + "/err"),
            "cinderlattice: history: ./history.sqlite: ./history.sqlite-journal is not a regular file\n");
  struct stat info;
  EXPECT_TRUE(::lstat((history + "-journal").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

TEST(HistoryFaults, AJournalSwappedForAFifoDuringTheWaitIsRefusedToTheAccount) {
  REQUIRE_TOOL("sqlite3");
  RefusesAJournalSwappedForAFifo(AsTheAccount());
}

TEST(HistoryFaults, AJournalSwappedForAFifoDuringTheWaitIsRefusedToRoot) {
  REQUIRE_TOOL("sqlite3");
  REQUIRE_ROOT("it makes files owned by other accounts");
  RefusesAJournalSwappedForAFifo({});
}

// Started as root, the readers too act as the owner of the directory they
// work in: the world's for a command on a world, the history's folder for
// one given only a history. What the account planted there reaches only
// what the account itself could read.
TEST(HistoryFaults, RootReadsAsTheDirectorysOwner) {
  REQUIRE_ROOT("it makes files owned by other accounts");
  PlantedWorld world(true);
  const std::string secret = world.vault + "/secret";
  WriteFileBytes(secret, GameFile({HumanRecord("01-01-1999", "RootsOwn", "9.9.9.9", 7, 8)}));
  ::chmod(secret.c_str(), 0600);
  // The account's world is a link to root's file.
  const std::string game = world.game + "/User.dat";
  ::unlink(game.c_str());
  ASSERT_EQ(::symlink(secret.c_str(), game.c_str()), 0);
  ASSERT_EQ(::lchown(game.c_str(), Other, Other), 0);
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"dump", world.game}, {"scores", world.game, "--format", "utf8"}, {"check", world.game}}) {
    const RunResult result = Companion("/", command);
    EXPECT_EQ(result.status, 2) << command[0] << ": " << result.out;
    EXPECT_EQ(result.out.find("RootsOwn"), std::string::npos) << command[0];
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << command[0] << ": " << result.err;
  }
  // A history in the account's folder that only root may read.
  const std::string history = world.game + "/history.sqlite";
  ASSERT_EQ(::chown(history.c_str(), 0, 0), 0);
  ::chmod(history.c_str(), 0600);
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"history", "--history", history}, {"scores", "--format", "html", "--history", history}}) {
    const RunResult result = Companion("/", command);
    EXPECT_EQ(result.status, 2) << command[0] << ": " << result.out;
    EXPECT_EQ(result.out, "") << command[0];
    EXPECT_EQ(result.err, "cinderlattice: " + command[0] + ": " + history + ": cannot open: Permission denied\n")
        << command[0];
  }
}

}  // namespace
