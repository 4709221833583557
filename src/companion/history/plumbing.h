// The history's SQLite plumbing, shared by its schema and opening, its
// writer, its reader and its check; inside the history only. The file lives
// where the game's account can write, so it is treated as crafted until it
// proves otherwise: SQLite's defensive mode, no schema code of its own run
// (no triggers, no views, no functions it names), every value bound, never
// built into SQL, and every row checked before it is used.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "companion/history/store.h"

inline constexpr int HistoryVersion = 5;
inline constexpr int HistoryApplicationId = 0x434C4853;  // "CLHS"
inline constexpr int WaitMilliseconds = 30000;           // a reader waits this long for a writer
inline constexpr int MostTextBytes = 15;                 // names and game addresses
inline constexpr size_t InsertRows = 64;                 // rows a recording's insert statement takes at once
inline constexpr size_t RankPartScores = 65536;          // scores a row of a night's ranks holds, 4 bytes each
// From version 4, a run that reaches the latest recorded night is open: its
// last night is this word, which sorts after every night, so that a player
// whose standing stays the same costs the next night nothing.
inline constexpr const char* OpenRun = "open";

// What a history holds, exactly, in order of name, each from the version
// that brought it to the one that dropped it; anything else in a file is
// not ours.
struct SchemaEntry {
  const char* type;
  const char* name;
  const char* table;
  const char* sql;
  int since;      // the first version that holds it
  int until = 0;  // the last, where a later one holds it no more
};
inline bool Holds(const SchemaEntry& entry, int64_t version) {
  return entry.since <= version && (entry.until == 0 || version <= entry.until);
}
inline const SchemaEntry Schema[] = {
    {"table", "nights", "nights",
     "CREATE TABLE nights(night TEXT PRIMARY KEY NOT NULL, humans INTEGER NOT NULL, nonHumans INTEGER NOT NULL, "
     "networks INTEGER NOT NULL, isps INTEGER NOT NULL, governments INTEGER NOT NULL, banks INTEGER NOT NULL, "
     "hackers INTEGER NOT NULL) WITHOUT ROWID",
     1},
    // Version 5: every player ever recorded, with the last night of the
    // player's latest run (OpenRun where it reaches the latest night), where
    // that player's chain of runs begins. A row changes only when its player
    // comes, comes back or leaves.
    {"table", "players", "players",
     "CREATE TABLE players(record INTEGER NOT NULL, name BLOB NOT NULL, last TEXT NOT NULL, "
     "PRIMARY KEY(record, name)) WITHOUT ROWID",
     5},
    // Version 3: each night's scores, best first, 4 bytes each, big-endian,
    // in parts of RankPartScores numbered from 0 (one empty part for a night
    // of no players). A score's rank on a night is one more than the count
    // of the night's scores above it, so that a player's rank is found
    // without reading and ranking the whole night. A night whose scores are
    // those of the recorded night before it keeps no row of its own and
    // reads the latest earlier night's: unchanged nights add nothing.
    {"table", "ranks", "ranks",
     "CREATE TABLE ranks(night TEXT NOT NULL, part INTEGER NOT NULL, scores BLOB NOT NULL, PRIMARY KEY(night, part)) "
     "WITHOUT ROWID",
     3},
    // One row per player and run of recorded nights first..last in which
    // the player's standing stayed the same. Keyed by the last night, so the
    // latest nights, which recording and the page read, lie together; from
    // version 4 the runs that reach the latest night end OpenRun instead.
    {"table", "runs", "runs",
     "CREATE TABLE runs(last TEXT NOT NULL, record INTEGER NOT NULL, name BLOB NOT NULL, first TEXT NOT NULL, "
     "gameIp BLOB NOT NULL, cash INTEGER NOT NULL, score INTEGER NOT NULL, PRIMARY KEY(last, record, name)) "
     "WITHOUT ROWID",
     1, 4},
    // Version 5: each run names the last night of the player's run before
    // it ('' for the first), so that a player's runs are a chain from the
    // latest back, each one key lookup. The text is what SQLite makes of
    // the column added to version 4's table, so that a file upgraded and a
    // new one hold the same.
    {"table", "runs", "runs",
     "CREATE TABLE runs(last TEXT NOT NULL, record INTEGER NOT NULL, name BLOB NOT NULL, first TEXT NOT NULL, "
     "gameIp BLOB NOT NULL, cash INTEGER NOT NULL, score INTEGER NOT NULL, before TEXT NOT NULL DEFAULT '', "
     "PRIMARY KEY(last, record, name)) WITHOUT ROWID",
     5},
    // And by that night, so that the runs after those that end on a night
    // are found. Its entries follow the table's key within each night, as
    // the index by first night's do, so that a run that ends moves its entry
    // only past the runs of its night before that are still open.
    {"index", "runsByBefore", "runs", "CREATE INDEX runsByBefore ON runs(before)", 5},
    // Version 2: the runs by their first night, so that early nights are
    // found without reading the later ones.
    {"index", "runsByFirst", "runs", "CREATE INDEX runsByFirst ON runs(first)", 2},
    // And by player, so that one player's nights are found alone; until
    // version 5, whose chains do it without an entry among each player's
    // that every change of standing rewrites.
    {"index", "runsByPlayer", "runs", "CREATE INDEX runsByPlayer ON runs(record, name, first)", 2, 4},
};

