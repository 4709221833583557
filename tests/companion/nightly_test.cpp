// `nightly`: each step of the night, the statuses it ends with, and that
// nothing is published over a failed night.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

constexpr uid_t Other = 65534;  // an account that is not root: the game's own, here

const std::string Yesterday = "yesterday's bulletin\r\n";

std::string world() {
  return GameFile({HumanRecord("07-04-1999", "Neo", "003.012.004.015", 5, 600),
                   HumanRecord("07-05-1999", "Trinity", "003.012.004.016", 9, 900), FilledRecord(KindBank, 1)});
}

// A game directory as the night before left it.
void MakeGame(const std::string& game) {
  ::mkdir(game.c_str(), 0755);
  WriteFileBytes(game + "/User.dat", world());
  WriteFileBytes(game + "/SCORES.TXT", Yesterday);
  WriteFileBytes(game + "/UserList.Txt", Yesterday);
}

RunResult Nightly(const std::string& cwd, std::vector<std::string> args, std::vector<std::string> prefix = {}) {
  args.insert(args.begin(), "nightly");
  return Companion(cwd, args, prefix);
}

// Boards a (node 1) and b (node 2) in `scratch`, each a game with its key
// and an outbound folder, and the league file of the two.
void MakeLeagueOfTwo(const ScratchDir& scratch) {
  std::string league = "league Cinder League\n";
  for (const char* board : {"a", "b"}) {
    const std::string dir = scratch / board;
    MakeGame(dir);
    ::mkdir((dir + "/out").c_str(), 0755);
    ASSERT_EQ(Companion(dir, {"league", "keygen", "--key", "board.key"}).status, 0);
    league += std::string("node ") + (board[0] == 'a' ? "1" : "2") + " \"Board " + board + "\" " +
              ReadFileBytes(dir + "/board.key.pub");
  }
  WriteFileBytes(scratch / "league.txt", league);
}

// Board `board`'s night as node `node` of MakeLeagueOfTwo's league, its
// packets taken from `inbound`, `more` options after the league's.
RunResult LeagueNight(const ScratchDir& scratch, const std::string& board, const std::string& node,
                      const std::string& inbound, const std::vector<std::string>& more = {},
                      const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> args = {board,   "--league-file",      "league.txt", "--node",       node,
                                   "--key", board + "/board.key", "--outbound", board + "/out", "--inbound",
                                   inbound};
  args.insert(args.end(), more.begin(), more.end());
  return Nightly(scratch.path, args, prefix);
}

