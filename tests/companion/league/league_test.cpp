// The league's commands as a board runs them: keys made once and kept
// secret, nights exported and taken in, and every bad packet in an inbound
// folder refused with its line and moved aside while the rest is taken.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "companion/cli/night.h"
#include "companion/league/packet.h"
#include "companion/league/signing.h"
#include "companion/league/store.h"
#include "test_support.h"

namespace {

// Gives the key as a node line of the league file holds it, without the newline that ends a `.pub`
// file. A seed that PublicKeyOf turns down is marked as a failure, but the test goes on.
std::string keyLine(const std::string& seed) {
  std::string key;
  EXPECT_TRUE(PublicKeyOf(seed, key));
  return Base64Of(key);
}

// For the import tests, which need POSIX files (links, FIFOs, devices).
#ifndef _WIN32
std::string seedOf(char first) {
  // Thirty-two bytes counting up from `first`: 40 to 71 for node 1, 80 to 111 for node 2. Node 3's
  // run from 120 to 151 and node 4's from 160, past what a signed char holds, but the cast keeps
  // the low eight bits, so no two nodes share a seed and each run of the tests gets the same keys.
  std::string seed;
  for (int i = 0; i < 32; ++i) seed += static_cast<char>(first + i);
  return seed;
}

// A league of boards 1, 2 and 3, each with its key from `seedOf(node * 40)`.
std::string leagueText() {
  std::string text = "league Cinder League\n";
  // Ends at 3, so a packet from node 4 has no key in the league file to be checked against.
  for (int node = 1; node <= 3; ++node)
    text += "node " + std::to_string(node) + " \"Board " + std::to_string(node) + "\" " +
            keyLine(seedOf(static_cast<char>(node * 40))) + "\n";
  return text;
}

// Names and scores follow from the arguments: node 1 with three players gets P1-0, P1-1 and P1-2,
// scoring 0, 100 and 200 with cash 5. The import test searches for `"score":100` and `P2-1` in
// what comes of this, so a change here has to be carried there.
LeaguePacket packetOf(int64_t node, const std::string& night, int64_t sequence, size_t players = 3) {
  LeaguePacket p;
  p.league = "Cinder League";
  p.node = node;
  p.night = night;
  p.sequence = sequence;
  // Matches none of the "Board N" names in `leagueText`, so a packet taken with it shows that a
  // differing board name is no ground for refusal.
  p.board = "Says it is someone else";
  for (size_t i = 0; i < players; ++i)
    p.players.push_back({"P" + std::to_string(node) + "-" + std::to_string(i), static_cast<int32_t>(100 * i), 5});
  return p;
}

// The signer is given apart from `p.node`, so a packet can claim one node and carry the signature
// of another.
std::string signedBy(int64_t signer, const LeaguePacket& p) {
  return SignedPacket(p, seedOf(static_cast<char>(signer * 40)));
}
#endif

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  // Goes on one character after each match, so overlapping ones count too: "aa" is found twice in
  // "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LeagueKeygen, MakesAKeyPairOnceAndNeverShowsTheSecret) {
  ScratchDir dir;
  const RunResult made = Companion(dir.path, {"league", "keygen", "--key", dir / "board.key"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string secret = ReadFileBytes(dir / "board.key"), pub = ReadFileBytes(dir / "board.key.pub");
  std::string seed, key;
  ASSERT_EQ(secret.back(), '\n');
  // The newline checked above is cut off first, leaving the base64 alone to decode.
  ASSERT_TRUE(FromBase64(secret.substr(0, secret.size() - 1), seed));
  ASSERT_EQ(pub.back(), '\n');
  ASSERT_TRUE(FromBase64(pub.substr(0, pub.size() - 1), key));
  EXPECT_EQ(key.size(), 32u);
  // Worked out afresh from the seed, so two halves that each decode but do not belong together
  // would still fail.
  EXPECT_EQ(keyLine(seed) + "\n", pub) << "the public key is the secret's";
  // Both streams are joined, so a key printed on either one fails the test.
  EXPECT_EQ(made.out + made.err, "");
#ifndef _WIN32
  struct stat info;
  ASSERT_EQ(::stat((dir / "board.key").c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits, which must let the owner read and
  // write and nobody else do anything.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif
  // Neither half is ever made again over what is there.
  WriteFileBytes(dir / "other.key.pub", "kept\n");
  // `board.key` has both its halves by now, `other.key` its public half alone; either is enough
  // for a refusal.
  for (const char* name : {"board.key", "other.key"}) {
    const RunResult again = Companion(dir.path, {"league", "keygen", "--key", dir / name});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("exists; a key is never overwritten"), std::string::npos) << again.err;
  }
  EXPECT_EQ(ReadFileBytes(dir / "board.key"), secret);
  EXPECT_EQ(ReadFileBytes(dir / "other.key.pub"), "kept\n");
  // A refusal over the public half must not leave a new secret half behind.
  EXPECT_FALSE(FileExists(dir / "other.key"));
}

TEST(LeagueExchange, EachBoardsNightIsTakenByTheOthers) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", "");
  std::string league = "league Cinder League\n";
  for (int node = 1; node <= 2; ++node) {
    const std::string board = dir / ("board" + std::to_string(node));
    ASSERT_EQ(Companion(dir.path, {"sample", board, "--records", "300", "--seed", std::to_string(node)}).status, 0);
    ASSERT_EQ(Companion(board, {"record", ".", "--night", "2026-12-20"}).status, 0);
    ASSERT_EQ(Companion(board, {"league", "keygen", "--key", "league.key"}).status, 0);
    league += "node " + std::to_string(node) + " \"Board " + std::to_string(node) + "\" " +
              ReadFileBytes(board + "/league.key.pub");
  }
  WriteFileBytes(dir / "league.txt", league);
  // Made here: Windows has no mkdir program to run.
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in") && std::filesystem::create_directory(dir / "out2"));
  for (int node = 1; node <= 2; ++node) {
    const std::string board = dir / ("board" + std::to_string(node));
    std::vector<std::string> args = {
        "league", "export",     ".",          "--league-file", dir / "league.txt", "--node", std::to_string(node),
        "--key",  "league.key", "--outbound", dir / "in"};
    if (node == 2) args.insert(args.end(), {"--outbound", dir / "out2"});
    const RunResult exported = Companion(board, args);
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(countOf(exported.out, ".league\n"), node) << exported.out;
    // A key that is not the node's is found before anything is sent.
    const RunResult wrongKey =
        Companion(board, {"league", "export", ".", "--league-file", dir / "league.txt", "--node",
                          std::to_string(3 - node), "--key", "league.key", "--outbound", dir / "out2"});
    EXPECT_EQ(wrongKey.status, 2);
    EXPECT_NE(wrongKey.err.find("is not the key of node"), std::string::npos) << wrongKey.err;
  }
  EXPECT_EQ(NamesIn(dir / "out2").size(), 1u);
  const std::vector<std::string> import = {"league",    "import",   "--league-file",    dir / "league.txt",
                                           "--inbound", dir / "in", "--league-history", dir / "league.sqlite"};
  WriteFileBytes(dir / "in/notes.txt", "the mailer's own\n");
  const std::string copy = ReadFileBytes(dir / ("out2/" + *NamesIn(dir / "out2").begin()));
  const RunResult taken = Companion(dir.path, import);
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.err, "");
  EXPECT_EQ(countOf(taken.out, ", night 2026-12-20, "), 2) << taken.out;
  EXPECT_NE(taken.out.find("node 1, Board 1,"), std::string::npos) << taken.out;
  EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{"notes.txt"});
  // The same packet again, as by a second path, is a duplicate: removed
  // with a notice, nothing refused.
  WriteFileBytes(dir / "in/again.league", copy);
  const RunResult duplicate = Companion(dir.path, import);
  EXPECT_EQ(duplicate.status, 0) << duplicate.err;
  EXPECT_EQ(duplicate.err, "");
  EXPECT_EQ(duplicate.out,
            "duplicate again.league: the same packet as the one of node 2 for the night 2026-12-20, taken already; "
            "removed\n");
  EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{"notes.txt"});
  // The same night sent again, other bytes, is a replay.
  const RunResult resent = Companion(dir / "board2", {"league", "export", ".", "--league-file", dir / "league.txt",
                                                      "--node", "2", "--key", "league.key", "--outbound", dir / "in"});
  ASSERT_EQ(resent.status, 0) << resent.err;
  const std::string name = resent.out.substr(resent.out.rfind('/') + 1, resent.out.size() - resent.out.rfind('/') - 2);
  const std::string other = ReadFileBytes(dir / ("in/" + name));
  EXPECT_NE(other, copy);
  const RunResult replayed = Companion(dir.path, import);
  EXPECT_EQ(replayed.status, 1);
  EXPECT_NE(replayed.err.find("refused " + name + ": for the night 2026-12-20, which node 2 has sent already"),
            std::string::npos)
      << replayed.err;
  EXPECT_EQ(ReadFileBytes(dir / ("in/refused/" + name)), other);
}

