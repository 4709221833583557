// cinderlattice: looks into a game world without touching it.
#include "companion/cli/columns.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"

// In the order of the tool's help.
static const Command* const Commands[] = {&CheckCommand,  &DumpCommand,    &ScoresCommand,
                                          &RecordCommand, &HistoryCommand, &SampleCommand};

// The tool's help, a line for each command from the table.
static std::string toolHelp() {
  std::string help =
      "usage: cinderlattice COMMAND [ARGS]\n"
      "Looks into a Cinderlattice game world without changing it.\n"
      "\n";
  for (const Command* command : Commands) help += "  " + LeftAligned(command->synopsis, 28) + command->summary + "\n";
  return help +
         "\n"
         "DIR defaults to the current directory. 'cinderlattice help COMMAND' tells more.\n"
         "The maintenance itself is cinderlattice-maint, run in the game directory.\n";
}

static const Command* findCommand(const std::string& name) {
  for (const Command* known : Commands)
    if (name == known->name) return known;
  return nullptr;
}

static int runTool(const std::string& command, const std::vector<std::string>& args) {
  // "help CMD" is "CMD --help".
  if (command == "help" && !args.empty()) return runTool(args[0], {"--help"});
  if (command == "--help" || command == "-h" || command == "help") {
    WriteOut(toolHelp());
    return 0;
  }
  if (command == "--version") {
    WriteOut(VersionLine);
    return 0;
  }
  if (const Command* known = findCommand(command)) return RunCommand(*known, args);
  WriteErr(command.empty() ? "a command is needed (see cinderlattice --help)"
                           : "unknown command '" + ShownPath(command) + "' (see cinderlattice --help)");
  return 2;
}

int main(int argc, char** argv) {
  StartOutput();
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const int status = runTool(argc > 1 ? argv[1] : "", args);
  // Output that did not get out whole is a failure, whatever the command found.
  FinishOutput();
  return status;
}
