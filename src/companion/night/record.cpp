/*
 * Reads a world under its lock in one pass, then writes what it gathered to the history as one
 * night. Refusals come first, so a bad history path costs no wait for the lock. A step that fails
 * leaves its reason in `failure`, with `done` still false.
 */
#include "companion/night/record.h"

#include <vector>

#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/cp437.h"
#include "companion/cli/output.h"
#include "companion/history/store.h"

Recorded RecordWorld(const RecordRequest& request) {
  Recorded recorded;
  const std::string& path = request.history;
  std::string why;
  if (NamesGameFile(path, request.dir, why)) {
    recorded.failure = "record: refusing to write " + ShownPath(path) + ": " + why;
    return recorded;
  }
  // Comes before the lock and the history are opened, so both are opened as that owner.
  if (!ActAsOwnerOf(DirectoryOf(path), why)) {
    recorded.failure = "record: " + why;
    return recorded;
  }
  PackedStandings players;
  KindTotals totals;
  World world;
  std::string error;
  // Only while User.dat is read: the history is written with the lock let go.
  WorldLock lock;
  if (!LockWorld(request.dir, request.waitSeconds, lock, error)) {
    recorded.failure = "record: " + error;
    return recorded;
  }
  const bool read = OpenWorld(request.dir, world, error) &&
                    VisitRecords(
                        world, FirstVisitedRecord,
                        [&](int64_t index, const EntityRecord& r) {
                          // Records of every kind are counted, but only humans get a standing,
                          // under their record index.
                          const uint16_t kind = Get(r.Kind);
                          CountKind(totals, kind);
                          if (kind == KindHuman)
                            AddStanding(players, {index, TextOf(r.Name), TextOf(r.GameIp), Get(r.Cash), Get(r.Score)});
                        },
                        error);
  // Reached after a failed read too, so no path returns with the lock held.
  CloseWorld(world);
  UnlockWorld(lock);
  if (!read) {
    recorded.failure = "record: " + error;
    return recorded;
  }
  const HistoryHandle history = OpenHistory(path, HistoryWriting, error);
  // Without a history the write is skipped, and `error` still says why opening failed.
  recorded.done = history && RecordNight(*history, request.night, players, totals, error);
  recorded.players = static_cast<int64_t>(players.count);
  if (!recorded.done) recorded.failure = "record: " + ShownPath(path) + ": " + error;
  return recorded;
}
