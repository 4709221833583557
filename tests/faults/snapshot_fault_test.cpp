// Every command that reads the night history or the league history, run
// over and over beside a writer that records, re-records and forgets
// nights, or takes packets in: each output must be the output of one
// committed state, never a mixture of two and never false damage; and a
// reader whose output nobody reads must not keep a night from being
// recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A fixed time for the pages, so that one state always makes one page.
const std::string MadeAtEpoch = "SOURCE_DATE_EPOCH=1767225600";

std::string sampleWorld(const std::string& dir, int records, int seed) {
  ::mkdir(dir.c_str(), 0755);
  const RunResult made = Companion(
      dir, {"sample", dir, "--records", std::to_string(records), "--humans", "90", "--seed", std::to_string(seed)});
  EXPECT_EQ(made.status, 0) << made.err;
  return dir;
}

std::string shellWord(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A shell function `reader I` that runs the I'th reading command on the
// store at $H and prints "I DIGEST STATUS": the digest of its standard
// output, or for a publish, of every file published.
std::string readerFunction(const std::vector<std::string>& commands) {
  std::string f = "reader() {\n  case $1 in\n";
  for (size_t i = 0; i < commands.size(); ++i) f += "  " + std::to_string(i) + ") " + commands[i] + " ;;\n";
  return f + "  esac\n}\n";
}

// Runs `reader I` for every command on the store at `path` as it stands:
// what each command prints of that one state.
std::map<size_t, std::string> outputsOf(const std::string& dir, const std::string& path,
                                        const std::vector<std::string>& commands) {
  std::string script = readerFunction(commands) + "H=" + shellWord(path) + "\nP=$(mktemp -d)\n";
  for (size_t i = 0; i < commands.size(); ++i) script += "reader " + std::to_string(i) + "\n";
  script += "rm -rf \"$P\"\n";
  const RunResult run = RunIn(dir, {"env", MadeAtEpoch, "sh", "-c", script, CompanionPath()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<size_t, std::string> outputs;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = run.out.substr(at, end - at);
    const size_t space = line.find(' ');
    outputs[std::stoul(line.substr(0, space))] = line.substr(space + 1);
  }
  EXPECT_EQ(outputs.size(), commands.size()) << run.out;
  return outputs;
}

// The readers' lines, each checked against every state's: the states
// that some output matched, by their place in `states`.
std::set<size_t> checkAgainst(const std::string& out, const std::vector<std::map<size_t, std::string>>& states,
                              const std::vector<std::string>& commands, size_t& runs) {
  std::set<size_t> seen;
  runs = 0;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out.substr(at, end - at);
    const size_t space = line.find(' ');
    if (space == std::string::npos || line[0] < '0' || line[0] > '9') continue;
    const size_t command = std::stoul(line.substr(0, space));
    const std::string said = line.substr(space + 1);
    ++runs;
    bool matched = false;
    for (size_t s = 0; s < states.size(); ++s)
      if (states[s].at(command) == said) {
        matched = true;
        seen.insert(s);
      }
    EXPECT_TRUE(matched) << commands[command] << " printed what no committed state holds: " << said;
  }
  return seen;
}

// The script that runs `writer` in the background and, beside it, four
// readers, each going round every command until the writer is done.
std::string besideWriter(const std::vector<std::string>& commands, const std::string& writer) {
  return readerFunction(commands) + "(" + writer +
         ") & writer=$!\n"
         "for r in 1 2 3 4; do\n"
         "  ( P=$(mktemp -d)\n"
         "    while kill -0 $writer 2>/dev/null; do\n"
         "      i=0; while [ $i -lt " +
         std::to_string(commands.size()) +
         " ]; do reader $i; i=$((i + 1)); done\n"
         "    done\n"
         "    rm -rf \"$P\" ) &\n"
         "done\n"
         "wait $writer; echo \"writer $?\"\n"
         "wait\n";
}

// Runs the readers beside `writer` with $H at `path`, and checks every
// output against the committed `states`, some two of which must be seen.
void checkBesideWriter(const std::string& dir, const std::string& path, const std::vector<std::string>& commands,
                       const std::string& writer, const std::vector<std::map<size_t, std::string>>& states) {
  const RunResult run =
      RunIn(dir, {"env", MadeAtEpoch, "H=" + path, "sh", "-c", besideWriter(commands, writer), CompanionPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("writer 0\n"), std::string::npos) << run.err;
  size_t runs = 0;
  const std::set<size_t> seen = checkAgainst(run.out, states, commands, runs);
  EXPECT_GE(runs, commands.size());
  // The readers ran while the states changed under them.
  EXPECT_GE(seen.size(), 2u) << runs << " runs";
}

// The reading commands of the night history, at $H, each a line of
// shell; $P is a scratch folder of the reader's own.
std::vector<std::string> historyReaders(const std::string& player, const std::string& world) {
  const std::vector<std::string> commands = {
      "history --history \"$H\"",
      "history --history \"$H\" --json",
      "history --history \"$H\" --last 3",
      "history --history \"$H\" --night 2026-01-02",
      "history --history \"$H\" --since 2026-01-03",
      "history --history \"$H\" --until 2026-01-02 --json",
      "history --history \"$H\" --player " + shellWord(player),
      "scores --history \"$H\" --format utf8",
      "scores --history \"$H\" --format ansi --top 17",
      "scores --history \"$H\" --format html",
      "scores --history \"$H\" --night 2026-01-02 --format html",
      "scores --history \"$H\" --list news --format utf8",
      "scores --history \"$H\" --list week --format html",
      "check " + shellWord(world) + " --history \"$H\"",
  };
  std::vector<std::string> lines;
  for (size_t i = 0; i < commands.size(); ++i)
    lines.push_back("{ out=$(\"$0\" " + commands[i] +
                    " 2>&1); s=$?; printf '%s' \"$out\" | md5sum | cut -c1-32 | "
                    "sed \"s/^/" +
                    std::to_string(i) + " /; s/$/ $s/\"; }");
  // A publish: every file it wrote, in order of name.
  lines.push_back(
      "{ rm -rf \"$P/web\"; mkdir \"$P/web\"; \"$0\" scores --history \"$H\" --publish \"$P/web\" "
      ">/dev/null 2>&1; s=$?; cat \"$P\"/web/* | md5sum | cut -c1-32 | sed \"s/^/" +
      std::to_string(lines.size()) + " /; s/$/ $s/\"; }");
  return lines;
}

TEST(SnapshotFaults, EveryHistoryReaderBesideAWriterPrintsOneCommittedState) {
  ScratchDir dir;
  const std::vector<std::string> worlds = {sampleWorld(dir / "w1", 300, 1), sampleWorld(dir / "w2", 300, 2),
                                           sampleWorld(dir / "w3", 300, 3), sampleWorld(dir / "wa", 300, 4),
                                           sampleWorld(dir / "wb", 300, 5)};
  const std::string path = dir / "busy.sqlite";
  const char* nights[] = {"2026-01-01", "2026-01-02", "2026-01-03"};
  for (int n = 0; n < 3; ++n)
    ASSERT_EQ(Companion(dir.path, {"record", worlds[n], "--history", path, "--night", nights[n]}).status, 0);
  const RunResult shown = Companion(dir.path, {"history", "--json", "--history", path, "--last", "1"});
  const size_t name = shown.out.find("\"name\":\"") + 8;
  const std::string player = shown.out.substr(name, shown.out.find('"', name) - name);
  const std::vector<std::string> commands = historyReaders(player, worlds[0]);

  // The three states the writer moves between: no fourth night, and the
  // fourth night from either of two worlds.
  const std::string base = ReadFileBytes(path);
  std::vector<std::map<size_t, std::string>> states;
  for (int state = 0; state < 3; ++state) {
    WriteFileBytes(dir / "state.sqlite", base);
    if (state > 0) {
      ASSERT_EQ(Companion(dir.path, {"record", worlds[2 + static_cast<size_t>(state)], "--history",
                                     dir / "state.sqlite", "--night", "2026-01-04"})
                    .status,
                0);
    }
    states.push_back(outputsOf(dir.path, dir / "state.sqlite", commands));
    for (const auto& output : states.back())
      ASSERT_EQ(output.second.substr(output.second.size() - 2), " 0") << commands[output.first];
  }
  // Re-recorded and forgotten, round and round, for a bounded time.
  const std::string writer =
      "end=$(($(date +%s) + 12))\n"
      "while [ $(date +%s) -lt $end ]; do\n"
      "  \"$0\" record " +
      shellWord(worlds[3]) +
      " --history \"$H\" --night 2026-01-04 || exit 1\n"
      "  \"$0\" record " +
      shellWord(worlds[4]) +
      " --history \"$H\" --night 2026-01-04 || exit 1\n"
      "  \"$0\" forget --history \"$H\" --night 2026-01-04 >/dev/null || exit 1\n"
      "done\n";
  checkBesideWriter(dir.path, path, commands, writer, states);
}

// The league's table beside imports: each packet another night of a board.
TEST(SnapshotFaults, EveryLeagueReaderBesideAnImportPrintsOneCommittedState) {
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  const std::string board = sampleWorld(dir / "board", 200, 7);
  sampleWorld(dir / "other", 200, 8);
  ASSERT_EQ(Companion(dir.path, {"league", "keygen", "--key", dir / "board.key"}).status, 0);
  WriteFileBytes(dir / "league.txt",
                 "league Cinder League\nnode 1 \"Board One\" " + ReadFileBytes(dir / "board.key.pub"));
  ::mkdir((dir / "packets").c_str(), 0755);
  ::mkdir((dir / "in").c_str(), 0755);
  // A night of its own for every packet, the board's players changing.
  constexpr int Packets = 12;
  for (int n = 1; n <= Packets; ++n) {
    const std::string night = "2026-01-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    ASSERT_EQ(Companion(dir.path,
                        {"record", n % 2 ? board : dir / "other", "--history", dir / "board.sqlite", "--night", night})
                  .status,
              0);
    const RunResult sent = Companion(dir.path, {"league", "export", board, "--league-file", dir / "league.txt",
                                                "--node", "1", "--key", dir / "board.key", "--outbound",
                                                dir / "packets", "--history", dir / "board.sqlite", "--night", night});
    ASSERT_EQ(sent.status, 0) << sent.err;
  }
  const std::set<std::string> packets = NamesIn(dir / "packets");
  ASSERT_EQ(packets.size(), static_cast<size_t>(Packets));
  const std::vector<std::string> shown = {"--format utf8", "--format ansi", "--format html", "--format html --top 5"};
  std::vector<std::string> commands;
  for (size_t i = 0; i < shown.size(); ++i)
    commands.push_back("{ out=$(\"$0\" scores --league \"$H\" " + shown[i] +
                       " 2>&1); s=$?; printf '%s' \"$out\" | md5sum | cut -c1-32 | sed \"s/^/" + std::to_string(i) +
                       " /; s/$/ $s/\"; }");
  // A publish: every page it wrote, in order of name, the board's pages
  // written as the table was read.
  commands.push_back(
      "{ rm -rf \"$P/web\"; mkdir \"$P/web\"; \"$0\" scores --league \"$H\" --publish \"$P/web\" --top 5 "
      ">/dev/null 2>&1; s=$?; cat \"$P\"/web/* | md5sum | cut -c1-32 | sed \"s/^/" +
      std::to_string(commands.size()) + " /; s/$/ $s/\"; }");
  const std::string import = "\"$0\" league import --league-file " + shellWord(dir / "league.txt") + " --inbound " +
                             shellWord(dir / "in") + " --league-history \"$H\" >/dev/null";
  // Each state the imports go through, made first on a copy; the first
  // kept, for each round to start from.
  std::vector<std::map<size_t, std::string>> states;
  std::string order;
  for (const std::string& packet : packets) {
    if (!states.empty()) order += " " + shellWord(packet);
    ASSERT_EQ(RunIn(dir.path, {"cp", dir / ("packets/" + packet), dir / "in"}).status, 0);
    ASSERT_EQ(RunIn(dir.path, {"env", "H=" + dir / "copy.sqlite", "sh", "-c", import, CompanionPath()}).status, 0);
    if (states.empty()) {
      ASSERT_EQ(RunIn(dir.path, {"cp", dir / "copy.sqlite", dir / "first.sqlite"}).status, 0);
    }
    states.push_back(outputsOf(dir.path, dir / "copy.sqlite", commands));
    const std::string& publish = states.back().at(commands.size() - 1);
    ASSERT_EQ(publish.substr(publish.size() - 2), " 0") << "the publish";
  }
  // The same imports with the readers beside them, round after round, each
  // round from the first night's league history, restored in place under
  // SQLite's own locks (a file renamed over a history in use would have its
  // readers take the new file's journal for their own).
  const std::string writer =
      "end=$(($(date +%s) + 8))\n"
      "while [ $(date +%s) -lt $end ]; do\n"
      "  until sqlite3 \"$H\" \".restore " +
      shellWord(dir / "first.sqlite") +
      "\" 2>/dev/null; do :; done\n"
      "  for p in" +
      order +
      "; do\n"
      "    cp " +
      shellWord(dir.path) + "/packets/\"$p\" " + shellWord(dir / "in") + " || exit 1\n    " + import +
      " || exit 1\n"
      "  done\n"
      "done\n";
  ASSERT_EQ(RunIn(dir.path, {"cp", dir / "first.sqlite", dir / "league.sqlite"}).status, 0);
  checkBesideWriter(dir.path, dir / "league.sqlite", commands, writer, states);
}

