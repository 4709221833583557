// One parser for every command, over the command's own table of options.
#include "companion/options.h"

#include "companion/output.h"

std::string Options::Word(const std::string& name, const std::string& otherwise) const {
  const auto found = words.find(name);
  return found == words.end() ? otherwise : found->second;
}

int64_t Options::Count(const std::string& name, int64_t otherwise) const {
  const auto found = counts.find(name);
  return found == counts.end() ? otherwise : found->second;
}

bool ParseCount(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  // Eighteen digits at most, since 999999999999999999 fits an int64_t and the sum below cannot
  // overflow. Signs and spaces are refused, and `out` is set only on success.
  if (text.empty() || text.size() > 18) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

// The pointer leads into the command's own table and lives as long as that does.
static const OptionRule* findOption(const Command& command, const std::string& name) {
  for (const OptionRule& rule : command.options)
    if (name == rule.name) return &rule;
  return nullptr;
}

// Goes through the arguments once, left to right, and runs the command only if all of them pass. A
// usage error before "--help" is therefore reported instead of the help.
int RunCommand(const Command& command, const std::vector<std::string>& args) {
  const std::string prefix = std::string(command.name) + ": ";
  const auto usage = [&](const std::string& message) {
    WriteErr(prefix + message);
    return 2;
  };
  Options options;
  for (size_t next = 0; next < args.size();) {
    const std::string& arg = args[next++];
    const bool isOption = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
    const size_t equals = isOption ? arg.find('=') : std::string::npos;
    // "--days=30" gives the name "--days" and the value "30"; without "=" the whole argument is
    // the name.
    const std::string name = arg.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    if (name == "--help") {
      WriteOut(command.help);
      return 0;
    }
    const OptionRule* rule = isOption ? findOption(command, name) : nullptr;
    // Refuses an option not in the table, a flag given a value, and a second directory.
    const bool unexpected =
        isOption ? !rule || (rule->kind == OptionFlag && equals != std::string::npos) : !options.dir.empty();
    if (unexpected) return usage("unexpected argument '" + name + "' (see cinderlattice " + command.name + " --help)");
    if (!isOption) {
      options.dir = arg;
      continue;
    }
    if (rule->kind == OptionFlag) {
      options.flags.insert(name);
      continue;
    }
    if (value.empty()) {
      if (next >= args.size()) return usage(name + " needs a value");
      // Taken as it stands, even if it begins with "--".
      value = args[next++];
    }
    if (rule->kind == OptionWord) {
      options.words[name] = value;
    } else if (!ParseCount(value, rule->min, rule->max, options.counts[name])) {
      return usage("bad value '" + value + "' for " + name);
    }
  }
  // Checked after the loop, so that help needs no directory.
  if (command.needsDir && options.dir.empty())
    return usage(std::string("a directory is needed (see cinderlattice ") + command.name + " --help)");
  return command.run(options);
}