// A kind of file kept in SQLite under these rules: the night history, or a
// league's. Each is known by its application id and holds exactly its
// schema's entries for its version.
struct StoredForm {
  const char* what;  // "history", in messages: "not a history (...)"
  int64_t applicationId;
  int64_t version;  // the newest this program reads and writes
  const SchemaEntry* schema;
  size_t entries;
};
extern const StoredForm NightHistoryForm;

struct History;

// A prepared statement, finalized when it goes, or kept by its history for
// the next call that asks for the same one (see PrepareKept).
struct Query {
  sqlite3_stmt* statement = nullptr;
  History* keptBy = nullptr;
  const char* keptAs = nullptr;
  Query() = default;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();
};

struct History {
  sqlite3* db = nullptr;
  const StoredForm* form = &NightHistoryForm;
  std::string path;
  bool empty = false;   // no history in it yet: made on the first night
  int64_t version = 0;  // the stored form's, from user_version
  std::string error;    // the first failure of the current operation
  HistoryFault fault = HistoryUnreadable;
  // The latest recorded night, which an open run reaches: read once a
  // snapshot (see LatestNight).
  std::string latest;
  bool latestKnown = false;
  // Statements asked for once a player or a night, kept prepared by their
  // text until the history closes.
  std::map<std::string, sqlite3_stmt*> kept;
};

// The words for a failed SQLite call: what our file system refused, or the
// reason by its kind.
std::string ReasonOf(History& history, int code);
// Each call of the store starts with no failure kept.
inline void StartCall(History& history) {
  history.error.clear();
  history.fault = HistoryUnreadable;
}
// Runs `steps` in one write transaction, whole or not at all: rolled back
// when a step fails or memory runs out part-way (which goes on to end the
// command). IMMEDIATE takes the writer's lock first, so that two writers
// queue up instead of one failing halfway. `error` is the first failure.
// Called from within `steps` of another, it is a part of that one's.
bool WriteWhole(History& history, const std::function<bool()>& steps, std::string& error);
// Each step keeps the first failure; later steps do nothing once one failed.
bool Failed(History& history, int code);
bool Prepare(History& history, Query& query, const char* sql);
// The same, for a statement run once for each of thousands of players or
// nights: prepared on the first call and kept, made ready again for each.
bool PrepareKept(History& history, Query& query, const char* sql);
// Finalizes the statements kept, before the history closes.
void DropKept(History& history);
bool Run(History& history, const char* sql);
// Bound values are not copied: every one outlives the step it is bound for.
void BindText(Query& query, int at, const std::string& text);
void BindBlob(Query& query, int at, const std::string& bytes);
// Steps a statement that returns no rows, then makes it ready again.
bool StepDone(History& history, Query& query);
// Values read back are checked for what a history could hold: a crafted
// file gets no further than its first odd row.
bool ColumnText(History& history, Query& query, int at, std::string& out, bool night);
// A name or a game address as ColumnText checks it, in place: good until
// the statement steps again.
bool ColumnBytes(History& history, Query& query, int at, std::string_view& out);
bool ColumnNumber(History& history, Query& query, int at, int64_t min, int64_t max, int64_t& out);
bool ColumnScore(History& history, Query& query, int at, int32_t& out);
// A run's last night: an open run's is the latest recorded night.
bool ColumnLast(History& history, Query& query, int at, std::string& out);
// The latest recorded night ("" where none), kept while a snapshot or the
// writer's transaction lasts; the writer forgets it when it changes nights.
bool LatestNight(History& history, std::string& out);
bool ReadInteger(History& history, const char* sql, int64_t& out);
// The file holds what no history does: "damaged (`what`)", unless a failure
// came first.
void DamagedBy(History& history, const char* what);
// Damage a write met, told as SQLite's whole check tells it, where that
// check finds it: the whole file is read, only once the write has failed.
void TellDamage(History& history);
// The recorded nights just before and just after `night` ("" where none).
bool NightsAround(History& history, const std::string& night, std::string& prev, std::string& next);

// Opens a file of `form` as OpenHistory opens a history.
HistoryHandle OpenStore(const std::string& path, const StoredForm& form, HistoryUse use, std::string& error,
                        HistoryFault* fault);

// The schema: an empty file made a history on its first night, an older
// stored form brought up to date (both inside the writer's transaction).
bool CreateTables(History& history);
bool Upgrade(History& history);
// The same for any stored form, `fill` (may be empty) making each version's
// new entries hold what the file holds already.
bool UpgradeStored(History& history, const std::function<bool(int64_t next)>& fill);
// Opens the runs that reach the latest recorded night (see OpenRun).
bool OpenLatestRuns(History& history);
// Gives `night` the ranks of `scores` (best first): rows of its own only
// where they differ from those it would read without them.
bool PlaceRanks(History& history, const std::string& night, const std::vector<int32_t>& scores);

// One of a player's runs as its chain gives it (from version 5): `last`
// as stored (OpenRun, or a night), `ends` the night it reaches, and
// `before` the last night of the run before it ("" for the first).
struct ChainRun {
  std::string first, last, ends, before;
  Standing standing;
};
// Walks a player's runs from the latest back, newest first, as long as
// `step` returns true. Each step must go back in time and find its run, or
// the file is damaged: a crafted chain can neither loop nor lead astray.
// `listed` says whether the player has a row at all.
bool WalkPlayerRuns(History& history, int64_t record, const std::string& name, bool& listed,
                    const std::function<bool(const ChainRun&)>& step);