// A reader whose output nobody reads, stopped in the middle of it, while
// the night is recorded: the record does not wait for it.
TEST(SnapshotFaults, AReaderWhoseOutputIsStoppedNeverHoldsTheRecord) {
  ScratchDir dir;
  const std::string world = sampleWorld(dir / "w", 3000, 1);
  for (const char* night : {"2026-01-01", "2026-01-02"})
    ASSERT_EQ(Companion(dir.path, {"record", world, "--night", night}).status, 0);
  const struct {
    const char* what;
    const char* reader;  // its output far larger than a pipe holds
  } cases[] = {
      {"history --json", "history --json"},
      {"history", "history"},
      {"scores, the page", "scores --format html"},
  };
  for (const auto& c : cases) {
    // The consumer takes the first bytes, says so through a FIFO, and then
    // reads nothing more, holding the pipe open.
    const std::string script =
        std::string("H=") + shellWord(world + "/history.sqlite") + "; fifo=" + shellWord(dir / "started") +
        "\n"
        "rm -f \"$fifo\"; mkfifo \"$fifo\"\n"
        "\"$0\" " +
        c.reader +
        " --history \"$H\" | sh -c 'head -c 1 >/dev/null; echo started >\"$1\"; exec sleep 60' sh \"$fifo\" &\n"
        "consumer=$!\n"
        "read line <\"$fifo\"\n"
        "timeout 25 \"$0\" record " +
        shellWord(world) +
        " --night 2026-01-03; echo \"record $?\"\n"
        "kill $consumer; wait\n";
    const RunResult run = RunIn(dir.path, {"sh", "-c", script, CompanionPath()});
    EXPECT_NE(run.out.find("record 0\n"), std::string::npos) << c.what << ": " << run.out << run.err;
    ASSERT_EQ(Companion(dir.path, {"forget", world, "--night", "2026-01-03"}).status, 0) << c.what;
  }
}

}  // namespace
