// cinderlattice-maint: the nightly maintenance of the game world in the
// current directory. Takes no arguments, reads nothing from the console and
// prints nothing unless a file operation fails.
#include "maintenance/maintenance_run.h"

static MaintenanceRun Run;

int main() {
  RunMaintenance(Run);
  return 0;
}
