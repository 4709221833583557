// Runs the whole maintenance pass on an arbitrary "User.dat" in a scratch
// directory and checks what must hold for any input: only the assigned
// fields change, record 0, empty slots and stray bytes stay, every human is
// listed once in each bulletin, in order, and the totals add up.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bulletins/player_line.h"
#include "list_text.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/reroll.h"
#include "stepwise_random.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

char Directory[] = "/tmp/cinderlattice-fuzz-XXXXXX";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkdtemp(Directory) || chdir(Directory) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string before(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out("User.dat", std::ios::binary | std::ios::trunc);
    out.write(before.data(), static_cast<std::streamsize>(size));
  }
  std::remove("SCORES.TXT");
  std::remove("UserList.Txt");
  // A fresh run each time, as each start of the program has.
  static MaintenanceRun run;
  run = MaintenanceRun{};
  RunMaintenance(run);

  const std::string after = readAll("User.dat");
  check(after.size() == before.size(), "file length unchanged");
  const size_t count = size / RecordSize;
  check(after.compare(0, RecordSize, before, 0, RecordSize) == 0 || count == 0, "record 0 untouched");
  check(after.compare(count * RecordSize, std::string::npos, before, count * RecordSize, std::string::npos) == 0,
        "stray bytes untouched");

  StepwiseRandom reference;
  KindTotals totals;
  std::string players;
  int64_t visited = 0, empty = 0;
  for (size_t i = FirstVisitedRecord; i < count; ++i) {
    const char* oldBytes = before.data() + i * RecordSize;
    const char* newBytes = after.data() + i * RecordSize;
    EntityRecord expected = DecodeRecord(before.data(), static_cast<int64_t>(i));
    const uint16_t kind = Get(expected.Kind);
    CountKind(totals, kind);
    ++visited;
    if (kind == KindEmpty) {
      ++empty;
    } else if (kind == KindHuman) {
      players += LineText(PlayerRow(expected));
      Set(expected.Quota, 90);
    } else {
      // The identity stays, but for length bytes above their maxima.
      for (size_t b = 0; b < offsetof(EntityRecord, Stat1); ++b) {
        uint8_t want = static_cast<uint8_t>(oldBytes[b]);
        for (const TextFieldInfo& field : TextFields)
          if (b == field.offset) want = static_cast<uint8_t>(ClampLength(want, field.maximum));
        check(static_cast<uint8_t>(newBytes[b]) == want, "entity keeps its identity");
      }
      RerollEntityWith(expected, reference);
    }
    check(std::memcmp(&expected, newBytes, RecordSize) == 0, "record changed in exactly its assigned fields");
  }
  check(totals.humans + totals.nonHumans == visited - empty, "every non-empty record counted once");
  check(totals.networks + totals.isps + totals.governments + totals.banks + totals.hackers <= totals.nonHumans,
        "named kinds are among the non-humans");

  check(readAll("SCORES.TXT") == BlockText(ScoreHead()) + players + BlockText(ScoreTail(totals)),
        "score list lists every human once, in order, with the totals");
  check(readAll("UserList.Txt") == BlockText(UserHead()) + players + BlockText(UserTail()),
        "user list lists every human once, in order");
  return 0;
}
