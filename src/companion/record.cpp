// `record`: adds the world's standings tonight to the history. The one
// command besides `sample` that writes, and only the history.
#include <ctime>

#include "common/os_file_info.h"
#include "companion/commands.h"
#include "companion/cp437.h"
#include "companion/foresight.h"
#include "companion/history_store.h"
#include "companion/night.h"
#include "companion/output.h"
#include "companion/world.h"

namespace {

const char RecordHelp[] =
    "usage: cinderlattice record [DIR] [--history FILE] [--night YYYY-MM-DD]\n"
    "Adds the standings in DIR/User.dat (default: the current directory) to the\n"
    "history FILE (default: DIR/history.sqlite, created on the first night): every\n"
    "human player's record index, name, game address, cash and score, and the\n"
    "counts by kind, as the night of --night (default: today's local date).\n"
    "A night is written whole or not at all; recording a night again replaces it.\n"
    "Started as root in a directory that another account owns, it becomes that\n"
    "account first. Nothing is printed on success.\n";

std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Started as root in a directory that another account owns, the history is
// written as that account, so a link it planted reaches only what it could
// reach itself, and a new history belongs to it. A root-owned directory that
// others may write is refused: their links would be followed as root.
bool becomeOwnerOf(const std::string& dir, std::string& why) {
  if (!OsIsAdministrator()) return true;
  OsFileInfo info;
  int osError = OsLookAt(dir.c_str(), true, &info);
  if (osError) {
    why = "cannot look at " + ShownPath(dir) + ": " + SystemReason(osError);
    return false;
  }
  switch (BecomeRunAccount(info, osError)) {
    case RunAsRoot:
    case RunAsOwner: return true;
    case RunSharedByRoot:
      why = "refusing to run as root in " + ShownPath(dir) + ", which other accounts may write";
      return false;
    case RunOwnerNotTaken:
      why = "cannot become the owner of " + ShownPath(dir) + ": " +
            (osError == OsNoAccount ? "it has no account entry" : SystemReason(osError));
      return false;
  }
  return false;
}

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
  const std::string path = HistoryPathFor(options);
  std::string why;
  if (NamesGameFile(path, options.dir, why)) {
    WriteErr("record: refusing to write " + ShownPath(path) + ": " + why);
    return 2;
  }
  if (!becomeOwnerOf(directoryOf(path), why)) {
    WriteErr("record: " + why);
    return 2;
  }
  std::vector<Standing> players;
  KindTotals totals;
  World world;
  if (!OpenWorldFor("record", options.dir, world)) return 2;
  const bool read = VisitRecords("record", world, FirstVisitedRecord, [&](int64_t index, const EntityRecord& r) {
    const uint16_t kind = Get(r.Kind);
    CountKind(totals, kind);
    if (kind == KindHuman) players.push_back({index, TextOf(r.Name), TextOf(r.GameIp), Get(r.Cash), Get(r.Score)});
  });
  CloseWorld(world);
  if (!read) return 2;

  std::string error;
  History* history = OpenHistory(path, HistoryWriting, error);
  const bool recorded = history && RecordNight(*history, night, players, totals, error);
  CloseHistory(history);
  if (recorded) return 0;
  WriteErr("record: " + ShownPath(path) + ": " + error);
  return 2;
}

}  // namespace

std::string HistoryPathFor(const Options& options) {
  const std::string beside = options.dir.empty() ? "history.sqlite" : options.dir + "/history.sqlite";
  return options.Word("--history", beside);
}

const Command RecordCommand = {
    "record", RecordHelp, {{"--history", OptionWord}, {"--night", OptionWord}}, false, runRecord};