// Each export numbers its packet one past the sequence file's, or by the
// clock where that is later; at the largest number a packet carries no
// later packet of the node can be numbered, and the line says what to do.
// A night later than tomorrow, as a clock set ahead records it, never
// reaches the other boards, named or as the latest; it uses no number.
TEST(LeagueExport, ANightLaterThanTomorrowIsNeverSent) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir / "board", "--records", "20", "--seed", "1"}).status, 0);
  ASSERT_EQ(Companion(dir / "board", {"record", ".", "--night", "2026-12-20"}).status, 0);
  ASSERT_EQ(Companion(dir / "board", {"record", ".", "--night", "2062-12-24", "--force"}).status, 0);
  ASSERT_EQ(Companion(dir / "board", {"league", "keygen", "--key", "league.key"}).status, 0);
  WriteFileBytes(dir / "league.txt",
                 "league Cinder League\nnode 1 \"Board 1\" " + ReadFileBytes(dir / "board/league.key.pub"));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "out"));
  std::string tomorrow;
  ASSERT_TRUE(TomorrowAt(static_cast<int64_t>(std::time(nullptr)), tomorrow));
  const std::vector<std::string> exportArgs = {"league",           "export",     ".",        "--league-file",
                                               dir / "league.txt", "--node",     "1",        "--key",
                                               "league.key",       "--outbound", dir / "out"};
  for (const std::vector<std::string>& named : std::vector<std::vector<std::string>>{{}, {"--night", "2062-12-24"}}) {
    std::vector<std::string> args = exportArgs;
    args.insert(args.end(), named.begin(), named.end());
    const RunResult refused = Companion(dir / "board", args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "cinderlattice: league export: the night 2062-12-24 is later than tomorrow (" + tomorrow +
                               "), as if from a clock set ahead: it is not sent to the league\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(NamesIn(dir / "out"), std::set<std::string>{});
    EXPECT_FALSE(FileExists(dir / "board/league.key.sequence"));
  }
  std::vector<std::string> earlier = exportArgs;
  earlier.insert(earlier.end(), {"--night", "2026-12-20"});
  const RunResult sent = Companion(dir / "board", earlier);
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(NamesIn(dir / "out").size(), 1u);
}

TEST(LeagueExport, NumbersFromTheSequenceFileUntilItsNumbersAreUsedUp) {
  const std::string most = std::to_string(MostSequence);
  const struct {
    const char* name;
    std::string sequence;  // the file's bytes
    std::string packet;    // the packet's number, or "" for none
    const char* reason;
  } cases[] = {
      {"past the clock", "4000000000\n", "4000000001", ""},
      {"one below the largest", std::to_string(MostSequence - 1) + "\n", most, ""},
      {"at the largest", most + "\n", "", "the sequence numbers are used up"},
      {"at the largest, no line end", most, "", "the sequence numbers are used up"},
      {"above the largest", "9999999999999999\n", "", "the sequence numbers are used up"},
      {"not a number", "soon\n", "", "not a sequence file (one whole number)"},
      {"empty", "", "", "not a sequence file (one whole number)"},
  };
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir / "board", "--records", "20", "--seed", "1"}).status, 0);
  ASSERT_EQ(Companion(dir / "board", {"record", ".", "--night", "2026-12-20"}).status, 0);
  ASSERT_EQ(Companion(dir / "board", {"league", "keygen", "--key", "league.key"}).status, 0);
  WriteFileBytes(dir / "league.txt",
                 "league Cinder League\nnode 1 \"Board 1\" " + ReadFileBytes(dir / "board/league.key.pub"));
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir / "out");
    ASSERT_TRUE(std::filesystem::create_directory(dir / "out")) << c.name;
    WriteFileBytes(dir / "board/league.key.sequence", c.sequence);
    const RunResult exported =
        Companion(dir / "board", {"league", "export", ".", "--league-file", dir / "league.txt", "--node", "1", "--key",
                                  "league.key", "--outbound", dir / "out"});
    if (!c.packet.empty()) {
      EXPECT_EQ(exported.status, 0) << c.name << "\n" << exported.err;
      EXPECT_EQ(NamesIn(dir / "out"), std::set<std::string>{"cl1-20261220-" + c.packet + ".league"}) << c.name;
      EXPECT_EQ(ReadFileBytes(dir / "board/league.key.sequence"), c.packet + "\n") << c.name;
      continue;
    }
    EXPECT_EQ(exported.status, 2) << c.name;
    EXPECT_EQ(exported.err.rfind("cinderlattice: league export: league.key.sequence: " + std::string(c.reason), 0), 0u)
        << c.name << "\n"
        << exported.err;
    EXPECT_EQ(NamesIn(dir / "out"), std::set<std::string>{}) << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "board/league.key.sequence"), c.sequence) << c.name;
  }
  // What to do is said with the reason.
  WriteFileBytes(dir / "board/league.key.sequence", most + "\n");
  const RunResult usedUp = Companion(dir / "board", {"league", "export", ".", "--league-file", dir / "league.txt",
                                                     "--node", "1", "--key", "league.key", "--outbound", dir / "out"});
  EXPECT_NE(usedUp.err.find("(" + most +
                            " is the largest a packet carries); make a new key with 'cinderlattice league "
                            "keygen --key NEWFILE' and give its line, under a node number not used before, to the "
                            "league's members\n"),
            std::string::npos)
      << usedUp.err;
}

