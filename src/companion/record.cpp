// `record`: adds the world's standings tonight to the history. The one
// command besides `sample` that writes, and only the history.
#include "common/path_parts.h"
#include "companion/acting_account.h"
#include "companion/commands.h"
#include "companion/cp437.h"
#include "companion/history_store.h"
#include "companion/night.h"
#include "companion/output.h"
#include "companion/world.h"

namespace {

// Walks a world's records once, gathers the human players and the counts by kind in memory, then
// stores both in the history as one night. runRecord settles the options and hands over to
// RecordWorld, which stands outside the unnamed namespace so that other code can call it with its
// own paths. The world is read to its end and closed before the history is opened, so a world that
// cannot be read leaves the history untouched.
const char RecordHelp[] =
    "usage: cinderlattice record [DIR] [--history FILE] [--night YYYY-MM-DD]\n"
    "Adds the standings in DIR/User.dat (default: the current directory) to the\n"
    "history FILE (default: DIR/history.sqlite, created on the first night): every\n"
    "human player's record index, name, game address, cash and score, and the\n"
    "counts by kind, as the night of --night (default: today's local date).\n"
    "A night is written whole or not at all; recording a night again replaces it.\n"
    "Started as root in a directory that another account owns, it becomes that\n"
    "account first. Nothing is printed on success.\n";

int runRecord(const Options& options) {
  const std::string night = options.Word("--night", Tonight());
  // The night is checked before any file is opened, as it is the key the standings are stored
  // under.
  if (!IsNightDate(night)) {
    WriteErr("record: bad value '" + ShownPath(night) + "' for --night (a date, YYYY-MM-DD)");
    return 2;
  }
  return RecordWorld(options.dir, HistoryPathFor(options), night, nullptr) ? 0 : 2;
}

}  // namespace

bool RecordWorld(const std::string& dir, const std::string& path, const std::string& night, int64_t* humans) {
  std::string why;
  // Refused before the account changes or a file is opened: --history is free text and could name
  // a file of the game.
  if (NamesGameFile(path, dir, why)) {
    WriteErr("record: refusing to write " + ShownPath(path) + ": " + why);
    return false;
  }
  // The account comes from the directory of the history, not of the world, because that is where
  // this command writes.
  if (!ActAsOwnerOf(DirectoryOf(path), why)) {
    WriteErr("record: " + why);
    return false;
  }
  std::vector<Standing> players;
  KindTotals totals;
  World world;
  if (!OpenWorldFor("record", dir, world)) return false;
  const bool read = VisitRecords("record", world, FirstVisitedRecord, [&](int64_t index, const EntityRecord& r) {
    const uint16_t kind = Get(r.Kind);
    CountKind(totals, kind);
    if (kind == KindHuman) players.push_back({index, TextOf(r.Name), TextOf(r.GameIp), Get(r.Cash), Get(r.Score)});
  });
  CloseWorld(world);
  if (!read) return false;

  std::string error;
  History* history = OpenHistory(path, HistoryWriting, error);
  const bool recorded = history && RecordNight(*history, night, players, totals, error);
  CloseHistory(history);
  // Set even when the recording failed, but left alone on the earlier returns, so a caller should
  // give it a starting value.
  if (humans) *humans = static_cast<int64_t>(players.size());
  if (recorded) return true;
  WriteErr("record: " + ShownPath(path) + ": " + error);
  return false;
}

// With DIR as /bbs the default is /bbs/history.sqlite, and with no DIR plain history.sqlite. A
// path given with --history is used as it stands, not joined to DIR.
std::string HistoryPathFor(const Options& options) {
  const std::string beside = options.dir.empty() ? "history.sqlite" : options.dir + "/history.sqlite";
  return options.Word("--history", beside);
}

const Command RecordCommand = {
    "record", RecordHelp, {{"--history", OptionWord}, {"--night", OptionWord}}, false, runRecord};