bool Mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of the companion in a folder of its own, with `maintenance` (a
// shell script) as the cinderlattice-maint beside it.
std::string CompanionBeside(const ScratchDir& bin, const std::string& maintenance) {
  const std::string companion = bin / "cinderlattice";
  WriteFileBytes(companion, ReadFileBytes(CompanionPath()));
  ::chmod(companion.c_str(), 0755);
  WriteFileBytes(bin / "cinderlattice-maint", "#!/bin/sh\n" + maintenance);
  ::chmod((bin / "cinderlattice-maint").c_str(), 0755);
  return companion;
}

TEST(Nightly, DoesTheWholeNightAsTheCommandsWouldOneByOne) {
  ScratchDir scratch;
  const std::string game = scratch / "game", web = scratch / "web";
  MakeGame(game);
  ::mkdir(web.c_str(), 0755);
  const FixedMadeAt made(1767225600);
  const RunResult night = Nightly(scratch.path, {"game", "--publish", "web", "--title", "The Grid BBS"});
  ASSERT_EQ(night.status, 0) << night.err;
  // The run's bulletins are the maintenance's own, byte for byte.
  const MaintainedFiles& reference = ReferenceRun(world());
  EXPECT_EQ(ReadFileBytes(game + "/SCORES.TXT"), reference.score);
  EXPECT_EQ(ReadFileBytes(game + "/UserList.Txt"), reference.user);
  EXPECT_EQ(ReadFileBytes(game + "/User.dat"), reference.game);
  // Each published file is what `scores` writes from the night recorded.
  const std::string history = game + "/history.sqlite";
  ASSERT_TRUE(FileExists(history));
  const struct {
    std::string file;
    std::vector<std::string> args;
  } published[] = {
      {game + "/SCORES.ANS", {"--format", "ansi"}},
      {game + "/TOP.ANS", {"--format", "ansi", "--top", "17"}},
      {game + "/NEWS.ANS", {"--format", "ansi", "--list", "news"}},
  };
  for (const auto& file : published) {
    std::vector<std::string> args = {"scores", "game", "--history", history, "--title", "The Grid BBS"};
    args.insert(args.end(), file.args.begin(), file.args.end());
    const RunResult expected = Companion(scratch.path, args);
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(ReadFileBytes(file.file), expected.out) << file.file;
  }
  for (const char* step : {"reach:", "foresee:", "run:", "record:", "publish:"})
    EXPECT_TRUE(Mentions(night.err, std::string("nightly: ") + step)) << step << " in\n" << night.err;
  // The folder is what `scores --publish` makes of the same night, and
  // nothing else: every new file was renamed into place.
  const std::string again = scratch / "again";
  ::mkdir(again.c_str(), 0755);
  const RunResult scores =
      Companion(scratch.path, {"scores", "game", "--history", history, "--title", "The Grid BBS", "--publish", again});
  ASSERT_EQ(scores.status, 0) << scores.err;
  std::set<std::string> names = {"news.atom", "player-1.html", "player-2.html", "scores.html", "standings.json"};
  // And tonight's page under its night's name.
  for (const std::string& name : NamesIn(again))
    if (name.rfind("night-", 0) == 0) names.insert(name);
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(NamesIn(again), names);
  EXPECT_EQ(NamesIn(web), names);
  for (const std::string& name : names) EXPECT_EQ(ReadFileBytes(web + "/" + name), ReadFileBytes(again + "/" + name));
}

TEST(Nightly, WithoutAHistoryRanksTheWorldAndRecordsNothing) {
  ScratchDir scratch;
  const std::string game = scratch / "game";
  MakeGame(game);
  const RunResult night = Nightly(game, {"--no-record"});
  ASSERT_EQ(night.status, 0) << night.err;
  EXPECT_FALSE(FileExists(game + "/history.sqlite"));
  const RunResult expected = Companion(game, {"scores", "--format", "ansi", "--top", "17"});
  EXPECT_EQ(ReadFileBytes(game + "/TOP.ANS"), expected.out);
  EXPECT_EQ(Nightly(game, {"--no-record", "--history", "h.sqlite"}).status, 64);
}

// What `check` foresees stops the night before the run: yesterday's
// bulletins stay, nothing is recorded or published, and the status is the
// code the run would have ended with.
TEST(Nightly, ForeseenFailureStartsNoRunAndKeepsYesterdaysBulletins) {
  struct Case {
    const char* name;
    std::function<void(const std::string& game)> make;
    int code;
  };
  const Case cases[] = {
      {"game file missing", [](const std::string& g) { ::unlink((g + "/User.dat").c_str()); }, 103},
      {"game file a folder",
       [](const std::string& g) {
         ::unlink((g + "/User.dat").c_str());
         ::mkdir((g + "/User.dat").c_str(), 0755);
       },
       103},
      {"bulletin a folder",
       [](const std::string& g) {
         ::unlink((g + "/SCORES.TXT").c_str());
         ::mkdir((g + "/SCORES.TXT").c_str(), 0755);
       },
       5},
      {"bulletin a FIFO",
       [](const std::string& g) {
         ::unlink((g + "/UserList.Txt").c_str());
         ::mkfifo((g + "/UserList.Txt").c_str(), 0644);
       },
       152},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    const std::string game = scratch / "game";
    MakeGame(game);
    c.make(game);
    const std::set<std::string> before = NamesIn(game);
    const RunResult night = Nightly(scratch.path, {"game"});
    EXPECT_EQ(night.status, c.code) << c.name << "\n" << night.err;
    EXPECT_TRUE(Mentions(night.err, "nightly: foresee: ")) << c.name << "\n" << night.err;
    EXPECT_TRUE(Mentions(night.err, "would end with code " + std::to_string(c.code))) << c.name;
    EXPECT_FALSE(Mentions(night.err, "nightly: run:")) << c.name;
    EXPECT_EQ(NamesIn(game), before) << c.name;
    if (FileExists(game + "/SCORES.TXT") && !Mentions(c.name, "bulletin a")) {
      EXPECT_EQ(ReadFileBytes(game + "/SCORES.TXT"), Yesterday) << c.name;
    }
  }
}

TEST(Nightly, DirectoryWithoutGameFileGetsNoFileAtAll) {
  ScratchDir scratch;
  const RunResult night = Nightly(scratch.path, {"--metrics", scratch / "m.prom"});
  EXPECT_EQ(night.status, 103) << night.err;
  EXPECT_EQ(NamesIn(scratch.path), (std::set<std::string>{"m.prom"}));
  EXPECT_TRUE(
      Mentions(ReadFileBytes(scratch / "m.prom"), "cinderlattice_nightly_status{dir=\"" + scratch.path + "\"} 103\n"));
}

TEST(Nightly, AnotherRunHoldingTheDirectoryIsForeseen) {
  ScratchDir scratch;
  MakeGame(scratch / "game");
  const int held = ::open((scratch / "game").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const RunResult night = Nightly(scratch.path, {"game"});
  ::close(held);
  EXPECT_EQ(night.status, 33) << night.err;
  EXPECT_EQ(ReadFileBytes(scratch / "game/SCORES.TXT"), Yesterday);
}

// The maintenance that runs is the one beside the companion, whatever PATH
// finds; its fatal line is logged and its code is the status, and nothing
// is recorded or published after it.
TEST(Nightly, PassesOnTheRunsFailureAndPublishesNothing) {
  ScratchDir scratch, bin, elsewhere;
  const std::string companion = CompanionBeside(bin, "printf 'Runtime error 101 at 0002:0026.\\r\\n'\nexit 101\n");
  WriteFileBytes(elsewhere / "cinderlattice-maint", "#!/bin/sh\nexit 0\n");
  ::chmod((elsewhere / "cinderlattice-maint").c_str(), 0755);
  MakeGame(scratch / "game");
  const RunResult night = RunIn(scratch.path, {"env", "PATH=" + elsewhere.path + ":/usr/bin:/bin", companion, "nightly",
                                               "game", "--publish", scratch.path});
  EXPECT_EQ(night.status, 101) << night.err;
  EXPECT_TRUE(Mentions(night.err, "nightly: run: failed with code 101: Runtime error 101 at 0002:0026.\n"))
      << night.err;
  for (const char* name : {"game/history.sqlite", "game/SCORES.ANS", "game/TOP.ANS", "scores.html"})
    EXPECT_FALSE(FileExists(scratch / name)) << name;
}

// The maintenance starts with no descriptor of the companion's: only those
// that a program started directly here has (standard input, output and
// error, and whatever the test's own start hands on). A stand-in names the
// ones it finds open beyond the three, as its fatal line.
TEST(Nightly, MaintenanceStartsWithNoDescriptorOfTheCompanions) {
  const std::string listOpen =
      "open=; for fd in 3 4 5 6 7 8 9; do if { true >&\"$fd\"; } 2>/dev/null; then open=\"$open $fd\"; fi; done\n"
      "printf 'open:%s.\\n' \"$open\"\nexit 1\n";
  ScratchDir scratch, bin;
  const RunResult direct = RunIn(scratch.path, {"sh", "-c", listOpen});
  ASSERT_EQ(direct.status, 1) << direct.err;
  ASSERT_EQ(direct.out.rfind("open:", 0), 0u) << direct.out;
  std::string expected = direct.out;
  expected.pop_back();  // the night logs the line without its end
  const std::string companion = CompanionBeside(bin, listOpen);
  MakeGame(scratch / "game");
  const RunResult night = RunIn(scratch.path, {companion, "nightly", "game"});
  EXPECT_EQ(night.status, 1) << night.err;
  EXPECT_TRUE(Mentions(night.err, "nightly: run: failed with code 1: " + expected + "\n")) << night.err;
}

TEST(Nightly, MaintenanceThatCannotRunOrIsKilledHasAStatusOfItsOwn) {
  ScratchDir scratch, bin;
  const std::string companion = CompanionBeside(bin, "kill -9 $$\n");
  MakeGame(scratch / "game");
  const RunResult killed = RunIn(scratch.path, {companion, "nightly", "game"});
  EXPECT_EQ(killed.status, 66) << killed.err;
  EXPECT_TRUE(Mentions(killed.err, "signal 9")) << killed.err;
  ::unlink((bin / "cinderlattice-maint").c_str());
  const RunResult missing = RunIn(scratch.path, {companion, "nightly", "game"});
  EXPECT_EQ(missing.status, 66) << missing.err;
  EXPECT_FALSE(FileExists(scratch / "game/SCORES.ANS"));
}

TEST(Nightly, FailedRecordPublishesNothing) {
  ScratchDir scratch;
  MakeGame(scratch / "game");
  // Not a history: record refuses it and leaves it.
  WriteFileBytes(scratch / "history.sqlite", "not a history");
  const RunResult night = Nightly(scratch.path, {"game", "--history", "history.sqlite", "--publish", "."});
  EXPECT_EQ(night.status, 67) << night.err;
  EXPECT_TRUE(Mentions(night.err, "nightly: record: ")) << night.err;
  EXPECT_EQ(ReadFileBytes(scratch / "history.sqlite"), "not a history");
  EXPECT_FALSE(FileExists(scratch / "game/SCORES.ANS"));
  EXPECT_FALSE(FileExists(scratch / "scores.html"));
}

TEST(Nightly, FailedPublishHasItsOwnStatus) {
  ScratchDir scratch;
  MakeGame(scratch / "game");
  ::mkdir((scratch / "game/TOP.ANS").c_str(), 0755);
  const RunResult night = Nightly(scratch.path, {"game"});
  EXPECT_EQ(night.status, 68) << night.err;
  EXPECT_TRUE(Mentions(night.err, "nightly: publish: game/TOP.ANS was not published")) << night.err;
}

// Bad input: one line, a status, and nothing touched.
TEST(Nightly, BadInputIsRefusedBeforeAnythingIsTouched) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const ScratchDir&)> make;
  };
  const Case cases[] = {
      {"unknown option", {"game", "--bogus"}, [](const ScratchDir&) {}},
      {"metrics on a device", {"game", "--metrics", "/dev/null"}, [](const ScratchDir&) {}},
      {"metrics through a link",
       {"game", "--metrics", "m.prom"},
       [](const ScratchDir& s) {
         WriteFileBytes(s / "target", "kept");
         ASSERT_EQ(::symlink("target", (s / "m.prom").c_str()), 0);
       }},
      {"metrics on a FIFO",
       {"game", "--metrics", "m.prom"},
       [](const ScratchDir& s) { ::mkfifo((s / "m.prom").c_str(), 0644); }},
      {"metrics in no folder", {"game", "--metrics", "none/m.prom"}, [](const ScratchDir&) {}},
      {"publish into a file",
       {"game", "--publish", "target"},
       [](const ScratchDir& s) { WriteFileBytes(s / "target", "kept"); }},
      {"publish into nothing", {"game", "--publish", "none"}, [](const ScratchDir&) {}},
      {"options file holding a folder",
       {"game", "--options", "opts"},
       [](const ScratchDir& s) { WriteFileBytes(s / "opts", "--title=A\nother\n"); }},
      {"a league without its node",
       {"game", "--league-file", "l.txt", "--key", "k", "--outbound", "o", "--inbound", "i"},
       [](const ScratchDir&) {}},
      {"a league without a history",
       {"game", "--league-file", "l.txt", "--node", "1", "--key", "k", "--outbound", "o", "--inbound", "i",
        "--no-record"},
       [](const ScratchDir&) {}},
      {"a key without a league", {"game", "--key", "k"}, [](const ScratchDir&) {}},
      {"a relay box without a league", {"game", "--relay-to", "2=box"}, [](const ScratchDir&) {}},
      {"a relay box that names no node",
       {"game", "--league-file", "l.txt", "--node", "1", "--key", "k", "--outbound", "o", "--inbound", "i",
        "--relay-to", "box"},
       [](const ScratchDir&) {}},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    MakeGame(scratch / "game");
    c.make(scratch);
    const RunResult night = Nightly(scratch.path, c.args);
    EXPECT_EQ(night.status, 64) << c.name << "\n" << night.err;
    EXPECT_EQ(std::count(night.err.begin(), night.err.end(), '\n') - (Mentions(night.err, "reach:") ? 1 : 0), 1)
        << c.name << "\n"
        << night.err;
    EXPECT_EQ(ReadFileBytes(scratch / "game/SCORES.TXT"), Yesterday) << c.name;
    if (FileExists(scratch / "target")) {
      EXPECT_EQ(ReadFileBytes(scratch / "target"), "kept") << c.name;
    }
  }
}