#ifndef _WIN32
TEST(LeagueImport, EachBadPacketIsRefusedWithItsLineAndTheRestTaken) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  ASSERT_EQ(RunIn(dir.path, {"mkdir", "in"}).status, 0);
  const std::vector<std::string> import = {"league",    "import",   "--league-file",    dir / "league.txt",
                                           "--inbound", dir / "in", "--league-history", dir / "league.sqlite"};
  WriteFileBytes(dir / "in/first.league", signedBy(1, packetOf(1, "2026-12-20", 100)));
  ASSERT_EQ(Companion(dir.path, import).status, 0);

  std::string tomorrow, later;
  ASSERT_TRUE(TomorrowAt(static_cast<int64_t>(std::time(nullptr)), tomorrow));
  ASSERT_TRUE(DayAfter(tomorrow, later));
  const std::string good = signedBy(1, packetOf(1, "2026-12-21", 101));
  std::string flipped = good;
  flipped[flipped.find("\"score\":100") + 8] = '9';
  LeaguePacket far = packetOf(2, "2026-12-21", 7, 0);
  far.players.assign(static_cast<size_t>(MostPacketPlayers) + 1, {"x", 1, 1});
  LeaguePacket control = packetOf(2, "2026-12-21", 8);
  LeaguePacket elsewhere = packetOf(2, "2026-12-21", 9);
  elsewhere.league = "Another League";
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } bad[] = {
      {"cut.league", good.substr(0, good.size() - 30), "cut short"},
      {"flipped.league", flipped, "not signed by node 1's key"},
      {"forged.league", signedBy(3, packetOf(1, "2026-12-22", 102)), "not signed by node 1's key"},
      {"claims-two.league", signedBy(3, packetOf(2, "2026-12-21", 5)), "not signed by node 2's key"},
      {"unknown.league", signedBy(4, packetOf(4, "2026-12-21", 5)), "from node 4, which the league file does not list"},
      {"elsewhere.league", signedBy(2, elsewhere), "for another league"},
      {"replayed.league", signedBy(1, packetOf(1, "2026-12-20", 100, 4)), "which node 1 has sent already (replayed)"},
      {"same-number.league", signedBy(1, packetOf(1, "2026-12-23", 100)),
       "numbered 100, not after the 100 that node 1 sent before (replayed)"},
      {"later.league", signedBy(3, packetOf(3, later, 3)), "later than tomorrow"},
      {"far.league", signedBy(2, far), "more than 100000 players"},
      {"control.league", "", "control character"},
  };
  // Late or repeated copies of what node 1 sent: nothing the history lacks,
  // so they are removed with a line of their own, and nothing is refused.
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } superseded[] = {
      {"again.league", signedBy(1, packetOf(1, "2026-12-20", 100)), ""},
      {"older.league", signedBy(1, packetOf(1, "2026-12-19", 150)),
       "for the night 2026-12-19, older than the nights kept of node 1 (from 2026-12-20)"},
      {"renumbered.league", signedBy(1, packetOf(1, "2026-12-22", 50)),
       "numbered 50, below the 100 that node 1 sent since"},
  };
  for (const auto& late : superseded) WriteFileBytes(dir / ("in/" + std::string(late.name)), late.bytes);
  // A name that would drive a terminal, signed by its own node.
  std::string controlText = PacketDocument(control);
  controlText.replace(controlText.find("P2-1"), 4, "\\u001b[2J");
  const std::string controlBytes = controlText + "\n" + Base64Of(SignatureOf(seedOf(80), controlText)) + "\n";
  for (const auto& b : bad)
    WriteFileBytes(dir / ("in/" + std::string(b.name)), *b.bytes.c_str() ? b.bytes : controlBytes);
  // Node 3's first night.
  WriteFileBytes(dir / "in/a-three.league", signedBy(3, packetOf(3, "2026-12-20", 2)));
  WriteFileBytes(dir / "in/good.league", good);
  // Tomorrow's night is the latest taken.
  WriteFileBytes(dir / "in/tomorrow.league", signedBy(3, packetOf(3, tomorrow, 4)));
  // Markup in a name is text, taken as it is and escaped where shown.
  LeaguePacket markup = packetOf(2, "2026-12-21", 10);
  markup.players[0].name = "<b>&\"x'";
  // And a name that would drive a terminal is shown, not obeyed.
  WriteFileBytes(dir / "in/mark\x1b[2Jup.league", signedBy(2, markup));
  WriteFileBytes(dir / "elsewhere-good.league", signedBy(2, packetOf(2, "2026-12-22", 11)));
  ASSERT_EQ(::symlink((dir / "elsewhere-good.league").c_str(), (dir / "in/link.league").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "in/fifo.league").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "in/folder.league").c_str(), 0700), 0);
  // A device: made where this account may, otherwise a link to one.
  if (::mknod((dir / "in/device.league").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    ASSERT_EQ(::symlink("/dev/zero", (dir / "in/device.league").c_str()), 0);
  }
  WriteFileBytes(dir / "in/mail.pkt", "someone else's");

  const RunResult run = Companion(dir.path, import);
  EXPECT_EQ(run.status, 1) << run.err;
  for (const auto& b : bad) {
    EXPECT_NE(run.err.find("refused " + std::string(b.name) + ": "), std::string::npos) << b.name << "\n" << run.err;
    const size_t line = run.err.find("refused " + std::string(b.name) + ": ");
    const std::string said = line == std::string::npos ? "" : run.err.substr(line, run.err.find('\n', line) - line);
    EXPECT_NE(said.find(b.why), std::string::npos) << b.name << ": " << said;
    EXPECT_EQ(ReadFileBytes(dir / ("in/refused/" + std::string(b.name))), *b.bytes.c_str() ? b.bytes : controlBytes)
        << b.name;
  }
  for (const char* odd : {"link.league", "fifo.league", "folder.league", "device.league"})
    EXPECT_NE(run.err.find("refused " + std::string(odd) + ": not a regular file"), std::string::npos) << odd << "\n"
                                                                                                       << run.err;
  EXPECT_EQ(countOf(run.err, "\n"), static_cast<int>(std::size(bad)) + 4) << run.err;
  EXPECT_EQ(countOf(run.out, "took "), 4) << run.out;
  for (const auto& late : superseded) {
    const std::string line =
        *late.why ? "superseded " + std::string(late.name) + ": " + late.why + "; removed\n"
                  : "duplicate " + std::string(late.name) +
                        ": the same packet as the one of node 1 for the night 2026-12-20, taken already; removed\n";
    EXPECT_NE(run.out.find(line), std::string::npos) << late.name << "\n" << run.out;
    EXPECT_FALSE(FileExists(dir / ("in/" + std::string(late.name)))) << late.name;
    EXPECT_FALSE(FileExists(dir / ("in/refused/" + std::string(late.name)))) << late.name;
  }
  for (const char* taken : {"took good.league: node 1,", "took mark\\x1b[2Jup.league: node 2,",
                            "took a-three.league: node 3,", "took tomorrow.league: node 3,"})
    EXPECT_NE(run.out.find(taken), std::string::npos) << run.out;
  EXPECT_EQ(NamesIn(dir / "in").count("good.league"), 0u);
  EXPECT_EQ(ReadFileBytes(dir / "in/mail.pkt"), "someone else's");
  EXPECT_EQ(ReadFileBytes(dir / "elsewhere-good.league"), signedBy(2, packetOf(2, "2026-12-22", 11)));
  struct stat info;
  ASSERT_EQ(::lstat((dir / "in/refused/link.league").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::lstat((dir / "in/refused/fifo.league").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // The same name refused again goes beside the first, never over it.
  WriteFileBytes(dir / "in/cut.league", "again");
  const RunResult again = Companion(dir.path, import);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(ReadFileBytes(dir / "in/refused/cut.league.1"), "again");
  EXPECT_EQ(ReadFileBytes(dir / "in/refused/cut.league"), good.substr(0, good.size() - 30));
}

// A packet that must stay in the inbound makes the status 1, never 2: what
// could be taken was taken, and is in the league history.
TEST(LeagueImport, APacketLeftInTheInboundStillLeavesTheOthersTaken) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  ASSERT_EQ(RunIn(dir.path, {"mkdir", "in"}).status, 0);
  WriteFileBytes(dir / "in/good.league", signedBy(1, packetOf(1, "2026-12-20", 100)));
  WriteFileBytes(dir / "in/cut.league", "not a packet");
  WriteFileBytes(dir / "in/refused", "a plain file where the folder of refused packets goes");
  const RunResult run = Companion(dir.path, {"league", "import", "--league-file", dir / "league.txt", "--inbound",
                                             dir / "in", "--league-history", dir / "league.sqlite"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("took good.league: node 1,"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("refused cut.league: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("not a folder to move refused packets into; cut.league stays where it is"), std::string::npos)
      << run.err;
  EXPECT_EQ(NamesIn(dir / "in"), (std::set<std::string>{"cut.league", "refused"}));
  // The night taken is there: the same night in other bytes is a replay.
  WriteFileBytes(dir / "in/good.league", signedBy(1, packetOf(1, "2026-12-20", 100, 2)));
  ::unlink((dir / "in/refused").c_str());
  const RunResult again = Companion(dir.path, {"league", "import", "--league-file", dir / "league.txt", "--inbound",
                                               dir / "in", "--league-history", dir / "league.sqlite"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("refused good.league: for the night 2026-12-20, which node 1 has sent already"),
            std::string::npos)
      << again.err;
}

// Another account may rename the entries of the inbound: the folder of
// refused packets swapped for a link to elsewhere, back and forth, while
// packets are moved into it, must never take a packet elsewhere.
TEST(LeagueImport, ARefusedFolderSwappedForALinkTakesNothingElsewhere) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  for (const char* folder : {"in", "in/refused", "elsewhere"}) ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../elsewhere", (dir / "in/decoy").c_str()), 0);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    const std::string a = dir / "in/refused", b = dir / "in/decoy";
    while (!stop)
      if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
  });
  size_t stayed = 0;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 20; ++i)
      WriteFileBytes(dir / ("in/r" + std::to_string(round) + "-" + std::to_string(i) + ".league"), "cut");
    const RunResult run = Companion(dir.path, {"league", "import", "--league-file", dir / "league.txt", "--inbound",
                                               dir / "in", "--league-history", dir / "league.sqlite"});
    EXPECT_EQ(run.status, 1) << run.err;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_EQ(NamesIn(dir / "elsewhere"), std::set<std::string>{});
  // Each packet is in the inbound still, or in the folder of refused ones,
  // whichever of the two names it stands at now.
  struct stat info;
  const std::string folder = ::lstat((dir / "in/refused").c_str(), &info) == 0 && S_ISDIR(info.st_mode)
                                 ? dir / "in/refused"
                                 : dir / "in/decoy";
  for (const std::string& name : NamesIn(dir / "in"))
    stayed += name.find('/') == std::string::npos && name.find(".league") != std::string::npos;
  EXPECT_EQ(stayed + NamesIn(folder).size(), 400u);
}

// The folder of refused packets is this account's own: one that another
// account made in the inbound (the mailer's, which may write there) takes
// nothing, and a folder planted by another account under a packet's name,
// which this account cannot move, stays; either way what could be taken is.
TEST(LeagueImport, WhatAnotherAccountPlantedInTheInboundStaysAndTheRestIsTaken) {
  REQUIRE_ROOT("it makes folders of other accounts");
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "in").c_str(), 01777), 0);
  ASSERT_EQ(::mkdir((dir / "in/folder.league").c_str(), 0755), 0);
  ASSERT_EQ(::chown((dir / "in/folder.league").c_str(), 65533, 65533), 0);
  WriteFileBytes(dir / "in/good.league", signedBy(1, packetOf(1, "2026-12-20", 100)));
  ASSERT_EQ(::chown(dir.path.c_str(), 65534, 65534), 0);
  const std::vector<std::string> import = {
      "setpriv",  "--reuid=65534",    "--regid=65534",      "--clear-groups",   CompanionPath(),
      "league",   "import",           "--league-file",      dir / "league.txt", "--inbound",
      dir / "in", "--league-history", dir / "league.sqlite"};
  const RunResult run = RunIn(dir.path, import);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("took good.league: node 1,"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("refused folder.league: not a regular file"), std::string::npos) << run.err;
  const size_t cannot = run.err.find("cannot move folder.league into " + dir / "in/refused" + ": ");
  ASSERT_NE(cannot, std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; it stays where it is\n", cannot), std::string::npos) << run.err;
  EXPECT_TRUE(FileExists(dir / "in/folder.league"));

  // A folder of refused packets that the mailer's account made.
  ASSERT_EQ(RunIn(dir.path, {"rm", "-rf", dir / "in/refused", dir / "in/folder.league"}).status, 0);
  ASSERT_EQ(::mkdir((dir / "in/refused").c_str(), 0777), 0);
  ASSERT_EQ(::chown((dir / "in/refused").c_str(), 65533, 65533), 0);
  WriteFileBytes(dir / "in/cut.league", "cut");
  const RunResult foreign = RunIn(dir.path, import);
  EXPECT_EQ(foreign.status, 1) << foreign.err;
  EXPECT_NE(foreign.err.find(dir / "in/refused" +
                             ": another account's folder, not one to move refused packets into; cut.league stays "
                             "where it is"),
            std::string::npos)
      << foreign.err;
  EXPECT_EQ(NamesIn(dir / "in/refused"), std::set<std::string>{});
  EXPECT_TRUE(FileExists(dir / "in/cut.league"));
}

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZED 1
#endif
#endif

// One packet's players are held at a time, however many packets came in:
// a member's night for every day up to tomorrow, each of the most players
// a packet may hold, is taken under an address-space limit far below what
// all of them together would need, and an honest board's beside them too.
TEST(LeagueImport, ManyLargePacketsAreTakenOneAtATimeWithinAMemoryLimit) {
#ifdef ADDRESS_SANITIZED
  GTEST_SKIP()
      << "AddressSanitizer maps terabytes of shadow memory at start: under an address-space limit it cannot run";
#endif
  REQUIRE_TOOL("prlimit");
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
  constexpr int Packets = 16;
  for (int n = 1; n <= Packets; ++n) {
    const std::string night = "2026-12-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    LeaguePacket big = packetOf(2, night, n, static_cast<size_t>(MostPacketPlayers));
    // Names as long as a name may be, in letters of two bytes each.
    for (size_t i = 0; i < big.players.size(); ++i)
      big.players[i].name =
          std::string("\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x89-") + std::to_string(1000000 + i);
    WriteFileBytes(dir / ("in/big-" + std::to_string(n + 10) + ".league"), signedBy(2, big));
  }
  WriteFileBytes(dir / "in/honest.league", signedBy(1, packetOf(1, "2026-12-16", 1)));
  const RunResult run = RunIn(
      dir.path, {"prlimit", "--as=" + std::to_string(160 << 20), CompanionPath(), "league", "import", "--league-file",
                 dir / "league.txt", "--inbound", dir / "in", "--league-history", dir / "league.sqlite"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(countOf(run.out, "took big-"), Packets) << run.out << run.err;
  EXPECT_NE(run.out.find("took honest.league: node 1,"), std::string::npos) << run.out;
  EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{});
}

TEST(LeagueImport, AHistoryThatCannotBeWrittenTakesNothingAndMovesNothing) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  ASSERT_EQ(RunIn(dir.path, {"mkdir", "in"}).status, 0);
  const std::string good = signedBy(1, packetOf(1, "2026-12-20", 100));
  WriteFileBytes(dir / "in/good.league", good);
  WriteFileBytes(dir / "in/cut.league", good.substr(0, 20));
  WriteFileBytes(dir / "elsewhere.sqlite", "");
  const struct {
    const char* what;
    void (*plant)(const std::string& path, const std::string& beside);
    const char* error;
  } cases[] = {
      {"a link",
       [](const std::string& path, const std::string& beside) {
         ASSERT_EQ(::symlink(beside.c_str(), path.c_str()), 0);
       },
       "league.sqlite: "},
      {"another file",
       [](const std::string& path, const std::string&) { WriteFileBytes(path, std::string(4096, 'x')); },
       "not a league history"},
  };
  for (const auto& c : cases) {
    ::unlink((dir / "league.sqlite").c_str());
    c.plant(dir / "league.sqlite", dir / "elsewhere.sqlite");
    const RunResult run = Companion(dir.path, {"league", "import", "--league-file", dir / "league.txt", "--inbound",
                                               dir / "in", "--league-history", dir / "league.sqlite"});
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(NamesIn(dir / "in"), (std::set<std::string>{"cut.league", "good.league"})) << c.what;
  }
  EXPECT_EQ(ReadFileBytes(dir / "elsewhere.sqlite"), "");
  // A night history is not a league history either.
  ASSERT_EQ(Companion(dir.path, {"sample", dir / "w", "--records", "20"}).status, 0);
  ASSERT_EQ(Companion(dir / "w", {"record", ".", "--night", "2026-12-20"}).status, 0);
  const RunResult night = Companion(dir.path, {"league", "import", "--league-file", dir / "league.txt", "--inbound",
                                               dir / "in", "--league-history", dir / "w/history.sqlite"});
  EXPECT_EQ(night.status, 2);
  EXPECT_NE(night.err.find("not a league history (an SQLite database of something else)"), std::string::npos)
      << night.err;
}

// The league's folders as root lays them out, and another account (a
// mailer's, 65533, whose group the acting account 65534 is in) may reach
// them: each folder made with its owner, group and mode.
constexpr uid_t Acting = 65534, Mailer = 65533;

// A hub's import of the league file's boards 1 to 3 and a hub as node 9,
// a box for each in `dir`, `more` after the rest.
std::vector<std::string> hubImport(const ScratchDir& dir, const std::string& in, const std::string& history,
                                   const std::string& boxes, const std::vector<int>& nodes) {
  std::vector<std::string> args = {"league",    "import", "--league-file",    dir / "league.txt",
                                   "--inbound", in,       "--league-history", history};
  for (const int node : nodes)
    args.insert(args.end(), {"--relay-to", std::to_string(node) + "=" + boxes + "/to-" + std::to_string(node)});
  return args;
}

std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : NamesIn(folder)) files[name] = ReadFileBytes(folder + "/" + name);
  return files;
}

