// The command line: each command's table of options and the one parser
// that reads every command's arguments by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

enum OptionKind { OptionFlag, OptionWord, OptionCount };

// The value that `word` names among `names`, each a word and its value, in
// `chosen`; false where it names none. Words become values once, here.
template <typename T, size_t N>
bool ChosenWord(const std::string& word, const std::pair<const char*, T> (&names)[N], T& chosen) {
  for (const auto& name : names)
    if (word == name.first) {
      chosen = name.second;
      return true;
    }
  return false;
}

// One option a command takes: "--name", "--name=value" or "--name value".
struct OptionRule {
  const char* name;
  OptionKind kind;
  int64_t min = 0, max = 0;  // the range of an OptionCount
};

// What the parser found: at most one operand (the directory), the flags
// given and the values of the others.
struct Options {
  std::string dir;
  std::set<std::string> flags;
  std::map<std::string, std::string> words;               // the last value given
  std::map<std::string, std::vector<std::string>> every;  // each value given, in order
  std::map<std::string, int64_t> counts;

  bool Flag(const std::string& name) const { return flags.count(name) != 0; }
  std::string Word(const std::string& name, const std::string& otherwise) const;
  int64_t Count(const std::string& name, int64_t otherwise) const;
};

// The most options a command takes.
constexpr int MostOptions = 18;

// A fixed table, part of the program's image rather than made at start-up:
// nothing is allocated before main, so that even an address-space limit
// that leaves no room at all is reported there.
struct Command {
  const char* name;
  const char* help;
  OptionRule options[MostOptions];  // the unused ones have no name
  bool needsDir;
  int (*run)(const Options& options);
  // Its line in the tool's own help: how it is called, and what it does.
  const char* synopsis;
  const char* summary;
  int usageStatus = 2;  // the exit status of a usage error
};

// Reads `args` by the command's table into `options`. False when the
// command is not to run: a usage error reported in one line (`status` is
// the command's usage status), or its help or version shown (`status` 0).
bool ParseOptions(const Command& command, const std::vector<std::string>& args, Options& options, int& status);

// Runs the command on its arguments: options anywhere, "--" ends them;
// "--help" (or "-h") prints its help and "--version" the version line; a
// usage error is reported in one line with status 2.
int RunCommand(const Command& command, const std::vector<std::string>& args);

// "cinderlattice VERSION" and a newline; a build without SQLite says so.
extern const char VersionLine[];

// The history file a command uses: --history, or history.sqlite in DIR.
std::string HistoryPathFor(const Options& options);