// Two boards whose mailer carries each one's outbound folder into the
// other's inbound folder.
TEST(Nightly, WithALeagueSendsTheNightAndTakesTheOthersAfterItsOwnSteps) {
  ScratchDir scratch;
  MakeLeagueOfTwo(scratch);
  const auto night = [&](const char* board, const char* node, const char* inbound) {
    return LeagueNight(scratch, board, node, inbound);
  };
  const RunResult a = night("a", "1", "b/out");
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(Mentions(a.err, "nightly: league: sent ")) << a.err;
  EXPECT_TRUE(Mentions(a.err, "packets taken: 0")) << a.err;
  EXPECT_TRUE(Mentions(a.err, "no board has sent a night yet")) << a.err;
  EXPECT_FALSE(FileExists(scratch / "a/LEAGUE.ANS"));
  ::mkdir((scratch / "web").c_str(), 0755);
  const RunResult b = Nightly(scratch.path, {"b", "--league-file", "league.txt", "--node", "2", "--key", "b/board.key",
                                             "--outbound", "b/out", "--inbound", "a/out", "--publish", "web"});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(Mentions(b.err, "packets taken: 1; published b/LEAGUE.ANS, ")) << b.err;
  EXPECT_TRUE(FileExists(scratch / "b/league.sqlite"));
  // Board a's players, on b's screen and page.
  EXPECT_TRUE(Mentions(ReadFileBytes(scratch / "b/LEAGUE.ANS"), "Board a")) << ReadFileBytes(scratch / "b/LEAGUE.ANS");
  EXPECT_TRUE(Mentions(ReadFileBytes(scratch / "web/league.html"), "Trinity"));
  EXPECT_TRUE(FileExists(scratch / "web/scores.html"));
  EXPECT_EQ(NamesIn(scratch / "a/out"), std::set<std::string>{});
  // Tonight again: a's night is a replay now, refused with an error line,
  // and the night still stands.
  ASSERT_EQ(night("a", "1", "b/out").status, 0);
  const RunResult again = night("b", "2", "a/out");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Mentions(again.err, "refused: 1 (moved into ")) << again.err;
  EXPECT_TRUE(Mentions(again.err, "has sent already (replayed)")) << again.err;
  EXPECT_EQ(NamesIn(scratch / "a/out/refused").size(), 1u);

  // A league step that fails is a failed publish; the night's own steps stand.
  ScratchDir other;
  MakeGame(other / "c");
  const RunResult failed =
      Nightly(scratch.path, {other / "c", "--league-file", "league.txt", "--node", "1", "--key", "a/board.key",
                             "--outbound", other / "missing", "--inbound", "b/out"});
  EXPECT_EQ(failed.status, 68) << failed.err;
  EXPECT_TRUE(Mentions(failed.err, "nightly: league: the night was not sent to the league")) << failed.err;
  EXPECT_NE(ReadFileBytes(other / "c/SCORES.TXT"), Yesterday);
  EXPECT_TRUE(FileExists(other / "c/TOP.ANS"));
  EXPECT_TRUE(FileExists(other / "c/history.sqlite"));
}

// The board's page and the league's, published into one folder by the
// night, link each other; each published alone links to no page that is
// not there.
TEST(Nightly, TheBoardsPageAndTheLeaguesLinkEachOtherWhenPublishedTogether) {
  ScratchDir scratch;
  MakeLeagueOfTwo(scratch);
  ASSERT_EQ(LeagueNight(scratch, "a", "1", "b/out").status, 0);
  for (const char* web : {"web", "alone"}) ::mkdir((scratch / web).c_str(), 0755);
  const RunResult b = LeagueNight(scratch, "b", "2", "a/out", {"--publish", "web"});
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_EQ(Companion(scratch.path, {"scores", "b", "--history", "b/history.sqlite", "--publish", "alone"}).status, 0);
  ASSERT_EQ(Companion(scratch.path, {"scores", "--league", "b/league.sqlite", "--publish", "alone"}).status, 0);
  const std::string toLeague = "<a href=\"league.html\">league table</a>";
  const std::string toBoard = "<a href=\"scores.html\">standings</a>";
  const struct {
    const char* page;
    bool toLeague, toBoard;
  } cases[] = {
      {"web/scores.html", true, false},
      {"web/player-1.html", true, false},
      {"web/league.html", false, true},
      {"web/league-board-1.html", false, true},
      {"alone/scores.html", false, false},
      {"alone/league.html", false, false},
      {"alone/league-board-1.html", false, false},
  };
  for (const auto& c : cases) {
    const std::string page = ReadFileBytes(scratch / c.page);
    EXPECT_TRUE(Mentions(page, "</footer>")) << c.page;
    EXPECT_EQ(Mentions(page, toLeague), c.toLeague) << c.page;
    EXPECT_EQ(Mentions(page, toBoard), c.toBoard) << c.page;
  }
}

// A refused packet that cannot be moved aside stays in the inbound; the
// packets taken beside it are taken all the same, and the night publishes
// the league's table from them.
TEST(Nightly, APacketLeftInTheInboundStillPublishesTheLeague) {
  ScratchDir scratch;
  MakeLeagueOfTwo(scratch);
  const auto night = [&](const char* board, const char* node, const char* inbound) {
    return LeagueNight(scratch, board, node, inbound);
  };
  ASSERT_EQ(night("a", "1", "b/out").status, 0);
  WriteFileBytes(scratch / "a/out/cut.league", "not a packet");
  WriteFileBytes(scratch / "a/out/refused", "a plain file");
  const RunResult b = night("b", "2", "a/out");
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(Mentions(b.err, "nightly: league: sent " + scratch / "b/out/")) << b.err;
  EXPECT_TRUE(Mentions(b.err, "; packets taken: 1, refused: 1 (moved into " + scratch / "a/out/refused" +
                                  "), left in the inbound: 1; published b/LEAGUE.ANS\n"))
      << b.err;
  EXPECT_TRUE(Mentions(b.err, "cut.league stays where it is")) << b.err;
  EXPECT_TRUE(Mentions(ReadFileBytes(scratch / "b/LEAGUE.ANS"), "Board a"));
  EXPECT_EQ(NamesIn(scratch / "a/out"), (std::set<std::string>{"cut.league", "refused"}));
}

