// History benchmark. Recording the first night of a large world (the whole
// `cinderlattice record` process: start, reading User.dat, the night's
// transaction) against the plainest SQLite insert of the same rows (one
// table, one prepared statement, one transaction, in this process, timed
// from open to close), run alternately, each into a fresh file. Then a year
// of nightly history of a typical world and of a large one: its size, and
// the time of a page with its 100 best; given a base build's companion, a
// night's publish over the night before by both, its time and the bytes it
// writes; and `record` of the 365th night of the large year, against a
// plain insert of that night's rows and against `record` of its 2nd night.
// Usage: history_bench [REPEATS [BASE_COMPANION | record [BASE_COMPANION]]],
// where "record" runs the last alone.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/entity_record.h"
#include "year_history.h"

namespace {

long fileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

struct Row {
  int64_t record;
  std::string name, gameIp;
  int32_t cash, score;
};

std::vector<Row> humansOf(const std::string& world) {
  std::vector<Row> rows;
  for (int64_t i = 1; i < static_cast<int64_t>(world.size() / RecordSize); ++i) {
    const EntityRecord r = DecodeRecord(world.data(), i);
    if (Get(r.Kind) != KindHuman) continue;
    rows.push_back({i, std::string(reinterpret_cast<const char*>(r.Name.Chars), TextLength(r.Name)),
                    std::string(reinterpret_cast<const char*>(r.GameIp.Chars), TextLength(r.GameIp)), Get(r.Cash),
                    Get(r.Score)});
  }
  return rows;
}

void check(int code, sqlite3* db) {
  if (code == SQLITE_OK || code == SQLITE_DONE) return;
  std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  std::exit(1);
}

// The plainest insert of the same rows, into a fresh file.
double plainInsert(const std::string& path, const std::vector<Row>& rows) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  check(sqlite3_exec(db,
                     "CREATE TABLE standings(night TEXT, record INTEGER, name BLOB, gameIp BLOB, cash INTEGER, "
                     "score INTEGER); BEGIN",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO standings VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1, &insert, nullptr), db);
  for (const Row& row : rows) {
    sqlite3_bind_text(insert, 1, "2026-01-01", 10, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 2, row.record);
    sqlite3_bind_blob(insert, 3, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 4, row.gameIp.data(), static_cast<int>(row.gameIp.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, row.cash);
    sqlite3_bind_int64(insert, 6, row.score);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  check(sqlite3_close(db), db);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string dateOf(int day) { return NightOfYear(2025, day); }

void copyFile(const std::string& from, const std::string& to) { WriteWhole(to, ReadWhole(from)); }

// `record` of the 365th night of the large year (10,000 players, one in
// five changing), each round on a fresh copy of the 364 nights before it,
// beside a plain insert of all that night's rows into an unindexed table
// and `record` of the same year's 2nd night on a copy of its first. Given a
// base build's companion, the same by it in the same rounds, on the same
// year recorded by itself, in its own stored form.
void lateNight(const std::string& companion, const std::string& base, const std::string& dir, int repeats) {
  struct Side {
    std::string companion, early, late;
    std::vector<double> second, last;
  };
  std::vector<Side> sides = {{companion, dir + "/early", dir + "/late", {}, {}}};
  if (!base.empty()) sides.push_back({base, dir + "/base-early", dir + "/base-late", {}, {}});
  std::vector<Row> rows;
  for (Side& side : sides) {
    ::mkdir(side.early.c_str(), 0755);
    ::mkdir(side.late.c_str(), 0755);
    for (const std::string& at : {side.early, side.late})
      TimedRunIn(dir, {side.companion, "sample", at, "--records", "20000", "--humans", "50", "--seed", "4", "--force"});
    unsigned seed = 0;
    RecordYear(side.companion, side.early, 2025, 1, &seed);
    std::string world = ReadWhole(side.early + "/User.dat");
    PlayANight(world, seed);
    WriteWhole(side.early + "/User.dat", world);
    RecordYear(side.companion, side.late, 2025, 364, &seed);
    world = ReadWhole(side.late + "/User.dat");
    PlayANight(world, seed);
    WriteWhole(side.late + "/User.dat", world);
    copyFile(side.early + "/history.sqlite", side.early + "/first.sqlite");
    copyFile(side.late + "/history.sqlite", side.late + "/year.sqlite");
    rows = humansOf(world);
  }
  std::vector<double> inserted;
  for (int i = 0; i < repeats; ++i) {
    for (Side& side : sides) {
      copyFile(side.early + "/first.sqlite", side.early + "/history.sqlite");
      copyFile(side.late + "/year.sqlite", side.late + "/history.sqlite");
      side.second.push_back(TimedRunIn(side.early, {side.companion, "record", side.early, "--night", dateOf(1)}));
      side.last.push_back(TimedRunIn(side.late, {side.companion, "record", side.late, "--night", dateOf(364)}));
    }
    ::unlink((dir + "/plain.sqlite").c_str());
    inserted.push_back(plainInsert(dir + "/plain.sqlite", rows));
  }
  const double p = Median(inserted);
  std::printf(
      "\n| a year of %zu players | history (KiB) | record (ms) | plain insert (ms) | record/insert | "
      "365th/2nd |\n|---|---:|---:|---:|---:|---:|\n",
      rows.size());
  for (const Side& side : sides) {
    const char* const which = &side == &sides[0] ? "" : ", base";
    const double s = Median(side.second), l = Median(side.last);
    std::printf("| 2nd night%s | %ld | %.1f | | | |\n", which, fileSize(side.early + "/first.sqlite") / 1024, s * 1000);
    std::printf("| 365th night%s | %ld | %.1f | %.1f | %.3f | %.3f |\n", which,
                fileSize(side.late + "/year.sqlite") / 1024, l * 1000, p * 1000, l / p, l / s);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A companion to measure the night's publish against, where given.
  const std::string base = argc > 2 ? argv[2] : "";
  char pattern[] = "/tmp/history-bench-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string companion = COMPANION_PATH;

  const bool recordAlone = argc > 2 && std::string(argv[2]) == "record";
  if (recordAlone) {
    lateNight(companion, argc > 3 ? argv[3] : "", dir, repeats);
    TimedRunIn(dir, {"/bin/rm", "-rf", dir});
    return 0;
  }
  std::printf("| players | record (ms) | plain insert (ms) | record/insert |\n|---:|---:|---:|---:|\n");
  for (const int records : {10001, 100001}) {
    TimedRunIn(dir, {companion, "sample", dir, "--records", std::to_string(records), "--humans", "100", "--empty", "0",
                     "--force"});
    const std::vector<Row> rows = humansOf(ReadWhole(dir + "/User.dat"));
    std::vector<double> recorded, inserted;
    for (int i = 0; i < repeats; ++i) {
      ::unlink((dir + "/history.sqlite").c_str());
      ::unlink((dir + "/plain.sqlite").c_str());
      recorded.push_back(TimedRunIn(dir, {companion, "record", dir, "--night", "2026-01-01"}));
      inserted.push_back(plainInsert(dir + "/plain.sqlite", rows));
    }
    const double r = Median(recorded), p = Median(inserted);
    std::printf("| %zu | %.1f | %.1f | %.3f |\n", rows.size(), r * 1000, p * 1000, r / p);
  }

  // A year of nightly history: a typical world of 200 players, and a large
  // one of 10,000, in each of which about one player in five plays on a
  // night and changes score and cash.
  std::printf(
      "\n| a year of | players | history (KiB) | page, --top 100 (ms) | published, --top 100 (ms) | "
      "player pages (ms) |\n|---|---:|---:|---:|---:|---:|\n");
  for (const int records : {400, 20000}) {
    TimedRunIn(dir, {companion, "sample", dir, "--records", std::to_string(records), "--humans", "50", "--seed", "4",
                     "--force"});
    ::unlink((dir + "/history.sqlite").c_str());
    const int humans = RecordYear(companion, dir, 2025);
    const std::string world = ReadWhole(dir + "/User.dat");
    // The page, and the same published with the feeds and the 100 player
    // pages, one after the other, so that a drifting machine moves both.
    std::vector<double> pages, published;
    ::mkdir((dir + "/web").c_str(), 0755);
    for (int i = 0; i < repeats; ++i) {
      pages.push_back(TimedRunIn(dir, {companion, "scores", dir, "--format", "html", "--history",
                                       dir + "/history.sqlite", "--top", "100", "--output", dir + "/page.html"}));
      published.push_back(TimedRunIn(dir, {companion, "scores", dir, "--history", dir + "/history.sqlite", "--top",
                                           "100", "--publish", dir + "/web"}));
    }
    std::printf("| 365 nights, 1 in 5 playing | %d | %ld | %.1f | %.1f | %.1f |\n", humans,
                fileSize(dir + "/history.sqlite") / 1024, Median(pages) * 1000, Median(published) * 1000,
                (Median(published) - Median(pages)) * 1000);
    if (records < 20000) continue;
    if (!base.empty()) {
      // A night's publish into the folder that published the night before,
      // by this build and by the base one, round by round: the night
      // before (made again as it was shown then) put there untimed first.
      // The base reads the same year recorded by itself, in its own stored
      // form, which may be older than this build's.
      const std::string baseDir = dir + "/base";
      ::mkdir(baseDir.c_str(), 0755);
      TimedRunIn(baseDir, {base, "sample", baseDir, "--records", std::to_string(records), "--humans", "50", "--seed",
                           "4", "--force"});
      ::unlink((baseDir + "/history.sqlite").c_str());
      RecordYear(base, baseDir, 2025);
      struct Side {
        std::string companion, world, folder;
        std::vector<double> seconds, bytes;
      } sides[] = {{base, baseDir, dir + "/web-base", {}, {}}, {companion, dir, dir + "/web-this", {}, {}}};
      for (int i = 0; i < repeats; ++i)
        for (Side& side : sides) {
          TimedRunIn(dir, {"/bin/rm", "-rf", side.folder});
          ::mkdir(side.folder.c_str(), 0755);
          const std::vector<std::string> publish = {"scores", side.world, "--history", side.world + "/history.sqlite",
                                                    "--top",  "100",      "--publish", side.folder};
          std::vector<std::string> before = {side.companion};
          before.insert(before.end(), publish.begin(), publish.end());
          before.insert(before.end(), {"--night", dateOf(363)});
          TimedRunIn(dir, before);
          const MeasuredRun run = MeasuredRunOf(side.companion, publish);
          if (run.status != 0 || run.bytesWritten < 0) {
            std::fprintf(stderr, "%s scores --publish failed or was not measured\n", side.companion.c_str());
            return 1;
          }
          side.seconds.push_back(run.seconds);
          side.bytes.push_back(static_cast<double>(run.bytesWritten));
        }
      const double baseMs = Median(sides[0].seconds) * 1000, thisMs = Median(sides[1].seconds) * 1000;
      const double baseKib = Median(sides[0].bytes) / 1024, thisKib = Median(sides[1].bytes) / 1024;
      std::printf(
          "\n| a night's publish, --top 100, a year of %d players | base (ms) | this (ms) | this/base | "
          "base written (KiB) | this written (KiB) | this/base |\n|---|---:|---:|---:|---:|---:|---:|\n"
          "| over the night before | %.1f | %.1f | %.3f | %.0f | %.0f | %.3f |\n",
          humans, baseMs, thisMs, thisMs / baseMs, baseKib, thisKib, thisKib / baseKib);
    }
    // Lookups in the large one, against reading it whole; and an earlier
    // night's page made again, against tonight's.
    const std::string history = dir + "/history.sqlite";
    EntityRecord someone = DecodeRecord(world.data(), 1);
    for (int64_t i = 2; Get(someone.Kind) != KindHuman; ++i) someone = DecodeRecord(world.data(), i);
    const std::string player(reinterpret_cast<const char*>(someone.Name.Chars), TextLength(someone.Name));
    const struct {
      const char* what;
      std::vector<std::string> args;
    } lookups[] = {
        {"`history --json --player NAME`", {"history", "--history", history, "--json", "--player", player}},
        {"`history --json --night`, the latest", {"history", "--history", history, "--json", "--night", dateOf(364)}},
        {"`history --json --night`, in the middle",
         {"history", "--history", history, "--json", "--night", dateOf(182)}},
        {"`history --json --night`, the first", {"history", "--history", history, "--json", "--night", dateOf(0)}},
        {"`history --json --last 7`", {"history", "--history", history, "--json", "--last", "7"}},
        {"`scores --night`, the middle night's page, --top 100",
         {"scores", "--format", "html", "--history", history, "--night", dateOf(182), "--top", "100", "--output",
          dir + "/page.html"}},
        {"`scores`, tonight's page, --top 100",
         {"scores", "--format", "html", "--history", history, "--top", "100", "--output", dir + "/page.html"}},
    };
    // Round by round, the whole read and each lookup once, so that a
    // machine whose speed drifts moves them alike.
    const std::vector<std::string> wholeRead = {companion, "history", "--history", history, "--json"};
    std::vector<double> wholes;
    std::vector<std::vector<double>> runs(sizeof lookups / sizeof lookups[0]);
    for (int i = 0; i < repeats; ++i) {
      wholes.push_back(TimedRunIn(dir, wholeRead));
      for (size_t l = 0; l < runs.size(); ++l) {
        std::vector<std::string> args = lookups[l].args;
        args.insert(args.begin(), companion);
        runs[l].push_back(TimedRunIn(dir, args));
      }
    }
    const double whole = Median(wholes) * 1000;
    std::printf("\n| a year of %d players | ms | share of a whole read |\n|---|---:|---:|\n", humans);
    std::printf("| `history --json`, whole | %.1f | 100%% |\n", whole);
    for (size_t l = 0; l < runs.size(); ++l) {
      const double ms = Median(runs[l]) * 1000;
      std::printf("| %s | %.1f | %.1f%% |\n", lookups[l].what, ms, 100 * ms / whole);
    }
  }
  lateNight(companion, base, dir, repeats);
  TimedRunIn(dir, {"/bin/rm", "-rf", dir});
  return 0;
}
