// The bash completion as bash runs it: its completion function called with
// the words of a command line, and its lists checked against the program's
// own help, so that a new command or option cannot be left out of it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Taken from the source tree, so the tests need no installed copy of the completion.
const std::string Script = std::string(CINDERLATTICE_SOURCE_DIR) + "/packaging/bash-completion/cinderlattice";

// Single quotes keep bash from expanding anything in the word. A quote inside closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '',
// which still counts as an element of COMP_WORDS.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What the completion offers for `words`, the last being the one completed.
std::vector<std::string> Complete(const std::string& dir, const std::vector<std::string>& words) {
  // The steps are joined by &&, so a failure in any of them ends bash with a nonzero status, which
  // is reported below.
  std::string line = "source " + Quoted(Script) + " && COMP_WORDS=(";
  for (const std::string& word : words) line += Quoted(word) + " ";
  // COMP_CWORD counts from zero: for "cinderlattice" and "s" it is 1. `words` must not be empty,
  // or the subtraction wraps around.
  line += ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
          " && _cinderlattice && [[ $(complete -p cinderlattice) == 'complete -F _cinderlattice cinderlattice' ]]"
          " && printf '%s\\n' \"${COMPREPLY[@]}\"";
  // Without the startup files, no completion or setting of the user's own can change the result.
  const RunResult result = RunIn(dir, {"bash", "--norc", "--noprofile", "-c", line});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> offered;
  std::istringstream lines(result.out);
  // With an empty COMPREPLY, printf still prints one bare newline; skipping empty lines turns that
  // into an empty list.
  for (std::string word; std::getline(lines, word);)
    if (!word.empty()) offered.push_back(word);
  return offered;
}

// As sets, the lists compare without regard to order or repeats.
std::set<std::string> Sorted(const std::vector<std::string>& words) { return {words.begin(), words.end()}; }

TEST(Completion, OffersWhatEachPlaceTakes) {
  ScratchDir dir;
  // Two files and a directory share the start "pa", so a place that takes any path offers all
  // three and one that takes directories offers only "pages".
  WriteFileBytes(dir / "page.html", "");
  WriteFileBytes(dir / "pad", "");
  ASSERT_EQ(RunIn(dir.path, {"mkdir", "pages", "world"}).status, 0);
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  } cases[] = {
      {{"cinderlattice", "s"}, {"sample", "scores"}},
      {{"cinderlattice", "--v"}, {"--version"}},
      {{"cinderlattice", "help", "d"}, {"dump"}},
      {{"cinderlattice", "dump", "--"}, {"--", "--help", "--json", "--version"}},
      {{"cinderlattice", "scores", "--format", ""}, {"ansi", "html", "text", "utf8"}},
      {{"cinderlattice", "scores", "world", "--format", "u"}, {"utf8"}},
      {{"cinderlattice", "scores", "--format", "=", "h"}, {"html"}},  // '=' breaks words
      {{"cinderlattice", "scores", "--format=a"}, {"--format=ansi"}},
      {{"cinderlattice", "scores", "--output", "pa"}, {"pad", "page.html", "pages"}},
      {{"cinderlattice", "scores", "--output", "x", "w"}, {"world"}},  // DIR: directories only
      {{"cinderlattice", "check", "p"}, {"pages"}},
      {{"cinderlattice", "sample", "world", "--records", ""}, {}},
      {{"cinderlattice", "sample", "--f"}, {"--force"}},
      {{"cinderlattice", "dump", "--", "--"}, {}},  // after "--" only directories
      {{"cinderlattice", "frob", ""}, {}},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& word : c.words) name += word + " ";
    EXPECT_EQ(Sorted(Complete(dir.path, c.words)), Sorted(c.offered)) << name;
  }
}

// Every word that starts with "--" in a help text.
std::set<std::string> OptionsIn(const std::string& help) {
  std::set<std::string> options;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    // The name runs on over lowercase letters and hyphens, so "--json," gives "--json". A bare
    // "--" has no name and is left out.
    size_t end = at + 2;
    while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
    if (end > at + 2) options.insert(help.substr(at, end - at));
    // The loop adds 2 again, so the next search starts exactly at `end`.
    at = end - 2;
  }
  return options;
}

TEST(Completion, KnowsEveryCommandAndOptionTheProgramHas) {
  ScratchDir dir;
  const RunResult tool = RunIn(dir.path, {CompanionPath(), "--help"});
  ASSERT_EQ(tool.status, 0);
  // The commands are the help's indented lines' first words.
  std::set<std::string> commands;
  std::istringstream lines(tool.out);
  // A line "  dump  ..." has its next space at 6, and 6 - 2 gives the four letters of "dump".
  // Where no space follows, the count is huge and substr takes the rest of the line.
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, 2, "  ") == 0 && line.size() > 2 && std::islower(static_cast<unsigned char>(line[2])))
      commands.insert(line.substr(2, line.find(' ', 2) - 2));
  ASSERT_GE(commands.size(), 4u);
  std::set<std::string> offered = Sorted(Complete(dir.path, {"cinderlattice", ""}));
  // These are offered beside the commands but are not expected among the help's indented lines.
  offered.erase("help");
  offered.erase("--help");
  offered.erase("--version");
  EXPECT_EQ(offered, commands);
  // The league's commands are two words: its own, then each one's options.
  const std::vector<std::string> league = {"keygen", "export", "import"};
  EXPECT_EQ(Sorted(Complete(dir.path, {"cinderlattice", "league", ""})),
            (std::set<std::string>{"keygen", "export", "import", "--help", "--version"}));
  std::vector<std::vector<std::string>> called;
  for (const std::string& command : commands)
    if (command != "league") called.push_back({command});
  // "league" alone was left out above, as its options belong to its subcommands.
  for (const std::string& sub : league) called.push_back({"league", sub});
  for (const std::vector<std::string>& command : called) {
    // Both lines grow from the same command: for "league keygen" the program runs with "league
    // keygen --help", while the completion is given "cinderlattice league keygen -".
    std::vector<std::string> args = command, words = {"cinderlattice"};
    args.insert(args.begin(), CompanionPath());
    args.push_back("--help");
    const RunResult help = RunIn(dir.path, args);
    ASSERT_EQ(help.status, 0) << command.back();
    std::set<std::string> options = OptionsIn(help.out);
    // Expected after every command, whatever its help mentions; OptionsIn never returns the bare
    // "--".
    options.insert({"--help", "--version", "--"});
    words.insert(words.end(), command.begin(), command.end());
    words.push_back("-");
    EXPECT_EQ(Sorted(Complete(dir.path, words)), options) << command.back();
  }
}

}  // namespace