// A hub that is a board too: its night relays each packet taken, its own
// among them, into every box but its maker's, the boxes given in its
// options file; a duplicate and a superseded packet are notices, counted
// on the league's line, and leave the status 0.
TEST(Nightly, AHubRelaysWhatItTakesAndCountsDuplicatesAndSuperseded) {
  ScratchDir scratch;
  MakeLeagueOfTwo(scratch);
  for (const char* folder : {"a/in", "a/to-2", "b/to-a", "held"}) ::mkdir((scratch / folder).c_str(), 0755);
  WriteFileBytes(scratch / "a.conf",
                 "--league-file=league.txt\n--node=1\n--key=a/board.key\n--outbound=a/in\n--inbound=a/in\n"
                 "--relay-to=2=a/to-2\n");
  // Two packets of b's night, the later one first.
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(LeagueNight(scratch, "b", "2", "b/out", {"--outbound", "b/to-a"}).status, 0);
    for (const std::string& name : NamesIn(scratch / "b/to-a"))
      ASSERT_EQ(::rename((scratch / ("b/to-a/" + name)).c_str(), (scratch / ((n ? "a/in/" : "held/") + name)).c_str()),
                0);
  }
  const std::string later = *NamesIn(scratch / "a/in").begin(), earlier = *NamesIn(scratch / "held").begin();
  WriteFileBytes(scratch / "a/in/copy.league", ReadFileBytes(scratch / ("a/in/" + later)));
  const RunResult a = Nightly(scratch.path, {"a", "--options", "a.conf"});
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(Mentions(a.err, "packets taken: 2, duplicates: 1, relayed: 1; published a/LEAGUE.ANS\n")) << a.err;
  EXPECT_TRUE(Mentions(a.err, "nightly: league: duplicate ")) << a.err;
  const std::set<std::string> relayed = NamesIn(scratch / "a/to-2");
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed.begin()->substr(0, 3), "cl1") << "only a's own goes to b";
  // The earlier packet and the later one again, as by a second path.
  ::rename((scratch / ("held/" + earlier)).c_str(), (scratch / ("a/in/" + earlier)).c_str());
  WriteFileBytes(scratch / "a/in/copy.league", ReadFileBytes(scratch / ("a/to-2/" + *relayed.begin())));
  const RunResult late = Nightly(scratch.path, {"a", "--league-only", "--options", "a.conf"});
  EXPECT_EQ(late.status, 0) << late.err;
  EXPECT_TRUE(Mentions(late.err,
                       "nightly: league: packets taken: 0, duplicates: 1, superseded: 1; nothing new to "
                       "publish\n"))
      << late.err;
  EXPECT_TRUE(Mentions(late.err, "nightly: league: superseded " + earlier + ": numbered ")) << late.err;
  EXPECT_EQ(NamesIn(scratch / "a/in"), std::set<std::string>{});
  EXPECT_EQ(NamesIn(scratch / "a/to-2"), relayed);
}

