#include "maintenance/maintenance_run.h"

#include "bulletins/bulletins.h"
#include "bulletins/player_line.h"
#include "maintenance/reroll.h"

static void countEntity(KindTotals& totals, uint16_t kind) {
  ++totals.nonHumans;
  switch (kind) {
    case KindNetwork: ++totals.networks; break;
    case KindIsp: ++totals.isps; break;
    case KindGovernment: ++totals.governments; break;
    case KindBank: ++totals.banks; break;
    case KindHacker: ++totals.hackers; break;
    default: break;  // kinds 7 and above have no total of their own
  }
}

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
      countEntity(run.totals, kind);
    } else if (kind == KindHuman) {
      ListPlayer(PlayerLine(run.record));
      Set(run.record.Quota, 90);
      WriteRecord(run.file, run.record);
      ++run.totals.humans;
    }
  }

  FinishBulletins(run.totals);
  CloseRecordFile(run.file);
}
