// `redate`: moves one recorded night to the date it should have had, for a
// night a mis-set clock recorded. Writes only the history.
#include <ctime>

#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/history/store.h"

namespace {

const char RedateHelp[] =
    "usage: cinderlattice redate [DIR] --night YYYY-MM-DD --to YYYY-MM-DD\n"
    "                            [--history FILE] [--force]\n"
    "Moves the night --night of the history FILE (default: DIR/history.sqlite)\n"
    "to the date --to, whole or not at all: afterwards every command reads the\n"
    "history as if that night had been recorded as --to. A date already recorded\n"
    "is refused, and so is one later than tomorrow's date unless --force is given.\n"
    "Started as root in a directory that another account owns, it becomes that\n"
    "account first. Nothing is printed on success.\n"
    "Exit status: 0 the night is moved, 1 no such night is recorded (the file is\n"
    "left as it was), 2 refused, or the history cannot be read or written.\n";

// A date option's value, or the line that says why there is none.
bool dateOf(const Options& options, const char* option, const char* what, std::string& date) {
  // Presence is tested apart from the value, so a missing option gets the "is needed" line, while
  // one given with an empty value goes on to the date check.
  if (!options.words.count(option)) {
    WriteErr(std::string("redate: ") + option + " is needed: " + what + " (see cinderlattice redate --help)");
    return false;
  }
  date = options.Word(option, "");
  if (IsNightDate(date)) return true;
  WriteErr("redate: bad value '" + ShownPath(date) + "' for " + option + " (a date, YYYY-MM-DD)");
  return false;
}

// Both dates are checked before the account changes or the history is opened, so a mistyped
// command ends with status 2 and the file untouched.
int runRedate(const Options& options) {
  std::string night, to;
  if (!dateOf(options, "--night", "the night to move", night) || !dateOf(options, "--to", "its date", to)) return 2;
  // Only the target date is held to the limit: with the clock at 2024-05-02, --night 2042-05-01
  // --to 2024-05-01 passes without --force, which is how a night from a fast clock is brought
  // back.
  const std::string late = LaterThanTomorrow(to, static_cast<int64_t>(std::time(nullptr)));
  if (!options.Flag("--force") && !late.empty()) {
    WriteErr("redate: " + late + "; give --force if it is meant");
    return 2;
  }
  const std::string path = HistoryPathFor(options);
  std::string error;
  // The owner is taken from the directory of the history file, which --history may place outside
  // DIR. This must come before OpenHistory, so that the file is opened under that account.
  if (!ActAsOwnerOf(DirectoryOf(path), error)) {
    WriteErr("redate: " + error);
    return 2;
  }
  const HistoryHandle history = OpenHistory(path, HistoryMending, error);
  RedateOutcome outcome = RedateNoNight;
  // The null test must come first, since RedateNight takes the dereferenced handle. Both failures
  // leave their reason in error; a taken date or an absent night is told by outcome instead.
  if (!history || !RedateNight(*history, night, to, outcome, error)) {
    WriteErr("redate: " + ShownPath(path) + ": " + error);
    return 2;
  }
  if (outcome == NightRedated) return 0;
  if (outcome == RedateDateTaken) {
    WriteErr("redate: " + ShownPath(path) + ": the night " + to +
             " is recorded already; forget it first if it is wrong");
    return 2;
  }
  // What remains is RedateNoNight, the one case that returns 1, so scripts can tell it from a
  // refusal.
  WriteErr("redate: " + ShownPath(path) + ": no night " + night + " is recorded");
  return 1;
}

}  // namespace

// The table marks neither date as required; dateOf enforces that when the command runs.
const Command RedateCommand = {
    "redate",
    RedateHelp,
    {{"--history", OptionWord}, {"--night", OptionWord}, {"--to", OptionWord}, {"--force", OptionFlag}},
    false,
    runRedate,
    "redate [DIR] --night D",
    "move one recorded night to the date --to D2"};