// The night reads what it publishes once: the history is opened to record
// and once more to read, the league history to take packets in and once
// more for its table, whatever the night publishes.
TEST(Nightly, OpensEachHistoryOnceToWriteAndOnceToRead) {
  REQUIRE_TOOL("strace");
  ScratchDir scratch;
  MakeLeagueOfTwo(scratch);
  ::mkdir((scratch / "web").c_str(), 0755);
  const auto night = [&](const char* board, const char* node, const char* inbound,
                         const std::vector<std::string>& prefix) {
    return LeagueNight(scratch, board, node, inbound, {"--publish", "web"}, prefix);
  };
  ASSERT_EQ(night("a", "1", "b/out", {}).status, 0);
  const std::string report = scratch / "opens.txt";
  const RunResult b =
      night("b", "2", "a/out",
            {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-e", "trace=open,openat", "-o", report});
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_TRUE(Mentions(b.err, "packets taken: 1; published ")) << b.err;
  int history = 0, leagueHistory = 0;
  const std::string calls = ReadFileBytes(report);
  for (size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = calls.substr(at, end - at);
    history += Mentions(line, "history.sqlite\"");
    leagueHistory += Mentions(line, "league.sqlite\"");
  }
  EXPECT_EQ(history, 2) << calls;
  EXPECT_EQ(leagueHistory, 2) << calls;
}

// Without a history the night reads the world it publishes once, after the
// run, as it reads a recorded night once: its only other reading is the
// look before the run. The run's own open is the one for writing.
TEST(Nightly, WithoutAHistoryReadsTheWorldOnceForEverythingItPublishes) {
  REQUIRE_TOOL("strace");
  ScratchDir scratch;
  MakeGame(scratch / "game");
  ::mkdir((scratch / "web").c_str(), 0755);
  const std::string report = scratch / "opens.txt";
  const RunResult night =
      Nightly(scratch.path, {"game", "--no-record", "--publish", "web"},
              {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-e", "trace=open,openat", "-o", report});
  ASSERT_EQ(night.status, 0) << night.err;
  ASSERT_TRUE(FileExists(scratch / "web/scores.html"));
  int reads = 0, writes = 0;
  const std::string calls = ReadFileBytes(report);
  for (size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = calls.substr(at, end - at);
    if (!Mentions(line, "User.dat\"")) continue;
    (Mentions(line, "O_RDWR") ? writes : reads) += 1;
  }
  EXPECT_EQ(reads, 2) << calls;
  EXPECT_EQ(writes, 1) << calls;
}

// The night's options for board b of MakeLeagueOfTwo, its packets taken
// from a's outbound folder, as a file for --options.
const char BoardBOptions[] =
    "--title=Night Owl BBS\n--publish=web\n--metrics=b.prom\n--league-file=league.txt\n--node=2\n"
    "--key=b/board.key\n--outbound=b/out\n--inbound=a/out\n";

// --league-only, with the night's options file: the league step alone takes
// the packet in and publishes LEAGUE.ANS and the league's pages under the
// board's title, byte for byte as the night's league step does; it sends
// nothing, runs nothing, records nothing and writes no other file.
TEST(Nightly, LeagueOnlyIsTheNightsLeagueStepAndNothingElse) {
  const std::vector<std::string> dated = {"env", "SOURCE_DATE_EPOCH=1800000000"};
  const std::set<std::string> leagueFiles = {"LEAGUE.ANS", "league.sqlite"};
  // Two alike leagues: in one b takes a's packet with --league-only, in the
  // other with its whole night.
  ScratchDir alone, whole;
  for (const ScratchDir* scratch : {&alone, &whole}) {
    MakeLeagueOfTwo(*scratch);
    ASSERT_EQ(LeagueNight(*scratch, "a", "1", "b/out").status, 0);
    ::mkdir((*scratch / "web").c_str(), 0755);
    WriteFileBytes(*scratch / "b.conf", BoardBOptions);
  }
  const std::set<std::string> before = NamesIn(alone / "b");
  const RunResult r = Nightly(alone.path, {"b", "--league-only", "--options", "b.conf"}, dated);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "cinderlattice: nightly: reach: working in b\n"
            "cinderlattice: nightly: league: packets taken: 1; published b/LEAGUE.ANS, " +
                alone / "web/league.html" + "\n");
  EXPECT_TRUE(Mentions(ReadFileBytes(alone / "b/LEAGUE.ANS"), "Night Owl BBS"));
  EXPECT_TRUE(Mentions(ReadFileBytes(alone / "web/league.html"), "Night Owl BBS"));
  EXPECT_EQ(NamesIn(alone / "a/out"), std::set<std::string>{});
  // Nothing else: no run (the game file and bulletins as they were), no
  // record, no board's screens or page, no metrics, nothing sent.
  std::set<std::string> after = before;
  after.insert(leagueFiles.begin(), leagueFiles.end());
  EXPECT_EQ(NamesIn(alone / "b"), after);
  EXPECT_EQ(ReadFileBytes(alone / "b/User.dat"), world());
  EXPECT_EQ(ReadFileBytes(alone / "b/SCORES.TXT"), Yesterday);
  EXPECT_EQ(ReadFileBytes(alone / "b/UserList.Txt"), Yesterday);
  EXPECT_EQ(NamesIn(alone / "b/out"), std::set<std::string>{});
  EXPECT_FALSE(FileExists(alone / "b.prom"));
  EXPECT_EQ(NamesIn(alone / "web"), (std::set<std::string>{"league.html", "league-board-1.html"}));

  const RunResult night = Nightly(whole.path, {"b", "--options", "b.conf"}, dated);
  ASSERT_EQ(night.status, 0) << night.err;
  ASSERT_TRUE(Mentions(night.err, "packets taken: 1; published b/LEAGUE.ANS, ")) << night.err;
  for (const std::string file : {"b/LEAGUE.ANS", "web/league.html", "web/league-board-1.html"})
    EXPECT_EQ(ReadFileBytes(alone / file), ReadFileBytes(whole / file)) << file;

  // Run again, over an empty inbound, a while later: nothing new, so
  // nothing is written.
  const std::string page = ReadFileBytes(alone / "web/league.html");
  const RunResult idle =
      Nightly(alone.path, {"b", "--league-only", "--options", "b.conf"}, {"env", "SOURCE_DATE_EPOCH=1800000600"});
  EXPECT_EQ(idle.status, 0) << idle.err;
  EXPECT_TRUE(Mentions(idle.err, "league: packets taken: 0; nothing new to publish\n")) << idle.err;
  EXPECT_EQ(ReadFileBytes(alone / "web/league.html"), page);

  // Without the league's options there is no league step to run.
  const RunResult none = Nightly(alone.path, {"b", "--league-only", "--title", "Night Owl BBS"});
  EXPECT_EQ(none.status, 64);
  EXPECT_EQ(none.err,
            "cinderlattice: nightly: --league-only needs the league's options (--league-file and the rest)\n");
}

// A packet that the mailer moves into the inbound while --league-only takes
// the others in (here the moment the first taken packet is removed) is
// taken by the same run: a path unit started while its service runs does
// not start it again. A packet the run leaves where it is does not make it
// run for ever.
TEST(Nightly, LeagueOnlyTakesAPacketThatCameWhileItRan) {
  ScratchDir scratch;
  MakeLeagueOfTwo(scratch);
  ::mkdir((scratch / "aside").c_str(), 0755);
  // Two nights of board a: the first's packet in the inbound, the second's
  // still on its way.
  for (const auto& [night, box] :
       {std::pair<const char*, const char*>{"2026-12-01", "a/out"}, {"2026-12-02", "aside"}}) {
    ASSERT_EQ(Companion(scratch / "a", {"record", "--night", night}).status, 0);
    const RunResult sent = Companion(scratch.path, {"league", "export", "a", "--league-file", "league.txt", "--node",
                                                    "1", "--key", "a/board.key", "--outbound", box, "--night", night});
    ASSERT_EQ(sent.status, 0) << sent.err;
  }
  const std::set<std::string> late = NamesIn(scratch / "aside");
  ASSERT_EQ(late.size(), 1u);
  WriteFileBytes(scratch / "b.conf", BoardBOptions);
  ::mkdir((scratch / "web").c_str(), 0755);
  const RunResult r = Nightly(scratch.path, {"b", "--league-only", "--options", "b.conf"},
                              {"env", "LD_PRELOAD=" LATE_PACKET_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
                               "CINDERLATTICE_LATE_PACKET=" + scratch / ("aside/" + *late.begin())});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(NamesIn(scratch / "aside"), std::set<std::string>{});
  EXPECT_EQ(NamesIn(scratch / "a/out"), std::set<std::string>{});
  const std::string taken = "league: packets taken: 1; published b/LEAGUE.ANS, " + scratch / "web/league.html" + "\n";
  EXPECT_EQ(r.err, "cinderlattice: nightly: reach: working in b\ncinderlattice: nightly: " + taken +
                       "cinderlattice: nightly: " + taken);
  EXPECT_TRUE(Mentions(ReadFileBytes(scratch / "web/league.html"), "2026-12-02"));

  // A packet refused that cannot be moved aside stays; the run says so
  // once and ends.
  WriteFileBytes(scratch / "a/out/cl1-20261203-1.league", "not a packet");
  WriteFileBytes(scratch / "a/out/refused", "a plain file");
  const RunResult left = Nightly(scratch.path, {"b", "--league-only", "--options", "b.conf"});
  EXPECT_EQ(left.status, 0) << left.err;
  EXPECT_EQ(std::count(left.err.begin(), left.err.end(), '\n'), 4) << left.err;
}

// Whether the system lists a process waiting for a flock on the folder `path`.
bool FlockAwaited(const std::string& path) {
  struct stat folder;
  if (::stat(path.c_str(), &folder) != 0) return false;
  const std::string locks = ReadFileBytes("/proc/locks");
  for (size_t at = 0, end; (end = locks.find('\n', at)) != std::string::npos; at = end + 1) {
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(locks.substr(at, end - at).c_str(), "%*d: -> FLOCK %*s %*s %*d %x:%x:%llu", &major, &minor,
                    &inode) == 3 &&
        inode == folder.st_ino && makedev(major, minor) == folder.st_dev)
      return true;
  }
  return false;
}

// Two imports of one inbound folder never run at once: while one holds the
// folder's lock, the next waits for it, as each command that imports does,
// and then takes the packet that the first left.
TEST(LeagueImport, ASecondImportOfOneInboundWaitsForTheFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* took;  // what it says of the packet it took
  };
  const Case cases[] = {
      {"league import",
       {"league", "import", "--league-file", "league.txt", "--inbound", "a/out", "--league-history", "b/league.sqlite"},
       "took cl1-"},
      {"nightly --league-only", {"nightly", "b", "--league-only", "--options", "b.conf"}, "packets taken: 1;"},
      {"the night's league step", {"nightly", "b", "--options", "b.conf"}, "packets taken: 1;"},
  };
  for (const Case& c : cases) {
    const char* name = c.name;
    ScratchDir scratch;
    MakeLeagueOfTwo(scratch);
    ASSERT_EQ(LeagueNight(scratch, "a", "1", "b/out").status, 0);
    ::mkdir((scratch / "web").c_str(), 0755);
    WriteFileBytes(scratch / "b.conf", BoardBOptions);
    const std::string inbound = scratch / "a/out";
    const std::set<std::string> packet = NamesIn(inbound);
    ASSERT_EQ(packet.size(), 1u);
    // The first import, as far as the second can tell.
    const int held = ::open(inbound.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::future<RunResult> second = std::async(std::launch::async, [&] { return Companion(scratch.path, c.args); });
    bool waiting = false;
    while (!(waiting = FlockAwaited(inbound)) &&
           second.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
    }
    EXPECT_TRUE(waiting) << name << " did not wait for the lock";
    EXPECT_EQ(NamesIn(inbound), packet) << name;
    ::close(held);
    const RunResult r = second.get();
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
    EXPECT_EQ(NamesIn(inbound), std::set<std::string>{}) << name;
    EXPECT_TRUE(Mentions(r.out + r.err, c.took)) << name << "\n" << r.out << r.err;
  }
}

TEST(Nightly, OptionsFileKeepsATitlesSpacesAndYieldsToTheCommandLine) {
  ScratchDir scratch;
  MakeGame(scratch / "game");
  WriteFileBytes(scratch / "opts", "# the board\n--title=The Grid BBS\n\n--no-record\r\n");
  ASSERT_EQ(Nightly(scratch.path, {"game", "--options", "opts"}).status, 0);
  EXPECT_TRUE(Mentions(ReadFileBytes(scratch / "game/TOP.ANS"), "The Grid BBS"));
  EXPECT_FALSE(FileExists(scratch / "game/history.sqlite"));
  ASSERT_EQ(Nightly(scratch.path, {"game", "--options", "opts", "--title", "Other Board"}).status, 0);
  EXPECT_TRUE(Mentions(ReadFileBytes(scratch / "game/TOP.ANS"), "Other Board"));
  // A missing options file adds nothing.
  EXPECT_EQ(Nightly(scratch.path, {"game", "--options", "absent.conf", "--no-record"}).status, 0);
}

TEST(Nightly, MetricsFileTellsTheNight) {
  ScratchDir scratch;
  MakeGame(scratch / "game");
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  ASSERT_EQ(Nightly(scratch.path, {"game", "--metrics", "night.prom"}).status, 0);
  const std::string metrics = ReadFileBytes(scratch / "night.prom");
  const std::string label = "{dir=\"" + scratch.path + "/game\"} ";
  EXPECT_TRUE(Mentions(metrics, "cinderlattice_nightly_status" + label + "0\n")) << metrics;
  EXPECT_TRUE(Mentions(metrics, "cinderlattice_players" + label + "2\n")) << metrics;
  EXPECT_TRUE(Mentions(metrics, "cinderlattice_night_is_latest" + label + "1\n")) << metrics;
  EXPECT_TRUE(Mentions(metrics, "# TYPE cinderlattice_nightly_duration_seconds gauge\n")) << metrics;
  long long started = 0, recorded = 0;
  const auto valueOf = [&](const std::string& name, long long& value) {
    const size_t at = metrics.find(name + label);
    return at != std::string::npos &&
           std::sscanf(metrics.c_str() + at + name.size() + label.size(), "%lld", &value) == 1;
  };
  ASSERT_TRUE(valueOf("cinderlattice_nightly_start_time_seconds", started)) << metrics;
  ASSERT_TRUE(valueOf("cinderlattice_last_recorded_time_seconds", recorded)) << metrics;
  EXPECT_GE(started, before);
  EXPECT_GE(recorded, started);
  // A failed night still tells its status.
  ::unlink((scratch / "game/User.dat").c_str());
  EXPECT_EQ(Nightly(scratch.path, {"game", "--metrics", "night.prom"}).status, 103);
  EXPECT_TRUE(Mentions(ReadFileBytes(scratch / "night.prom"), "cinderlattice_nightly_status" + label + "103\n"));
  EXPECT_EQ(NamesIn(scratch.path).count("night.prom"), 1u);
}

// The local date `days` from today, by the C library's own calendar.
std::string DateFromToday(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm day = *std::localtime(&now);
  day.tm_mday += days;
  day.tm_hour = 12;  // clear of any change of the clocks
  day.tm_isdst = -1;
  const std::time_t then = std::mktime(&day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&then));
  return text;
}

// Last night recorded by a clock a year ahead: tonight's night is done and
// published as tonight's, with a warning that names the later night and
// the command that mends it, and a metric an alert can test. Once the
// night is moved to its date, publishing again shows tonight everywhere.
TEST(Nightly, ANightRecordedAYearAheadIsWarnedOfAndRedateMendsIt) {
  ScratchDir scratch;
  const std::string game = scratch / "game", web = scratch / "web";
  MakeGame(game);
  ::mkdir(web.c_str(), 0755);
  const std::string lastNight = DateFromToday(-1), ahead = DateFromToday(364);
  ASSERT_EQ(Companion(scratch.path, {"record", "game", "--night", ahead, "--force"}).status, 0);
  WriteFileBytes(scratch / "night.conf", "--publish=web\n--metrics=night.prom\n--title=The Grid BBS\n");
  const RunResult night = Nightly(scratch.path, {"game", "--options", "night.conf"}, {"env", "JOURNAL_STREAM=8:1"});
  ASSERT_EQ(night.status, 0) << night.err;
  const std::string recordLine = "<6>cinderlattice: nightly: record: the night of ";
  const size_t at = night.err.find(recordLine);
  ASSERT_NE(at, std::string::npos) << night.err;
  const std::string tonight = night.err.substr(at + recordLine.size(), 10);
  EXPECT_TRUE(Mentions(night.err, "\n<4>cinderlattice: nightly: record: the night of " + tonight +
                                      " is not the latest recorded: " + ahead +
                                      " is, as if from a clock set ahead; the screens and the page show " + tonight +
                                      "; mend it with: cinderlattice redate " + game + " --night " + ahead +
                                      " --to YYYY-MM-DD, the date it was meant for\n<6>cinderlattice: nightly: "
                                      "publish: "))
      << night.err;
  const std::string label = "{dir=\"" + game + "\"} ";
  const std::string metrics = ReadFileBytes(scratch / "night.prom");
  EXPECT_TRUE(Mentions(metrics, "cinderlattice_nightly_status" + label + "0\n")) << metrics;
  EXPECT_TRUE(Mentions(metrics, "cinderlattice_night_is_latest" + label + "0\n")) << metrics;
  // Tonight's night is what is published, the later one left out.
  for (const std::string& file :
       {game + "/SCORES.ANS", game + "/NEWS.ANS", web + "/scores.html", web + "/standings.json"}) {
    EXPECT_TRUE(Mentions(ReadFileBytes(file), tonight)) << file;
    EXPECT_FALSE(Mentions(ReadFileBytes(file), ahead)) << file;
  }

  const std::string history = game + "/history.sqlite";
  ASSERT_EQ(Companion(scratch.path, {"redate", "game", "--night", ahead, "--to", lastNight}).status, 0);
  const std::string mended = ReadFileBytes(history);
  // Publishing again records nothing and writes no metrics.
  const RunResult again = Nightly(scratch.path, {"game", "--options", "night.conf", "--publish-only"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err,
            "cinderlattice: nightly: reach: working in game\ncinderlattice: nightly: publish: "
            "game/SCORES.ANS, game/TOP.ANS, game/NEWS.ANS, " +
                web + "/scores.html\n");
  EXPECT_TRUE(ReadFileBytes(history) == mended);
  EXPECT_EQ(ReadFileBytes(scratch / "night.prom"), metrics);
  // Every screen and page is what the mended history makes of tonight.
  for (const auto& screen : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"SCORES.ANS", {"--format", "ansi"}},
           {"TOP.ANS", {"--format", "ansi", "--top", "17"}},
           {"NEWS.ANS", {"--format", "ansi", "--list", "news"}}}) {
    std::vector<std::string> args = {"scores", "game", "--history", history, "--title", "The Grid BBS"};
    args.insert(args.end(), screen.second.begin(), screen.second.end());
    const RunResult expected = Companion(scratch.path, args);
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(ReadFileBytes(game + "/" + screen.first), expected.out) << screen.first;
  }
  const std::string fresh = scratch / "fresh";
  ::mkdir(fresh.c_str(), 0755);
  const FixedMadeAt made(1767225600);
  ASSERT_EQ(
      Companion(scratch.path, {"scores", "game", "--history", history, "--title", "The Grid BBS", "--publish", fresh})
          .status,
      0);
  ASSERT_EQ(Nightly(scratch.path, {"game", "--options", "night.conf", "--publish-only"}).status, 0);
  EXPECT_EQ(NamesIn(web), NamesIn(fresh));
  for (const std::string& name : NamesIn(fresh))
    EXPECT_EQ(ReadFileBytes(web + "/" + name), ReadFileBytes(fresh + "/" + name)) << name;
  EXPECT_TRUE(Mentions(ReadFileBytes(web + "/standings.json"), "\"" + tonight + "\""));
  const RunResult lastTwo = Companion(scratch.path, {"history", "game", "--last", "2"});
  ASSERT_EQ(lastTwo.status, 0) << lastTwo.err;
  const size_t first = lastTwo.out.find("\n" + lastNight + " "), second = lastTwo.out.find("\n" + tonight + " ");
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second) << lastTwo.out;
  EXPECT_FALSE(Mentions(lastTwo.out, ahead)) << lastTwo.out;
  // Without a history there is nothing to publish again.
  EXPECT_EQ(Nightly(scratch.path, {"game", "--no-record", "--publish-only"}).status, 64);
}

