// cinderlattice: the sysop's companion to the maintenance, one command a task.
#include <new>

#include "companion/cli/columns.h"
#include "companion/cli/output.h"
#include "companion/cli/run_limits.h"
#include "companion/commands/commands.h"

// In the order of the tool's help.
static const Command* const Commands[] = {&CheckCommand,   &DumpCommand,   &ScoresCommand, &RecordCommand,
                                          &HistoryCommand, &ForgetCommand, &RedateCommand, &NightlyCommand,
                                          &LeagueCommand,  &SampleCommand};
static const Command* const LeagueCommands[] = {&LeagueKeygenCommand, &LeagueExportCommand, &LeagueImportCommand};

// The tool's help, a line for each command from the table.
static std::string toolHelp() {
  std::string help =
      "usage: cinderlattice COMMAND [ARGS]\n"
      "Checks and shows a Cinderlattice game world, keeps its history, publishes its\n"
      "standings and runs its night; only sample writes a game file.\n"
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
  for (const Command* known : LeagueCommands)
    if (name == known->name) return known;
  return nullptr;
}

static int runTool(const std::string& command, const std::vector<std::string>& args) {
  // "help CMD" is "CMD --help".
  if (command == "help" && !args.empty())
    return runTool(args[0], args.size() > 1 && args[0] == "league" ? std::vector<std::string>{args[1], "--help"}
                                                                   : std::vector<std::string>{"--help"});
  // "league export ARGS" is the command "league export".
  if (command == "league" && !args.empty() && findCommand("league " + args[0]))
    return runTool("league " + args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (command == "--help" || command == "-h" || command == "help") {
    WriteOut(toolHelp());
    return 0;
  }
  if (command == "--version") {
    WriteOut(VersionLine);
    return 0;
  }
  if (const Command* known = findCommand(command)) {
    NameRunningCommand(known->name);
    return RunCommand(*known, args);
  }
  WriteErr(command.empty() ? "a command is needed (see cinderlattice --help)"
                           : "unknown command '" + ShownPath(command) + "' (see cinderlattice --help)");
  return 2;
}

int main(int argc, char** argv) {
  StartLimits();
  StartOutput();
  int status = 2;
  // Memory that runs out, wherever it is asked for, ends the command with
  // its line; what it held is let go on the way here.
  try {
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
    status = runTool(argc > 1 ? argv[1] : "", args);
  } catch (const std::bad_alloc&) {
    status = EndOutOfMemory();
  }
  // Output that did not get out whole is a failure, whatever the command found.
  FinishOutput();
  return status;
}
