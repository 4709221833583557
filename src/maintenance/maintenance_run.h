#pragma once

#include "bulletins/bulletins.h"
#include "data/entity_record.h"
#include "data/kind_totals.h"
#include "data/record_file.h"
#include "maintenance/random_source.h"

// Everything the run owns for its whole length: one record buffer, whatever
// the file's size, and both bulletins with their buffers. It needs no
// starting value; RunMaintenance sets what it uses.
struct MaintenanceRun {
  EntityRecord record;
  RecordFile file;
  KindTotals totals;
  RandomSource random;
  Bulletins bulletins;
};

// The whole program: one pass over "User.dat" and both bulletins. Returns
// only on success; any failure ends the process through FatalIoError.
void RunMaintenance(MaintenanceRun& run);