// A night recorded between others changes the moves of the nights after
// it: publishing again after a mend makes every night's page again, where a
// night's publish keeps the pages it made before.
TEST(Nightly, PublishingAgainMakesEveryNightsPageAgain) {
  ScratchDir scratch;
  const std::string game = scratch / "game", web = scratch / "web", fresh = scratch / "fresh";
  MakeGame(game);
  ::mkdir(web.c_str(), 0755);
  ::mkdir(fresh.c_str(), 0755);
  const FixedMadeAt made(1767225600);
  const auto recordAs = [&](const std::string& night, int32_t neo, int32_t trinity) {
    WriteFileBytes(game + "/User.dat", GameFile({HumanRecord("07-04-1999", "Neo", "003.012.004.015", 5, neo),
                                                 HumanRecord("07-05-1999", "Trinity", "003.012.004.016", 9, trinity),
                                                 FilledRecord(KindBank, 1)}));
    ASSERT_EQ(Companion(scratch.path, {"record", "game", "--night", night}).status, 0);
  };
  recordAs("2026-03-01", 600, 900);
  recordAs("2026-03-03", 1000, 900);
  recordAs("2026-03-04", 1000, 900);
  ASSERT_EQ(Companion(scratch.path, {"scores", "game", "--history", game + "/history.sqlite", "--publish", web}).status,
            0);
  const std::string before = ReadFileBytes(web + "/night-2026-03-03.html");
  recordAs("2026-03-02", 2000, 100);
  // The night's own publish keeps the page it made; mending makes it again.
  ASSERT_EQ(Nightly(scratch.path, {"game", "--publish", web, "--publish-only"}).status, 0);
  ASSERT_EQ(
      Companion(scratch.path, {"scores", "game", "--history", game + "/history.sqlite", "--publish", fresh}).status, 0);
  const std::string after = ReadFileBytes(fresh + "/night-2026-03-03.html");
  EXPECT_NE(after, before);
  EXPECT_EQ(NamesIn(web), NamesIn(fresh));
  for (const std::string& name : NamesIn(fresh))
    EXPECT_EQ(ReadFileBytes(web + "/" + name), ReadFileBytes(fresh + "/" + name)) << name;
}

