// `record`: adds the world's standings tonight to the history. The one
// command besides `sample` that writes, and only the history.
#include "companion/night/record.h"

#include <ctime>

#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"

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
  if (!options.words.count("--night") && !tonight(night)) return 2;
  if (!IsNightDate(night)) {
    WriteErr("record: bad value '" + ShownPath(night) + "' for --night (a date, YYYY-MM-DD)");
    return 2;
  }
  // A clock that gives no date cannot tell a typing error; the night named is taken.
  const std::string late = LaterThanTomorrow(night, static_cast<int64_t>(std::time(nullptr)));
  if (!options.Flag("--force") && !late.empty()) {
    WriteErr("record: " + late + "; give --force if it is meant");
    return 2;
  }
  const Recorded recorded =
      RecordWorld({options.dir, HistoryPathFor(options), night, options.Count("--wait", LockWaitSeconds)});
  if (recorded.done) return 0;
  WriteErr(recorded.failure);
  return 2;
}

}  // namespace

const Command RecordCommand = {
    "record",
    RecordHelp,
    {{"--history", OptionWord}, {"--night", OptionWord}, {"--force", OptionFlag}, {"--wait", OptionCount, 0, 3600}},
    false,
    runRecord,
    "record [DIR]",
    "add tonight's standings to the history"};
