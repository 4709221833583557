// The command line: each command's table of options and the one parser
// that reads every command's arguments by it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

enum OptionKind { OptionFlag, OptionWord, OptionCount };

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
  std::map<std::string, std::string> words;
  std::map<std::string, int64_t> counts;

  bool Flag(const std::string& name) const { return flags.count(name) != 0; }
  std::string Word(const std::string& name, const std::string& otherwise) const;
  int64_t Count(const std::string& name, int64_t otherwise) const;
};

struct Command {
  const char* name;
  const char* help;
  std::vector<OptionRule> options;
  bool needsDir;
  int (*run)(const Options& options);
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

// "cinderlattice VERSION" and a newline.
extern const char VersionLine[];