// A night that never reached DIR still replaces yesterday's metrics, so
// that a watcher sees its status. Run by the game's account, as root would
// run it through setpriv.
TEST(Nightly, MetricsTellANightThatDidNotReachItsDirectory) {
  ScratchDir scratch;
  std::vector<std::string> prefix;
  if (RunsAsRoot()) {
    REQUIRE_TOOL("setpriv");
    ASSERT_EQ(::chown(scratch.path.c_str(), Other, Other), 0);
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  WriteFileBytes(scratch / "night.prom", "cinderlattice_nightly_status{dir=\"x\"} 0\n");
  if (RunsAsRoot()) {
    ASSERT_EQ(::chown((scratch / "night.prom").c_str(), Other, Other), 0);
  }
  const RunResult night = Nightly(scratch.path, {"missing", "--metrics", "night.prom"}, prefix);
  EXPECT_EQ(night.status, 65) << night.err;
  const std::string metrics = ReadFileBytes(scratch / "night.prom");
  const std::string label = "{dir=\"" + scratch.path + "/missing\"} ";
  EXPECT_TRUE(Mentions(metrics, "cinderlattice_nightly_status" + label + "65\n")) << metrics;
  EXPECT_TRUE(Mentions(metrics, "cinderlattice_nightly_start_time_seconds" + label)) << metrics;
  // Neither the game file nor the history was reached.
  EXPECT_FALSE(Mentions(metrics, "cinderlattice_players")) << metrics;
  EXPECT_FALSE(Mentions(metrics, "cinderlattice_last_recorded_time_seconds")) << metrics;
  EXPECT_EQ(NamesIn(scratch.path), (std::set<std::string>{"night.prom"}));
}

// Started by root, a night that did not reach DIR has no account to act
// as: its metrics are written as root, but only into a folder reached as
// DIR is (a folder at a time, no link followed) that no other account may
// change; elsewhere a line says they were not.
TEST(Nightly, StartedByRootAFailedReachWritesMetricsOnlyWhereNoOtherAccountMay) {
  REQUIRE_ROOT("it walks to the metrics as root");
  struct Case {
    const char* name;
    std::string dir, metrics;  // from the scratch folder
    std::function<void(const ScratchDir&)> make;
    int status;
    bool written;
  };
  const auto folder = [](const ScratchDir& s, const char* name, mode_t mode, uid_t owner) {
    ::mkdir((s / name).c_str(), 0755);
    ::chmod((s / name).c_str(), mode);
    ASSERT_EQ(::chown((s / name).c_str(), owner, owner), 0);
  };
  const Case cases[] = {
      {"a folder only root may change", "missing", "m/night.prom",
       [&](const ScratchDir& s) { folder(s, "m", 0755, 0); }, 65, true},
      {"after root's refusal of DIR", "shared", "m/night.prom",
       [&](const ScratchDir& s) {
         folder(s, "m", 0755, 0);
         folder(s, "shared", 0777, 0);
       },
       5, true},
      {"past a sticky folder on the way", "missing", "way/m/night.prom",
       [&](const ScratchDir& s) {
         folder(s, "way", 01777, 0);
         folder(s, "way/m", 0755, 0);
       },
       65, true},
      {"a folder another account owns", "missing", "m/night.prom",
       [&](const ScratchDir& s) { folder(s, "m", 0755, Other); }, 65, false},
      {"a folder anyone may write", "missing", "m/night.prom", [&](const ScratchDir& s) { folder(s, "m", 0777, 0); },
       65, false},
      {"a sticky folder anyone may write", "missing", "m/night.prom",
       [&](const ScratchDir& s) { folder(s, "m", 01777, 0); }, 65, false},
      {"inside a folder another account owns", "missing", "way/m/night.prom",
       [&](const ScratchDir& s) {
         folder(s, "way", 0755, Other);
         folder(s, "way/m", 0755, 0);
       },
       65, false},
      {"through a link to root's folder", "missing", "m/night.prom",
       [&](const ScratchDir& s) {
         folder(s, "real", 0755, 0);
         ASSERT_EQ(::symlink("real", (s / "m").c_str()), 0);
       },
       65, false},
      {"after the reach became DIR's owner", "owned/missing", "m/night.prom",
       [&](const ScratchDir& s) {
         folder(s, "m", 0755, 0);
         folder(s, "owned", 0755, Other);
       },
       65, false},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    ::chmod(scratch.path.c_str(), 0755);
    c.make(scratch);
    const std::set<std::string> before = NamesIn(scratch.path);
    const std::string metrics = scratch / c.metrics;
    const RunResult night = Nightly(scratch.path, {c.dir, "--metrics", c.metrics});
    EXPECT_EQ(night.status, c.status) << c.name << "\n" << night.err;
    if (c.written) {
      EXPECT_TRUE(Mentions(ReadFileBytes(metrics), "cinderlattice_nightly_status{dir=\"" + scratch / c.dir + "\"} " +
                                                       std::to_string(c.status) + "\n"))
          << c.name;
      struct stat info;
      ASSERT_EQ(::stat(metrics.c_str(), &info), 0) << c.name;
      EXPECT_EQ(info.st_uid, 0u) << c.name;
      EXPECT_FALSE(Mentions(night.err, "nightly: metrics:")) << c.name << "\n" << night.err;
    } else {
      EXPECT_EQ(NamesIn(scratch.path), before) << c.name;
      EXPECT_TRUE(Mentions(night.err, "nightly: metrics: " + metrics + " was not written: ")) << c.name << "\n"
                                                                                              << night.err;
    }
  }
}

TEST(Nightly, UnderTheJournalEachLineCarriesItsPriority) {
  ScratchDir scratch;
  MakeGame(scratch / "game");
  const RunResult good = Nightly(scratch.path, {"game"}, {"env", "JOURNAL_STREAM=8:1"});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err.rfind("<6>cinderlattice: nightly: reach: ", 0), 0u) << good.err;
  EXPECT_FALSE(Mentions(good.err, "<3>")) << good.err;
  ::unlink((scratch / "game/User.dat").c_str());
  const RunResult bad = Nightly(scratch.path, {"game"}, {"env", "JOURNAL_STREAM=8:1"});
  EXPECT_EQ(bad.status, 103);
  EXPECT_TRUE(Mentions(bad.err, "<3>cinderlattice: nightly: foresee: game/User.dat: ")) << bad.err;
  // Quiet leaves only the failure on standard error.
  const RunResult quiet = Nightly(scratch.path, {"game", "--quiet"});
  EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1) << quiet.err;
}

