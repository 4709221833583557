// cinderlattice: looks into a game world without touching it.
#include "common/version.h"
#include "companion/commands.h"
#include "companion/output.h"

static const char ToolHelp[] =
    "usage: cinderlattice COMMAND [ARGS]\n"
    "Looks into a Cinderlattice game world without changing it.\n"
    "\n"
    "  check [DIR]                 report what in User.dat needs a look\n"
    "  dump [DIR] [--json]         every record and its fields\n"
    "  scores [DIR] [--format F]   the score list the next maintenance will write\n"
    "  record [DIR]                add tonight's standings to the history\n"
    "  history [DIR] [--json]      every recorded night's standings\n"
    "  nightly [DIR] [options]     the whole night: run, record, publish\n"
    "  sample DIR [options]        write a synthetic game world for trying things out\n"
    "\n"
    "DIR defaults to the current directory. 'cinderlattice help COMMAND' tells more.\n"
    "The maintenance itself is cinderlattice-maint, run in the game directory.\n";

// A build without SQLite says so wherever it tells its version.
#ifdef CINDERLATTICE_NO_HISTORY
const char VersionLine[] =
    "cinderlattice " CINDERLATTICE_VERSION " (built without SQLite: no record, history or --history)\n";
#else
const char VersionLine[] = "cinderlattice " CINDERLATTICE_VERSION "\n";
#endif

static const Command* const Commands[] = {&CheckCommand,  &DumpCommand,   &HistoryCommand, &NightlyCommand,
                                          &RecordCommand, &SampleCommand, &ScoresCommand};

static const Command* findCommand(const std::string& name) {
  for (const Command* known : Commands)
    if (name == known->name) return known;
  return nullptr;
}

static int runTool(const std::string& command, const std::vector<std::string>& args) {
  // "help CMD" is "CMD --help".
  if (command == "help" && !args.empty()) return runTool(args[0], {"--help"});
  if (command == "--help" || command == "-h" || command == "help") {
    WriteOut(ToolHelp);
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
