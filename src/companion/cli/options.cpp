// One parser for every command, over the command's own table of options.
#include "companion/cli/options.h"

#include "common/version.h"
#include "companion/cli/output.h"

// A word that was given is never empty here, since ParseOptions refuses an empty value.
std::string Options::Word(const std::string& name, const std::string& otherwise) const {
  const auto found = words.find(name);
  return found == words.end() ? otherwise : found->second;
}

int64_t Options::Count(const std::string& name, int64_t otherwise) const {
  const auto found = counts.find(name);
  return found == counts.end() ? otherwise : found->second;
}

// A whole number from min to max; a value beyond max is refused before it
// could overflow, however many digits it has.
static bool parseCount(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  if (text.empty()) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // Tests value * 10 + digit against max without computing it. With max 100, the last digit of
    // 101 meets 10 > (100 - 1) / 10, which is 9, and is refused; 100 passes. The first test is
    // needed for a max below 9: with max 5 and digit 7, (5 - 7) / 10 rounds to 0 and would let the
    // 7 through.
    if (digit > max || value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // Only the finished number can be held against min, as its first digits may be smaller. out is
  // written only when the text is accepted.
  if (value < min) return false;
  out = value;
  return true;
}

static const OptionRule* findOption(const Command& command, const std::string& name) {
  // A table entry with a null name is skipped.
  for (const OptionRule& rule : command.options)
    if (rule.name && name == rule.name) return &rule;
  return nullptr;
}

bool ParseOptions(const Command& command, const std::vector<std::string>& args, Options& options, int& status) {
  const std::string prefix = std::string(command.name) + ": ";
  // This and shown return false, so that a branch can print, set status and leave ParseOptions in
  // one statement.
  const auto usage = [&](const std::string& message) {
    WriteErr(prefix + message);
    status = command.usageStatus;
    return false;
  };
  const auto shown = [&](const char* text) {
    WriteOut(text);
    status = 0;
    return false;
  };
  bool operandsOnly = false;  // after "--"
  for (size_t next = 0; next < args.size();) {
    const std::string& arg = args[next++];
    // A lone - counts as an operand, and so does whatever follows --, even when it starts with a
    // dash.
    const bool isOption = !operandsOnly && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      if (!options.dir.empty())
        return usage("unexpected argument '" + ShownPath(arg) + "' (see cinderlattice " + command.name + " --help)");
      options.dir = arg;
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    // Acts as soon as it is reached: an error in an earlier argument is reported instead, and
    // later arguments are not looked at.
    if (arg == "--help" || arg == "-h") {
      return shown(command.help);
    }
    if (arg == "--version") {
      return shown(VersionLine);
    }
    // Only a long option is split, at its first equals sign, so --name=a=b has the value a=b. With
    // npos, the substr below takes the whole argument.
    const size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionRule* rule = findOption(command, name);
    if (!rule || (rule->kind == OptionFlag && equals != std::string::npos))
      return usage("unexpected argument '" + ShownPath(name) + "' (see cinderlattice " + command.name + " --help)");
    if (rule->kind == OptionFlag) {
      options.flags.insert(name);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (next >= args.size()) return usage(name + " needs a value");
      // Taken as it stands, so a value that starts with a dash is not read as an option.
      value = args[next++];
    }
    if (value.empty()) return usage(name + " needs a value");
    if (rule->kind == OptionWord) {
      // When an option is repeated, words keeps the last value while every keeps them all in the
      // order given.
      options.words[name] = value;
      options.every[name].push_back(value);
    } else if (!parseCount(value, rule->min, rule->max, options.counts[name])) {
      return usage("bad value '" + ShownPath(value) + "' for " + name + " (a whole number from " +
                   std::to_string(rule->min) + " to " + std::to_string(rule->max) + ")");
    }
  }
  // Can be told only after the loop, since the directory may stand anywhere among the options.
  if (command.needsDir && options.dir.empty())
    return usage(std::string("a directory is needed (see cinderlattice ") + command.name + " --help)");
  return true;
}

// The command runs only after a full parse. Otherwise the result is the status ParseOptions set: 0
// for help or version, the command's usageStatus for a usage error.
int RunCommand(const Command& command, const std::vector<std::string>& args) {
  Options options;
  int status = 0;
  return ParseOptions(command, args, options, status) ? command.run(options) : status;
}

// A build without SQLite or libsodium says so wherever it tells its version.
#if defined(CINDERLATTICE_NO_HISTORY)
const char VersionLine[] =
    "cinderlattice " CINDERLATTICE_VERSION " (built without SQLite: no record, history, --history or league)\n";
#elif defined(CINDERLATTICE_NO_LEAGUE)
const char VersionLine[] = "cinderlattice " CINDERLATTICE_VERSION " (built without libsodium: no league)\n";
#else
const char VersionLine[] = "cinderlattice " CINDERLATTICE_VERSION "\n";
#endif

std::string HistoryPathFor(const Options& options) {
  const std::string beside = options.dir.empty() ? "history.sqlite" : options.dir + "/history.sqlite";
  return options.Word("--history", beside);
}
