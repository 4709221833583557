// `check`: what in a game world the game's own tools, or callers'
// terminals, would trip over. Reads only.
#include <cstdio>
#include <ctime>

#include "common/os_night.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/history/store.h"
#include "companion/world/foresight.h"
#include "companion/world/world.h"

namespace {

const char CheckHelp[] =
    "usage: cinderlattice check [DIR] [--history FILE] [--max-age HOURS]\n"
    "Says what would stop the next maintenance run in DIR (default: the current\n"
    "directory), each with the code that the run would end with, then what in\n"
    "DIR/User.dat needs a look, a line each. What would stop the run: another\n"
    "run going on now (read from the system's list of locks; the lock is tried\n"
    "only where that list cannot tell), a game file or bulletin that cannot be\n"
    "written or created, a FIFO, socket or device in a file's place, and, asked\n"
    "by root, a root-owned directory that others may write or a game file\n"
    "reached through a link that another account could re-aim (as root, DIR is\n"
    "checked as its owner, whom the run becomes). What needs a look: stray bytes\n"
    "after the last whole record, text lengths above their maxima, unnamed kinds\n"
    "7 and above, control bytes in a human player's texts, and more records than\n"
    "the game's 16-bit counters can count.\n"
    "--history FILE also runs SQLite's integrity check on the history FILE and\n"
    "checks that its nights and runs of standings fit together, and reports each\n"
    "recorded night later than tomorrow's date (see forget). --max-age HOURS\n"
    "checks the history (FILE, or DIR/history.sqlite) and that its latest night\n"
    "was recorded at most HOURS ago (by the time the history file last changed:\n"
    "recording and forgetting change it), and not later than now, a time that\n"
    "cannot vouch for the night either.\n"
    "Exit status: 0 nothing found, 1 something found, 2 a file cannot be read,\n"
    "3 the latest night is older than --max-age or later than now (whatever else\n"
    "was found).\n";

// Two digits at least, so 7 gives "0x07" and 27 gives "0x1B"; a byte's four characters and the
// terminator fit in the 8.
std::string hexByte(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Each finding goes out as it is found: memory stays flat however many.
struct Findings {
  // The world file's path, already in its shown form. runCheck sets it once the world is open, and
  // Add must not be called before that; findings about other files go through AddFor with their
  // own path.
  std::string path;
  int64_t count = 0;
  void Add(const std::string& finding) { AddFor(path, finding); }
  // Path and finding are escaped as one string and the newline is put on afterwards, so a control
  // byte in either can't break the finding into two lines.
  void AddFor(const std::string& shownPath, const std::string& finding) {
    // A finding may quote what a crafted file holds: its bytes are shown safely.
    WriteOut(ShownPath(shownPath + ": " + finding) + "\n");
    // Only whether this is still 0 at the end matters to the exit status.
    ++count;
  }
};

// Reports on one record without stopping at the first fault: length bytes and the kind are looked
// at in every record visited, the characters themselves only in a human's.
void checkRecord(const EntityRecord& r, int64_t index, Findings& findings) {
  const auto where = [index] { return "record " + std::to_string(index) + ": "; };
  const uint16_t kind = Get(r.Kind);
  for (const TextFieldInfo& field : TextFields) {
    const uint8_t* bytes = FieldBytes(r, field);
    // Byte 0 of a text field is its length and the characters start at byte 1. A length equal to
    // the maximum is fine; with a maximum of 15, 16 is the first one reported.
    if (bytes[0] > field.maximum)
      findings.Add(where() + field.name + " length byte " + std::to_string(bytes[0]) + " is above its maximum " +
                   std::to_string(field.maximum));
    if (kind != KindHuman) continue;
    // A human's texts go out to callers in the bulletins.
    const int length = ClampLength(bytes[0], field.maximum);
    // The bound is the clamped length, so an overlong length byte, reported above, doesn't carry
    // the scan past the field. Counting from 1 skips the length byte and makes i the character's
    // position as people count it.
    for (int i = 1; i <= length; ++i) {
      if (!IsControlByte(bytes[i])) continue;
      findings.Add(where() + "human's " + field.name + " holds control byte " + hexByte(bytes[i]) + " at character " +
                   std::to_string(i));
      // One line a field is enough: a name with three control bytes is reported for the first, and
      // the loop goes on to the next field.
      break;
    }
  }
  if (kind > KindHacker) findings.Add(where() + "kind " + std::to_string(kind) + " is an unnamed non-human kind");
}

int runCheck(const Options& options) {
  // First what would stop the next run: it ends there, before any record.
  Findings findings;
  for (const Obstacle& obstacle : ForeseeRun(options.dir))
    findings.AddFor(ShownPath(obstacle.path),
                    obstacle.what + "; the maintenance would end with code " + std::to_string(obstacle.code));
  World world;
  std::string error;
  if (!OpenWorld(options.dir, world, error)) {
    WriteErr("check: " + error);
    return 2;
  }
  findings.path = ShownPath(world.path);
  if (world.count == 0 && world.stray != 0)
    findings.Add("file: " + std::to_string(world.stray) + " bytes, shorter than one record (" +
                 std::to_string(RecordSize) + " bytes)");
  else if (world.stray != 0)
    findings.Add("file: " + std::to_string(world.stray) + " stray bytes after the last whole record (record " +
                 std::to_string(world.count - 1) + ")");
  if (world.count >= 32768)
    findings.Add("file: " + std::to_string(world.count) +
                 " records, more than the game's 16-bit counters can count (32767)");
  const bool read = VisitRecords(
      world, FirstVisitedRecord,
      [&](int64_t index, const EntityRecord& record) { checkRecord(record, index, findings); }, error);
  CloseWorld(world);
  if (!read) {
    WriteErr("check: " + error);
    return 2;
  }
  // The age is the history's, found where every other command finds it.
  bool stale = false;
  if (options.words.count("--history") || options.counts.count("--max-age")) {
    const std::string path = HistoryPathFor(options);
    std::vector<std::string> problems;
    // A history too damaged to open is a finding; one that is no history
    // at all, or cannot be opened, is a file that cannot be read.
    HistoryFault fault = HistoryUnreadable;
    const HistoryHandle history = OpenHistory(path, HistoryReading, error, &fault);
    if (!history && fault == HistoryDamaged) problems.push_back(error);
    // Nights later than tomorrow: none has come yet anywhere.
    std::string tomorrow;
    TomorrowAt(static_cast<int64_t>(std::time(nullptr)), tomorrow);
    const bool checked = history && CheckHistoryFile(*history, tomorrow, problems, error);
    if (history) EndReading(*history);
    if ((!history && fault != HistoryDamaged) || (history && !checked)) {
      WriteErr("check: " + ShownPath(path) + ": " + error);
      return 2;
    }
    for (const std::string& problem : problems) findings.AddFor(ShownPath(path), problem);
    // A night that never came shows as a history that has not changed since.
    // One changed later than now (under a clock that ran ahead) tells no
    // more: its time may hide as many nights that never came.
    const int64_t hours = options.Count("--max-age", 0);
    int64_t recorded = 0;
    if (hours > 0 && OsPathModified(path.c_str(), &recorded) == 0) {
      const int64_t age = static_cast<int64_t>(std::time(nullptr)) - recorded;
      stale = age > hours * 3600 || age < 0;
      if (age > hours * 3600)
        findings.AddFor(ShownPath(path), "the latest night was recorded " + std::to_string(age / 3600) +
                                             " hours ago, more than --max-age " + std::to_string(hours));
      if (age < 0) {
        const std::string ahead =
            -age < 3600 ? std::to_string(-age) + " seconds" : std::to_string(-age / 3600) + " hours";
        findings.AddFor(ShownPath(path), "the history last changed " + ahead +
                                             " from now, later than the clock, so it cannot vouch for a night within "
                                             "--max-age " +
                                             std::to_string(hours));
      }
    }
  }
  // A night that never came is the one status a watcher alerts on: it wins
  // over every other finding.
  if (stale) return 3;
  return findings.count == 0 ? 0 : 1;
}

}  // namespace

const Command CheckCommand = {"check",
                              CheckHelp,
                              {{"--history", OptionWord}, {"--max-age", OptionCount, 1, 1000000}},
                              false,
                              runCheck,
                              "check [DIR]",
                              "say what would stop a run and what needs a look"};
