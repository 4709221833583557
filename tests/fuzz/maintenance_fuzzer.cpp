// Runs the whole maintenance pass on an arbitrary "User.dat" in a scratch
// directory and checks what must hold for any input: only the assigned
// fields change, record 0, empty slots and stray bytes stay, every human is
// listed once in each bulletin, in order, and the totals add up.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bulletins/bulletin_texts.h"
#include "bulletins/player_line.h"
#include "maintenance/maintenance_run.h"
#include "maintenance/reroll.h"
#include "support/stepwise_random.h"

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

std::string blockText(const TextBlock& block) {
  std::string text;
  for (int i = 0; i < block.count; ++i) text += std::string(block.lines[i]) + "\r\n";
  return text;
}

std::string text(const Text255& t) { return std::string(reinterpret_cast<const char*>(t.Chars), TextLength(t)); }

// The bulletin is its title, one line per human in record order, then `tail`.
void checkBulletin(const std::string& file, const std::string& title, const std::string& players,
                   const std::string& tail) {
  check(file == title + players + tail, "bulletin lists every human once, in order");
}

MaintenanceRun Run;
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
  Run = MaintenanceRun{};
  RunMaintenance(Run);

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
  for (size_t i = 1; i < count; ++i) {
    const char* old_bytes = before.data() + i * RecordSize;
    const char* new_bytes = after.data() + i * RecordSize;
    EntityRecord expected;
    std::memcpy(&expected, old_bytes, RecordSize);
    const uint16_t kind = Get(expected.Kind);
    CountKind(totals, kind);
    ++visited;
    if (kind == KindEmpty) {
      ++empty;
    } else if (kind == KindHuman) {
      players += " " + text(PlayerLine(expected)) + "\r\n";
      Set(expected.Quota, 90);
    } else {
      // The identity stays, but for length bytes above their maxima.
      const struct { int offset, maximum; } lengths[] = {{0, 15}, {16, 50}, {67, 15}, {93, 10}};
      for (int b = 0; b < 104; ++b) {
        uint8_t want = static_cast<uint8_t>(old_bytes[b]);
        for (const auto& l : lengths)
          if (b == l.offset && want > l.maximum) want = static_cast<uint8_t>(l.maximum);
        check(static_cast<uint8_t>(new_bytes[b]) == want, "entity keeps its identity");
      }
      RerollEntityWith(expected, reference);
    }
    check(std::memcmp(&expected, new_bytes, RecordSize) == 0, "record changed in exactly its assigned fields");
  }
  check(totals.humans + totals.nonHumans == visited - empty, "every non-empty record counted once");
  check(totals.networks + totals.isps + totals.governments + totals.banks + totals.hackers <= totals.nonHumans,
        "named kinds are among the non-humans");

  Text255 lines[TotalsLineCount];
  TotalsLines(totals, lines);
  std::string score_tail = std::string(ClosingRule) + "\r\n";
  for (const Text255& line : lines) score_tail += text(line) + "\r\n";
  score_tail += std::string(ScoreClosing) + "\r\n";
  checkBulletin(readAll("SCORES.TXT"), blockText(ScoreTitle), players, score_tail);
  checkBulletin(readAll("UserList.Txt"), blockText(UserTitle), players, std::string(ClosingRule) + "\r\n");
  return 0;
}