// Each packet taken goes into the box of every node but its maker's, byte
// for byte under its name, before it leaves the inbound; a refused packet,
// a duplicate and a superseded one go nowhere, and a name already in a box
// is left as it is.
TEST(LeagueRelay, EachPacketTakenGoesIntoEveryBoxButItsMakers) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  for (const char* folder : {"in", "to-1", "to-2", "to-3", "to-9"}) ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  const std::vector<std::string> import = hubImport(dir, dir / "in", dir / "league.sqlite", dir.path, {1, 2, 3, 9});
  const std::string one = signedBy(1, packetOf(1, "2026-12-20", 100)), two = signedBy(2, packetOf(2, "2026-12-20", 7));
  const std::string forged = signedBy(3, packetOf(1, "2026-12-21", 101));
  WriteFileBytes(dir / "in/one.league", one);
  WriteFileBytes(dir / "in/two.league", two);
  WriteFileBytes(dir / "in/forged.league", forged);
  const RunResult run = Companion(dir.path, import);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err,
            "cinderlattice: league import: refused forged.league: not signed by node 1's key (altered, or "
            "sent by another board)\n");
  EXPECT_EQ(run.out,
            "took one.league: node 1, Board 1, night 2026-12-20, 3 players\n"
            "relayed one.league to nodes 2, 3, 9\n"
            "took two.league: node 2, Board 2, night 2026-12-20, 3 players\n"
            "relayed two.league to nodes 1, 3, 9\n");
  using Files = std::map<std::string, std::string>;
  EXPECT_EQ(filesIn(dir / "to-1"), (Files{{"two.league", two}}));
  EXPECT_EQ(filesIn(dir / "to-2"), (Files{{"one.league", one}}));
  for (const char* box : {"to-3", "to-9"})
    EXPECT_EQ(filesIn(dir / box), (Files{{"one.league", one}, {"two.league", two}})) << box;
  EXPECT_EQ(NamesIn(dir / "in"), (std::set<std::string>{"refused", "refused/forged.league"}));
  for (const char* box : {"to-1", "to-2", "to-3", "to-9"})
    for (const std::string& name : NamesIn(dir / box)) ::unlink((dir / box + "/" + name).c_str());

  // The same packets again, by another path, a late one and a new one whose
  // name a box holds already.
  WriteFileBytes(dir / "in/one-again.league", one);
  WriteFileBytes(dir / "in/two.league", two);
  WriteFileBytes(dir / "in/older.league", signedBy(1, packetOf(1, "2026-12-19", 50)));
  const std::string three = signedBy(3, packetOf(3, "2026-12-20", 5));
  WriteFileBytes(dir / "in/three.league", three);
  WriteFileBytes(dir / "to-9/three.league", "the mailer's own");
  const RunResult again = Companion(dir.path, import);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out,
            "superseded older.league: numbered 50, below the 100 that node 1 sent since; removed\n"
            "duplicate one-again.league: the same packet as the one of node 1 for the night 2026-12-20, taken "
            "already; removed\n"
            "took three.league: node 3, Board 3, night 2026-12-20, 3 players\n"
            "relayed three.league to nodes 1, 2\n"
            "league import: " +
                dir / "to-9/three.league" +
                " is in the box of node 9 already; left as it is\n"
                "duplicate two.league: the same packet as the one of node 2 for the night 2026-12-20, taken "
                "already; removed\n");
  EXPECT_EQ(filesIn(dir / "to-1"), (Files{{"three.league", three}}));
  EXPECT_EQ(filesIn(dir / "to-2"), (Files{{"three.league", three}}));
  EXPECT_EQ(filesIn(dir / "to-3"), Files{});
  EXPECT_EQ(filesIn(dir / "to-9"), (Files{{"three.league", "the mailer's own"}}));
  EXPECT_EQ(NamesIn(dir / "in"), (std::set<std::string>{"refused", "refused/forged.league"}));
}

