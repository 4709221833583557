// `record`: adds the world's standings tonight to the history. The one
// command besides `sample` that writes, and only the history.
#include <ctime>

#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/cp437.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/history/store.h"
#include "companion/world/world.h"

namespace {

// Takes one snapshot of a game world and stores it under a date. runRecord settles the night and
// turns the outcome into exit code 0 or 2, while RecordWorld does the work and prints its own
// errors. In RecordWorld the players and kind totals are gathered in memory under the world lock,
// and the history is opened after the lock is released. A failed read therefore returns before the
// history is touched.
const char RecordHelp[] =
    "usage: cinderlattice record [DIR] [--history FILE] [--night YYYY-MM-DD] [--force]\n"
    "                            [--wait SECONDS]\n"
    "Adds the standings in DIR/User.dat (default: the current directory) to the\n"
    "history FILE (default: DIR/history.sqlite, created on the first night): every\n"
    "human player's record index, name, game address, cash and score, and the\n"
    "counts by kind, as the night of --night (default: today's local date).\n"
    "A night is written whole or not at all; recording a night again replaces it.\n"
    "A night later than tomorrow's date is refused as a typing error unless\n"
    "--force is given.\n"
    "User.dat is read under the maintenance's lock on DIR: while a run holds it,\n"
    "record waits for it to end, up to --wait seconds (default 30), and then\n"
    "records nothing.\n"
    "Started as root in a directory that another account owns, it becomes that\n"
    "account first. Nothing is printed on success.\n";

// Tonight's date by the system clock, or a line saying why there is none:
// a clock set past the calendar is refused, never recorded as another night.
bool tonight(std::string& night) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (LocalDateAt(now, night)) return true;
  WriteErr("record: the system clock (" + std::to_string(now) +
           " s since 1970) gives no local date; name the night with --night YYYY-MM-DD");
  return false;
}

int runRecord(const Options& options) {
  std::string night = options.Word("--night", "");
  // The test is whether --night was given, not whether its value is empty, so an empty value goes
  // on to the date check instead of turning into today.
  if (!options.words.count("--night") && !tonight(night)) return 2;
  if (!IsNightDate(night)) {
    WriteErr("record: bad value '" + ShownPath(night) + "' for --night (a date, YYYY-MM-DD)");
    return 2;
  }
  // A clock that gives no date cannot tell a typing error; the night named is taken.
  std::string tomorrow;
  // Comparing the strings orders them by date because year, month and day are zero-padded and run
  // from largest to smallest: "2031-10-02" > "2031-09-30". This relies on IsNightDate having
  // passed first.
  if (!options.Flag("--force") && TomorrowAt(static_cast<int64_t>(std::time(nullptr)), tomorrow) && night > tomorrow) {
    WriteErr("record: the night " + night + " is later than tomorrow (" + tomorrow + "); give --force if it is meant");
    return 2;
  }
  return RecordWorld(options.dir, HistoryPathFor(options), night, nullptr, options.Count("--wait", LockWaitSeconds))
             ? 0
             : 2;
}

}  // namespace

// The night is taken as given, so callers must check it beforehand. humans may be null; otherwise
// it is set once the world has been read, even if storing the night then fails, and is left alone
// on earlier failures.
bool RecordWorld(const std::string& dir, const std::string& path, const std::string& night, int64_t* humans,
                 int64_t waitSeconds) {
  std::string why;
  if (NamesGameFile(path, dir, why)) {
    WriteErr("record: refusing to write " + ShownPath(path) + ": " + why);
    return false;
  }
  // Comes before the lock and the history are opened, so that both are used under the account
  // switched to.
  if (!ActAsOwnerOf(DirectoryOf(path), why)) {
    WriteErr("record: " + why);
    return false;
  }
  std::vector<Standing> players;
  KindTotals totals;
  World world;
  std::string error;
  // Only while User.dat is read: the history is written with the lock let go.
  WorldLock lock;
  if (!LockWorld(dir, waitSeconds, lock, error)) {
    WriteErr("record: " + error);
    return false;
  }
  // A failed OpenWorld skips the visit, and either failure leaves its reason in error. The result
  // is kept rather than returned at once so that the close and unlock below run on both paths.
  const bool read = OpenWorld(dir, world, error) &&
                    VisitRecords(
                        world, FirstVisitedRecord,
                        [&](int64_t index, const EntityRecord& r) {
                          const uint16_t kind = Get(r.Kind);
                          // Every visited record counts towards the totals, but just the humans
                          // become standings.
                          CountKind(totals, kind);
                          if (kind == KindHuman)
                            players.push_back({index, TextOf(r.Name), TextOf(r.GameIp), Get(r.Cash), Get(r.Score)});
                        },
                        error);
  CloseWorld(world);
  UnlockWorld(lock);
  if (!read) {
    WriteErr("record: " + error);
    return false;
  }
  const HistoryHandle history = OpenHistory(path, HistoryWriting, error);
  // A null handle short-circuits here, so RecordNight never dereferences it and both failures
  // share the message below.
  const bool recorded = history && RecordNight(*history, night, players, totals, error);
  if (humans) *humans = static_cast<int64_t>(players.size());
  if (recorded) return true;
  WriteErr("record: " + ShownPath(path) + ": " + error);
  return false;
}

const Command RecordCommand = {
    "record",
    RecordHelp,
    {{"--history", OptionWord}, {"--night", OptionWord}, {"--force", OptionFlag}, {"--wait", OptionCount, 0, 3600}},
    false,
    runRecord,
    "record [DIR]",
    "add tonight's standings to the history"};
