// cinderlattice-maint: the nightly maintenance of the game world in the
// current directory. Reads nothing from the console and prints nothing
// unless a file operation fails.
#include <cstring>

#include "common/os_file.h"
#include "common/process_start.h"
#include "common/version.h"
#include "data/game_files.h"
#include "maintenance/maintenance_run.h"

static const char Usage[] =
    "usage: cinderlattice-maint\n"
    "The nightly maintenance of a Cinderlattice game: in one pass over User.dat it\n"
    "re-rolls every non-human entity, gives every player a quota of 90 and rewrites\n"
    "SCORES.TXT and UserList.Txt. Run it in the game directory, as the game's own\n"
    "account, while no caller is in the game. It prints nothing on success; a failure\n"
    "prints one line, \"Runtime error CCC at SSSS:OOOO.\", and ends with CCC as exit\n"
    "status. The codes and locations are listed in cinderlattice-maint(1) and in the\n"
    "README. Arguments other than --help, -h and --version are ignored.\n";

static const char Version[] = "cinderlattice-maint " CINDERLATTICE_VERSION "\n";

static bool is(const char* arg, const char* word) { return std::strcmp(arg, word) == 0; }

int main(int argc, char** argv) {
  // Only these words are the program's own; event schedulers may pass others.
  if (argc > 1 && (is(argv[1], "--help") || is(argv[1], "-h") || is(argv[1], "--version"))) {
    const bool help = !is(argv[1], "--version");
    OsWriteStdout(help ? Usage : Version, help ? sizeof Usage - 1 : sizeof Version - 1);
    return 0;
  }
  static const char* const Files[] = {GameFileName, ScoreListName, UserListName};
  StartSafely(Files, 3);
  // On the stack: a static run would carry its buffers in the file image.
  MaintenanceRun run;
  RunMaintenance(run);
  return 0;
}