// A box is reached as an outbound folder is: a link planted as one, or a
// value that names no box, takes nothing.
TEST(LeagueRelay, ABoxThatIsALinkOrNoBoxTakesNothing) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  for (const char* folder : {"in", "to-1", "elsewhere"}) ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "to-2").c_str()), 0);
  const std::string two = signedBy(2, packetOf(2, "2026-12-20", 7));
  WriteFileBytes(dir / "in/two.league", two);
  const struct {
    std::vector<std::string> relayTo;
    std::string error;
  } cases[] = {
      {{"1=" + dir / "to-1", "3=" + dir / "to-2"},
       "league import: " + dir / "to-2" +
           ": cannot open a relay box: a link or not a folder, and no link is followed\n"},
      {{"1"}, "league import: bad value '1' for --relay-to (NODE=FOLDER, NODE a number from 1 to 65535)\n"},
      {{"0=" + dir / "to-1"}, "bad value '0="},
      {{"65536=" + dir / "to-1"}, "bad value '65536="},
      {{"x=" + dir / "to-1"}, "bad value 'x="},
      {{"1="}, "bad value '1='"},
      {{"1=" + dir / "to-1", "1=" + dir / "elsewhere"}, "league import: --relay-to names node 1 twice\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"league",    "import",   "--league-file",    dir / "league.txt",
                                     "--inbound", dir / "in", "--league-history", dir / "league.sqlite"};
    for (const std::string& box : c.relayTo) args.insert(args.end(), {"--relay-to", box});
    const RunResult run = Companion(dir.path, args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{"two.league"});
    EXPECT_EQ(NamesIn(dir / "to-1"), std::set<std::string>{});
    EXPECT_EQ(NamesIn(dir / "elsewhere"), std::set<std::string>{});
    EXPECT_FALSE(FileExists(dir / "league.sqlite"));
  }
}

