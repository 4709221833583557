// `forget`: takes one recorded night out of the history, for a mistyped
// date or a night a mis-set job recorded. Writes only the history.
#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/history/store.h"

namespace {

const char ForgetHelp[] =
    "usage: cinderlattice forget [DIR] --night YYYY-MM-DD [--history FILE]\n"
    "Removes the night --night from the history FILE (default: DIR/history.sqlite),\n"
    "whole or not at all: afterwards every command reads the history as if that\n"
    "night had never been recorded (the file does not shrink). Started as root in\n"
    "a directory that another account owns, it becomes that account first.\n"
    "Nothing is printed on success.\n"
    "Exit status: 0 the night is forgotten, 1 no such night is recorded (the\n"
    "file is left as it was), 2 the history cannot be read or written.\n";

// Settles the arguments first, then the account, then the file, so a missing or mistyped night
// ends the command before anything is opened.
int runForget(const Options& options) {
  if (!options.words.count("--night")) {
    WriteErr("forget: --night is needed: the night to remove (see cinderlattice forget --help)");
    return 2;
  }
  const std::string night = options.Word("--night", "");
  if (!IsNightDate(night)) {
    WriteErr("forget: bad value '" + ShownPath(night) + "' for --night (a date, YYYY-MM-DD)");
    return 2;
  }
  const std::string path = HistoryPathFor(options);
  std::string error;
  // The account is that of the directory holding the history file, which --history may place
  // outside DIR. The change comes before the opening, so that files SQLite creates beside the
  // history, such as its journal, belong to that owner and not to root.
  if (!ActAsOwnerOf(DirectoryOf(path), error)) {
    WriteErr("forget: " + error);
    return 2;
  }
  // Opened with HistoryMending because a night is to be removed; check and history, which only
  // read, pass HistoryReading.
  const HistoryHandle history = OpenHistory(path, HistoryMending, error);
  bool recorded = false;
  // A night that isn't there is no failure: ForgetNight then returns true and leaves `recorded`
  // false, which gives status 1 below instead of 2.
  if (!history || !ForgetNight(*history, night, recorded, error)) {
    WriteErr("forget: " + ShownPath(path) + ": " + error);
    return 2;
  }
  if (recorded) return 0;
  WriteErr("forget: " + ShownPath(path) + ": no night " + night + " is recorded");
  return 1;
}

}  // namespace

const Command ForgetCommand = {"forget",
                               ForgetHelp,
                               {{"--history", OptionWord}, {"--night", OptionWord}},
                               false,
                               runForget,
                               "forget [DIR] --night D",
                               "remove one recorded night from the history"};
