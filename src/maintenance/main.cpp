// cinderlattice-maint: the nightly maintenance of the game world in the
// current directory. Takes no arguments, reads nothing from the console and
// prints nothing unless a file operation fails.
#include "common/process_start.h"
#include "maintenance/maintenance_run.h"

int main() {
  StartSafely();
  // On the stack: a static run would carry its buffers in the file image.
  MaintenanceRun run;
  RunMaintenance(run);
  return 0;
}