// A relay that cannot be written leaves its packet untaken in the inbound,
// with its line and status 1; the next import takes and relays it, and a
// box that has it already keeps it.
TEST(LeagueRelay, ARelayNotWrittenKeepsItsPacketForTheNextImport) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  for (const char* folder : {"in", "to-1", "to-2", "to-3"}) ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "to-2").c_str(), 0555), 0);
  const std::vector<std::string> import = hubImport(dir, dir / "in", dir / "league.sqlite", dir.path, {1, 2, 3});
  const std::string one = signedBy(1, packetOf(1, "2026-12-20", 100)), two = signedBy(2, packetOf(2, "2026-12-20", 7));
  WriteFileBytes(dir / "in/one.league", one);
  WriteFileBytes(dir / "in/two.league", two);
  std::vector<std::string> argv = UnprivilegedPrefix();
  argv.push_back(CompanionPath());
  argv.insert(argv.end(), import.begin(), import.end());
  const RunResult run = RunIn(dir.path, argv);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "cinderlattice: league import: cannot relay one.league to node 2: cannot create " +
                         dir / "to-2/one.league" +
                         ": Permission denied; it stays in the inbound, not taken, for the next import\n");
  EXPECT_EQ(run.out,
            "relayed one.league to node 3\n"
            "took two.league: node 2, Board 2, night 2026-12-20, 3 players\n"
            "relayed two.league to nodes 1, 3\n");
  EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{"one.league"});
  EXPECT_EQ(NamesIn(dir / "to-3"), (std::set<std::string>{"one.league", "two.league"}));
  std::string error;
  std::map<int64_t, NodeSent> sent;
  {
    const HistoryHandle history = OpenLeagueHistory(dir / "league.sqlite", HistoryReading, error);
    ASSERT_TRUE(history && ReadNodesSent(*history, sent, error)) << error;
  }
  EXPECT_EQ(sent.count(1), 0u) << "a packet not relayed is not taken";
  ASSERT_EQ(::chmod((dir / "to-2").c_str(), 0755), 0);
  const RunResult again = RunIn(dir.path, argv);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out,
            "took one.league: node 1, Board 1, night 2026-12-20, 3 players\n"
            "relayed one.league to node 2\n"
            "league import: " +
                dir / "to-3/one.league" + " is in the box of node 3 already; left as it is\n");
  EXPECT_EQ(ReadFileBytes(dir / "to-2/one.league"), one);
  EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{});
}

