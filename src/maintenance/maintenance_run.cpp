#include "maintenance/maintenance_run.h"

#include "bulletins/player_line.h"
#include "maintenance/reroll.h"

void RunMaintenance(MaintenanceRun& run) {
  run.totals = KindTotals{};
  run.random = RandomSource{};
  // The bulletins are made sure of before the game file is opened: a game
  // file that cannot be opened leaves them emptied, as cinderlattice-maint(1) says.
  PrepareBulletins(run.bulletins);

  OpenRecordFile(run.file);
  const int64_t count = CountRecords(run.file);

  for (int64_t i = FirstVisitedRecord; i < count; ++i) {
    ReadRecordAt(run.file, i, run.record);
    const uint16_t kind = Get(run.record.Kind);
    if (kind > KindHuman) {
      RerollEntity(run.record, run.random);
      WriteRecordAt(run.file, i, run.record);
    } else if (kind == KindHuman) {
      // Listed before it is written back: a bulletin that fails on this line
      // ends the run with this record still as it was, as cinderlattice-maint(1) says.
      ListPlayer(run.bulletins, PlayerRow(run.record));
      Set(run.record.Quota, 90);
      WriteRecordAt(run.file, i, run.record);
    }
    CountKind(run.totals, kind);  // empty slots count nowhere
  }

  FinishBulletins(run.bulletins, run.totals);
  CloseRecordFile(run.file);
}
