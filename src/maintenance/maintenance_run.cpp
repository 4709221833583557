#include "maintenance/maintenance_run.h"

#include "bulletins/bulletins.h"
#include "bulletins/player_line.h"
#include "maintenance/reroll.h"

void RunMaintenance(MaintenanceRun& run) {
  run.totals = KindTotals{};
  PrepareBulletins();

  OpenRecordFile(run.file, GameFileName);
  const int64_t count = CountRecords(run.file);

  // Record 0 is the game's own and never touched.
  for (int64_t i = 1; i < count; ++i) {
    SeekRecord(run.file, i);
    ReadRecord(run.file, run.record);
    SeekRecord(run.file, i);
    const uint16_t kind = Get(run.record.Kind);
    if (kind > KindHuman) {
      RerollEntity(run.record, run.random);
      WriteRecord(run.file, run.record);
    } else if (kind == KindHuman) {
      ListPlayer(PlayerLine(run.record));
      Set(run.record.Quota, 90);
      WriteRecord(run.file, run.record);
    }
    CountKind(run.totals, kind);  // empty slots count nowhere
  }

  FinishBulletins(run.totals);
  CloseRecordFile(run.file);
}