// Two hubs, each linked to the other and to its own boards, board 3 to
// both: every packet reaches every board once, each loop ends at a
// duplicate, and no packet is refused anywhere.
TEST(LeagueRelay, TwoHubsRelayingToEachOtherConverge) {
  ScratchDir dir;
  WriteFileBytes(dir / "league.txt", leagueText());
  // Hub a (node 8 to the other) links boards 1 and 3, hub b (node 9) boards
  // 2 and 3. A mailer's delivery: whatever is in a box moves into its link's
  // inbound.
  const std::map<std::string, std::string> links = {
      {"a/to-1", "board1/in"}, {"a/to-3", "board3/in"}, {"a/to-9", "b/in"},
      {"b/to-2", "board2/in"}, {"b/to-3", "board3/in"}, {"b/to-8", "a/in"},
  };
  for (const char* folder : {"a", "b", "a/in", "b/in", "board1", "board2", "board3", "board1/in", "board2/in",
                             "board3/in", "a/to-1", "a/to-3", "a/to-9", "b/to-2", "b/to-3", "b/to-8"})
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  std::map<int, std::string> sentBy;
  for (int node = 1; node <= 3; ++node) {
    sentBy[node] = signedBy(node, packetOf(node, "2026-12-20", 10 + node));
    const std::string name = "cl" + std::to_string(node) + ".league";
    // Each board's own packet into its own inbound, and to its hubs.
    WriteFileBytes(dir / ("board" + std::to_string(node) + "/in/" + name), sentBy[node]);
    if (node != 2) WriteFileBytes(dir / ("a/in/" + name), sentBy[node]);
    if (node != 1) WriteFileBytes(dir / ("b/in/" + name), sentBy[node]);
  }
  const auto hub = [&](const char* name, const std::vector<int>& nodes) {
    return Companion(dir.path, hubImport(dir, dir / (std::string(name) + "/in"),
                                         dir / (std::string(name) + "/league.sqlite"), dir / name, nodes));
  };
  int rounds = 0, duplicates = 0;
  for (bool moved = true; moved && rounds < 10; ++rounds) {
    for (const RunResult& run : {hub("a", {1, 3, 9}), hub("b", {2, 3, 8})}) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      duplicates += countOf(run.out, "duplicate ");
    }
    moved = false;
    for (const auto& link : links)
      for (const std::string& name : NamesIn(dir / link.first)) {
        std::filesystem::rename(dir / (link.first + "/" + name), dir / (link.second + "/" + name));
        moved = true;
      }
  }
  EXPECT_LE(rounds, 4) << "the hubs still relay after " << rounds << " rounds";
  EXPECT_GT(duplicates, 0);
  for (int board = 1; board <= 3; ++board) {
    const std::string folder = dir / ("board" + std::to_string(board));
    std::map<std::string, std::string> arrived = filesIn(folder + "/in");
    EXPECT_EQ(arrived.size(), 3u) << board;
    for (int node = 1; node <= 3; ++node)
      EXPECT_EQ(arrived["cl" + std::to_string(node) + ".league"], sentBy[node]) << board << " from " << node;
    const RunResult taken = Companion(dir.path, {"league", "import", "--league-file", dir / "league.txt", "--inbound",
                                                 folder + "/in", "--league-history", folder + "/league.sqlite"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(countOf(taken.out, "took "), 3) << taken.out;
  }
}

void makeFolder(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The companion as the acting account, in the mailer's group.
RunResult asActing(const std::string& dir, std::vector<std::string> args) {
  std::vector<std::string> argv = {"setpriv", "--reuid=" + std::to_string(Acting), "--regid=" + std::to_string(Acting),
                                   "--groups=" + std::to_string(Mailer), CompanionPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunIn(dir, argv);
}

// A folder on the way to a league folder that an account other than root
// and the acting one may change is refused before anything is read or
// moved, and so is a folder whose files are used by name that others may
// add to; what only root and the acting account can change is taken.
TEST(LeagueFolders, AFolderAnotherAccountMayChangeIsRefusedBeforeAnythingIsTaken) {
  REQUIRE_ROOT("it makes folders of other accounts");
  enum Place { Spool, Inbound, LeagueFileFolder, HistoryFolder };
  const struct {
    const char* name;
    Place place;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool link;            // the place is a link to a folder made as the rest says
    const char* refusal;  // "" for taken
  } cases[] = {
      {"the guide's layout", Inbound, Acting, Mailer, 03770, false, ""},
      {"on the way: sticky, as the system's scratch folder", Spool, 0, 0, 01777, false, ""},
      {"on the way: another account's", Spool, Mailer, Mailer, 0755, false,
       "spool: another account may change this folder on the way to the inbound folder "},
      {"on the way: writable by a group the acting account is in", Spool, 0, Mailer, 0775, false,
       "spool: another account may change this folder on the way to the inbound folder "},
      {"on the way: a link", Spool, 0, 0, 0755, true, "cannot open the inbound folder (at "},
      {"the inbound: its group may rename what is in it", Inbound, Acting, Mailer, 02770, false,
       "in: another account may change what is in this folder (it is neither root's nor this account's, or a group "
       "or anyone may write it without the sticky bit), so it cannot be the inbound folder; see the guide's "
       "\"Moving the league's folders\""},
      {"the inbound: another account's, sticky", Inbound, Mailer, Mailer, 03777, false,
       "so it cannot be the inbound folder"},
      {"the inbound: a link", Inbound, Acting, Mailer, 03770, true, "cannot open the inbound folder: "},
      {"the league file's folder: writable by the group", LeagueFileFolder, 0, Mailer, 0775, false,
       "so it cannot be the league file's folder"},
      {"the league history's folder: sticky, writable by all", HistoryFolder, 0, 0, 01777, false,
       "so it cannot be the league history's folder"},
  };
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);  // for the acting account to pass through
  int n = 0;
  for (const auto& c : cases) {
    const std::string top = dir / ("case" + std::to_string(++n));
    makeFolder(top, Acting, Acting, 0755);
    // Each place made as the case says, the rest as the guide lays it out.
    const auto place = [&](Place p, const std::string& path, uid_t owner, gid_t group, mode_t mode) {
      if (c.place != p) return makeFolder(path, owner, group, mode);
      if (!c.link) return makeFolder(path, c.owner, c.group, c.mode);
      makeFolder(path + ".real", c.owner, c.group, c.mode);
      ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
    };
    place(Spool, top + "/spool", 0, 0, 0755);
    place(Inbound, top + "/spool/in", Acting, Mailer, 03770);
    place(LeagueFileFolder, top + "/files", Acting, Acting, 0755);
    place(HistoryFolder, top + "/history", Acting, Acting, 0755);
    const std::string in = top + "/spool/in", good = signedBy(1, packetOf(1, "2026-12-20", 100));
    WriteFileBytes(top + "/files/league.txt", leagueText());
    WriteFileBytes(in + "/good.league", good);
    ASSERT_EQ(::chown((in + "/good.league").c_str(), Mailer, Mailer), 0);
    const RunResult run = asActing(top, {"league", "import", "--league-file", top + "/files/league.txt", "--inbound",
                                         in, "--league-history", top + "/history/league.sqlite"});
    if (!*c.refusal) {
      EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
      EXPECT_NE(run.out.find("took good.league: node 1,"), std::string::npos) << c.name << "\n" << run.out;
      EXPECT_EQ(NamesIn(in), std::set<std::string>{}) << c.name;
      continue;
    }
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << "\n" << run.err;
    EXPECT_EQ(ReadFileBytes(in + "/good.league"), good) << c.name;
    EXPECT_EQ(NamesIn(in), std::set<std::string>{"good.league"}) << c.name;
    EXPECT_FALSE(FileExists(top + "/history/league.sqlite")) << c.name;
  }
}

// An outbound box is the mailer's to empty and is not judged itself, but
// the way to it is, and the key's folder is: one box refused sends to
// none, and the sequence is not used up.
TEST(LeagueFolders, AnExportIsWrittenOnlyThroughBoxesNoOtherAccountCanMove) {
  REQUIRE_ROOT("it makes folders of other accounts");
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);  // for the acting account to pass through
  const std::string board = dir / "board";
  ASSERT_EQ(Companion(dir.path, {"sample", board, "--records", "20", "--seed", "1"}).status, 0);
  ASSERT_EQ(Companion(board, {"record", ".", "--night", "2026-12-20"}).status, 0);
  ASSERT_EQ(Companion(board, {"league", "keygen", "--key", "league.key"}).status, 0);
  WriteFileBytes(board + "/league.txt",
                 "league Cinder League\nnode 1 \"Board 1\" " + ReadFileBytes(board + "/league.key.pub"));
  ASSERT_EQ(RunIn(dir.path, {"chown", "-R", std::to_string(Acting) + ":" + std::to_string(Acting), board}).status, 0);
  makeFolder(dir / "spool", 0, 0, 0755);
  makeFolder(dir / "spool/to-2", Mailer, Mailer, 0777);  // the mailer's own box
  makeFolder(dir / "spool/to-3", Acting, Mailer, 02770);
  makeFolder(dir / "mailers", Mailer, Mailer, 0755);
  makeFolder(dir / "mailers/to-4", Acting, Mailer, 02770);
  makeFolder(dir / "grouped", 0, Mailer, 0775);
  makeFolder(dir / "grouped/to-5", Acting, Mailer, 02770);
  makeFolder(dir / "web", Acting, Acting, 0755);
  ASSERT_EQ(::symlink((dir / "web").c_str(), (dir / "spool/to-6").c_str()), 0);
  makeFolder(dir / "keys", 0, Mailer, 0775);
  ASSERT_EQ(RunIn(dir.path, {"cp", "-p", board + "/league.key", dir / "keys/league.key"}).status, 0);
  const auto exportTo = [&](const std::string& key, const std::vector<std::string>& boxes) {
    std::vector<std::string> args = {"league", "export", ".", "--league-file", "league.txt", "--node",
                                     "1",      "--key",  key};
    for (const std::string& box : boxes) args.insert(args.end(), {"--outbound", box});
    return asActing(board, args);
  };
  const struct {
    const char* name;
    std::string key, box;
    const char* refusal;
  } refused[] = {
      {"a box in a folder of another account's", "league.key", dir / "mailers/to-4",
       "mailers: another account may change this folder on the way to an outbound folder "},
      {"a box in a folder its group may write", "league.key", dir / "grouped/to-5",
       "grouped: another account may change this folder on the way to an outbound folder "},
      {"a box that is a link", "league.key", dir / "spool/to-6", "cannot open an outbound folder: "},
      {"a key in a folder its group may write", dir / "keys/league.key", dir / "spool/to-3",
       "so it cannot be the key's folder"},
  };
  for (const auto& c : refused) {
    const RunResult run = exportTo(c.key, {dir / "spool/to-3", c.box});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << c.name << "\n" << run.err;
    for (const char* box : {"spool/to-3", "mailers/to-4", "grouped/to-5", "web"})
      EXPECT_EQ(NamesIn(dir / box), std::set<std::string>{}) << c.name << ": " << box;
    EXPECT_FALSE(FileExists(board + "/league.key.sequence")) << c.name;
    EXPECT_FALSE(FileExists(dir / "keys/league.key.sequence")) << c.name;
  }
  // Nor is a key made where another account could replace it.
  const RunResult keygen = asActing(board, {"league", "keygen", "--key", dir / "keys/other.key"});
  EXPECT_EQ(keygen.status, 2);
  EXPECT_NE(keygen.err.find("so it cannot be the key's folder"), std::string::npos) << keygen.err;
  EXPECT_EQ(NamesIn(dir / "keys"), std::set<std::string>{"league.key"});
  // Into the mailer's own box and one of the acting account's: the same
  // packet, the acting account's, and no temporary file left.
  const RunResult sent = exportTo("league.key", {dir / "spool/to-2", dir / "spool/to-3"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::set<std::string> names = NamesIn(dir / "spool/to-2");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(NamesIn(dir / "spool/to-3"), names);
  const std::string packet = dir / ("spool/to-2/" + *names.begin());
  EXPECT_EQ(ReadFileBytes(packet), ReadFileBytes(dir / ("spool/to-3/" + *names.begin())));
  struct stat info;
  ASSERT_EQ(::stat(packet.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, Acting);
}
#endif

}  // namespace
