// cinderlattice: looks into a game world without touching it.
#include <cstdio>

#include "companion/companion.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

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

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes out exactly as made: CR LF is written by the program, never doubled.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const Args args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  int status;
  if (command == "--help" || command == "-h" || command == "help") {
    WriteOut(ToolHelp);
    status = 0;
  } else if (command == "--version") {
    WriteOut("cinderlattice " CINDERLATTICE_VERSION "\n");
    status = 0;
  } else if (command == "check") {
    status = RunCheck(args);
  } else if (command == "dump") {
    status = RunDump(args);
  } else if (command == "sample") {
    status = RunSample(args);
  } else if (command == "scores") {
    status = RunScores(args);
  } else {
    WriteErr(command.empty() ? "a command is needed (see cinderlattice --help)"
                             : "unknown command '" + command + "' (see cinderlattice --help)");
    status = 2;
  }
  if (std::fflush(stdout) != 0 && status == 0) {
    WriteErr("cannot write the output");
    status = 2;
  }
  return status;
}
