// cinderlattice: looks into a game world without touching it.
#include "common/os_streams.h"
#include "companion/commands.h"
#include "companion/output.h"

#ifndef CINDERLATTICE_VERSION
#define CINDERLATTICE_VERSION "unknown"
#endif

static const char ToolHelp[] =
    "usage: cinderlattice COMMAND [ARGS]\n"
    "Looks into a Cinderlattice game world without changing it.\n"
    "\n"
    "  check [DIR]                 report what in User.dat needs a look\n"
    "  dump [DIR] [--json]         every record and its fields\n"
    "  scores [DIR] [--format F]   the score list the next maintenance will write\n"
    "  sample DIR [options]        write a synthetic game world for trying things out\n"
    "\n"
    "DIR defaults to the current directory. 'cinderlattice COMMAND --help' tells more.\n"
    "The maintenance itself is cinderlattice-maint, run in the game directory.\n";

static const Command* const Commands[] = {&CheckCommand, &DumpCommand, &SampleCommand, &ScoresCommand};

static int runTool(const std::string& command, const std::vector<std::string>& args) {
  if (command == "--help" || command == "-h" || command == "help") {
    WriteOut(ToolHelp);
    return 0;
  }
  if (command == "--version") {
    WriteOut("cinderlattice " CINDERLATTICE_VERSION "\n");
    return 0;
  }
  for (const Command* known : Commands)
    if (command == known->name) return RunCommand(*known, args);
  WriteErr(command.empty() ? "a command is needed (see cinderlattice --help)"
                           : "unknown command '" + command + "' (see cinderlattice --help)");
  return 2;
}

int main(int argc, char** argv) {
  OsBinaryStreams();
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  int status = runTool(argc > 1 ? argv[1] : "", args);
  // Output that did not get out whole is a failure, whatever the command found.
  if (!FinishOutput()) {
    WriteErr("cannot write the output");
    status = 2;
  }
  return status;
}