// The path race of root's `cd DIR && ...`: a folder on the way is swapped
// for a link to another world while the night is under way. The night
// keeps working in the folder it reached.
TEST(Nightly, ParentSwappedForALinkDuringTheStartChangesNothing) {
  ScratchDir scratch, bin;
  ::mkdir((scratch / "boards").c_str(), 0755);
  MakeGame(scratch / "boards/game");
  ::mkdir((scratch / "decoy").c_str(), 0755);
  MakeGame(scratch / "decoy/game");
  const std::string companion =
      CompanionBeside(bin, "mv '" + scratch / "boards" + "' '" + scratch / "moved" + "' && ln -s decoy '" +
                               scratch / "boards" + "' && exec '" + MaintPath() + "'\n");
  const RunResult night = RunIn(scratch.path, {companion, "nightly", scratch / "boards/game"});
  ASSERT_EQ(night.status, 0) << night.err;
  EXPECT_EQ(ReadFileBytes(scratch / "moved/game/SCORES.TXT"), ReferenceRun(world()).score);
  EXPECT_TRUE(FileExists(scratch / "moved/game/history.sqlite"));
  EXPECT_TRUE(FileExists(scratch / "moved/game/SCORES.ANS"));
  EXPECT_EQ(ReadFileBytes(scratch / "decoy/game/SCORES.TXT"), Yesterday);
  EXPECT_EQ(NamesIn(scratch / "decoy/game"), (std::set<std::string>{"SCORES.TXT", "User.dat", "UserList.Txt"}));
  // Started with the link already there, the night does not follow it.
  const RunResult refused = Nightly(scratch.path, {scratch / "boards/game"});
  EXPECT_EQ(refused.status, 65) << refused.err;
  EXPECT_TRUE(Mentions(refused.err, "nightly: reach: cannot enter " + scratch / "boards")) << refused.err;
  EXPECT_EQ(ReadFileBytes(scratch / "decoy/game/SCORES.TXT"), Yesterday);
}

// Started by root, the night is the directory owner's: every file it
// leaves belongs to that account.
TEST(Nightly, StartedByRootBecomesTheOwner) {
  REQUIRE_ROOT("it makes files owned by another account");
  ScratchDir scratch;
  const std::string game = scratch / "game";
  MakeGame(game);
  ::chmod(scratch.path.c_str(), 0755);
  for (const std::string& path : {game, game + "/User.dat", game + "/SCORES.TXT", game + "/UserList.Txt"})
    ASSERT_EQ(::chown(path.c_str(), Other, Other), 0);
  const RunResult night = Nightly(scratch.path, {"game"});
  ASSERT_EQ(night.status, 0) << night.err;
  for (const char* name : {"SCORES.TXT", "history.sqlite", "SCORES.ANS", "TOP.ANS"}) {
    struct stat info;
    ASSERT_EQ(::stat((game + "/" + name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_uid, Other) << name;
  }
  // A root-owned folder that others may write is refused, as the run would.
  ASSERT_EQ(::chown(game.c_str(), 0, 0), 0);
  ::chmod(game.c_str(), 0777);
  const RunResult shared = Nightly(scratch.path, {"game"});
  EXPECT_EQ(shared.status, 5) << shared.err;
  EXPECT_TRUE(Mentions(shared.err, "nightly: reach: ")) << shared.err;
}

// Started by root, the walk to DIR may pass a root-owned folder that anyone
// may write when its sticky bit keeps root's entries in place (as /tmp),
// and stays root; one without it is refused. The game directory itself is
// worked in: sticky or not, others may add names there, and it is refused.
TEST(Nightly, StartedByRootPassesAStickyFolderOnTheWayButNeverWorksInOne) {
  REQUIRE_ROOT("to walk as root");
  const struct {
    const char* name;
    mode_t way, game;
    int status;
  } cases[] = {
      {"a sticky folder on the way", 01777, 0755, 0},
      {"a folder on the way that anyone may write", 0777, 0755, 5},
      {"a folder on the way that its group may write", 0775, 0755, 5},
      {"a sticky game directory that anyone may write", 0755, 01777, 5},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    const std::string way = scratch / "way", game = way + "/game";
    ::chmod(scratch.path.c_str(), 0755);
    ::mkdir(way.c_str(), 0755);
    MakeGame(game);
    ::chmod(way.c_str(), c.way);
    ::chmod(game.c_str(), c.game);
    const RunResult night = Nightly(scratch.path, {"way/game", "--no-record"});
    EXPECT_EQ(night.status, c.status) << c.name << "\n" << night.err;
    if (c.status == 0) {
      struct stat info;
      ASSERT_EQ(::stat((game + "/SCORES.TXT").c_str(), &info), 0) << c.name;
      EXPECT_EQ(info.st_uid, 0u) << c.name;
      EXPECT_NE(ReadFileBytes(game + "/SCORES.TXT"), Yesterday) << c.name;
    } else {
      EXPECT_EQ(ReadFileBytes(game + "/SCORES.TXT"), Yesterday) << c.name;
    }
  }
}

// --max-age's own status, 3, is the one a watcher alerts on: a history
// older than the age, or changed later than now (written while the clock
// ran a year ahead, say), which cannot show that the latest night came
// either. It wins over every other finding, and those are still printed.
TEST(Check, MaxAgeHasAStatusOfItsOwn) {
  const int64_t hour = 3600, year = 365 * 24 * hour;
  const char* const control = "User.dat: record 1: human's Name holds control byte 0x01 at character 2";
  const struct {
    const char* name;
    bool flawed;       // a human's name holds a control byte: a finding of its own
    int64_t changed;   // seconds from now, the history's time of change
    const char* args;  // after "check"; H is the history's path, D the game's
    int status;
    std::vector<const char*> found;  // in what is printed, a line each
  } cases[] = {
      {"recorded now", false, 0, "--history H --max-age 26", 0, {}},
      {"older than the age", false, -30 * hour, "--history H --max-age 26", 3, {"H: the latest night was recorded 30"}},
      {"older, by default", false, -30 * hour, "--max-age 26", 3, {"history.sqlite: the latest night was recorded 30"}},
      {"older, by default in DIR", false, -30 * hour, "D --max-age 26", 3, {"D/history.sqlite: the latest night"}},
      {"within a larger age, by default", false, -30 * hour, "--max-age 31", 0, {}},
      {"older, with another finding", true, -30 * hour, "--max-age 26", 3, {control, "recorded 30 hours ago"}},
      {"another finding, within the age", true, 0, "--max-age 26", 1, {control}},
      {"another finding, no age asked", true, -30 * hour, "--history H", 1, {control}},
      {"a year ahead", false, year + 1800, "--history H --max-age 26", 3, {"H: the history last changed 8760 hours"}},
      {"a year ahead, any age", false, year + 1800, "--max-age 1000000", 3, {"night within --max-age 1000000"}},
      {"ten minutes ahead", false, 600, "--max-age 26", 3, {" seconds from now, later than the clock"}},
      {"a year ahead, with another finding", true, year + 1800, "--max-age 26", 3, {control, "8760 hours from now"}},
      {"a year ahead, with no age asked", false, year, "--history H", 0, {}},
      {"a year ahead, no history asked", false, year, "", 0, {}},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    const std::string game = scratch / "game", history = game + "/history.sqlite";
    MakeGame(game);
    if (c.flawed)
      WriteFileBytes(game + "/User.dat", GameFile({HumanRecord("07-04-1999", "N\x01o", "003.012.004.015", 5, 600),
                                                   FilledRecord(KindBank, 1)}));
    ASSERT_EQ(Companion(game, {"record"}).status, 0) << c.name;
    const std::string when = "@" + std::to_string(static_cast<int64_t>(std::time(nullptr)) + c.changed);
    ASSERT_EQ(RunIn(scratch.path, {"touch", "-d", when, history}).status, 0) << c.name;
    std::vector<std::string> args = {"check"};
    std::istringstream words(c.args);
    for (std::string arg; words >> arg;) args.push_back(arg == "H" ? history : arg == "D" ? game : arg);
    const RunResult checked = Companion(game, args);
    EXPECT_EQ(checked.status, c.status) << c.name << "\n" << checked.out << checked.err;
    for (std::string found : c.found) {
      if (found.compare(0, 2, "H:") == 0) found = history + found.substr(1);
      if (found.compare(0, 2, "D/") == 0) found = game + found.substr(1);
      EXPECT_TRUE(Mentions(checked.out, found)) << c.name << "\n" << checked.out;
    }
    EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), static_cast<std::ptrdiff_t>(c.found.size()))
        << c.name << "\n"
        << checked.out;
  }
  // Where the default finds no history, it is a file that cannot be read.
  ScratchDir scratch;
  MakeGame(scratch / "game");
  const RunResult none = Companion(scratch / "game", {"check", "--max-age", "26"});
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(Mentions(none.err, "cinderlattice: check: history.sqlite: ")) << none.err;
}

}  // namespace
