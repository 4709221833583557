// The history file, through SQLite. It lives where the game's account can
// write, so it is treated as crafted until it proves otherwise: SQLite's
// defensive mode, no schema code of its own run (no triggers, no views, no
// functions it names), every value bound, never built into SQL, and every
// row checked before it is used.
#include "companion/history_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <new>

#include "common/os_file_info.h"
#include "companion/night.h"
#include "companion/output.h"
#include "companion/run_limits.h"

namespace {

constexpr int HistoryVersion = 1;
constexpr int HistoryApplicationId = 0x434C4853;  // "CLHS"
constexpr int WaitMilliseconds = 30000;           // a reader waits this long for a writer
constexpr int MostTextBytes = 15;                 // names and game addresses
constexpr size_t InsertRows = 64;                 // rows a recording's insert statement takes at once

// The tables exactly as a history holds them; anything else in a file is
// not ours.
const char* const SchemaTables[][2] = {
    {"nights",
     "CREATE TABLE nights(night TEXT PRIMARY KEY NOT NULL, humans INTEGER NOT NULL, nonHumans INTEGER NOT NULL, "
     "networks INTEGER NOT NULL, isps INTEGER NOT NULL, governments INTEGER NOT NULL, banks INTEGER NOT NULL, "
     "hackers INTEGER NOT NULL) WITHOUT ROWID"},
    // One row per player and run of recorded nights first..last in which
    // the player's standing stayed the same. Keyed by the last night, so the
    // latest nights, which recording and the page read, lie together.
    {"runs",
     "CREATE TABLE runs(last TEXT NOT NULL, record INTEGER NOT NULL, name BLOB NOT NULL, first TEXT NOT NULL, "
     "gameIp BLOB NOT NULL, cash INTEGER NOT NULL, score INTEGER NOT NULL, PRIMARY KEY(last, record, name)) "
     "WITHOUT ROWID"},
};

// A prepared statement, finalized when it goes.
struct Query {
  sqlite3_stmt* statement = nullptr;
  Query() = default;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query() { sqlite3_finalize(statement); }
};

}  // namespace

struct History {
  sqlite3* db = nullptr;
  std::string path;
  bool empty = false;  // no history in it yet: made on the first night
  std::string error;   // the first failure of the current operation
};

namespace {

// The system's error behind a failure. Where the connection lost it on the
// way (a write past the file-size limit, rolled back at once), the file
// itself still holds its last one.
int systemErrorOf(History& history) {
  int error = sqlite3_system_errno(history.db);
  if (!error) sqlite3_file_control(history.db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
  return error;
}

std::string reasonOf(History& history, int code) {
  const int system = systemErrorOf(history);
  switch (code & 0xFF) {
    case SQLITE_NOTADB: return "not a history (not an SQLite database)";
    case SQLITE_CORRUPT: return "damaged (" + std::string(sqlite3_errmsg(history.db)) + ")";
    case SQLITE_FULL: return "cannot write: the disk is full";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "busy: another program kept it locked for " + std::to_string(WaitMilliseconds / 1000) + " s";
    case SQLITE_READONLY: return "cannot write: it is read-only";
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
      if (system)
        return (code & 0xFF) == SQLITE_CANTOPEN ? "cannot open: " + SystemReason(system) : SystemReason(system);
      break;
    default: break;
  }
  return sqlite3_errmsg(history.db);
}

// Memory that runs out inside SQLite ends the command as it does anywhere.
void endIfOutOfMemory(int code) {
  if ((code & 0xFF) == SQLITE_NOMEM) OutOfMemory();
}

// Each step keeps the first failure; later steps do nothing once one failed.
bool failed(History& history, int code) {
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return false;
  endIfOutOfMemory(code);
  if (history.error.empty()) history.error = reasonOf(history, code);
  return true;
}

bool prepare(History& history, Query& query, const char* sql) {
  return !failed(history, sqlite3_prepare_v2(history.db, sql, -1, &query.statement, nullptr));
}

bool run(History& history, const char* sql) {
  return !failed(history, sqlite3_exec(history.db, sql, nullptr, nullptr, nullptr));
}

// Bound values are not copied: every one outlives the step it is bound for.
void bindText(Query& query, int at, const std::string& text) {
  sqlite3_bind_text(query.statement, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void bindBlob(Query& query, int at, const std::string& bytes) {
  // An empty name is a zero-length blob, never NULL.
  sqlite3_bind_blob(query.statement, at, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

// Steps a statement that returns no rows, then makes it ready again.
bool stepDone(History& history, Query& query) {
  const int code = sqlite3_step(query.statement);
  sqlite3_reset(query.statement);
  sqlite3_clear_bindings(query.statement);
  if (code == SQLITE_DONE) return true;
  failed(history, code);
  return false;
}

// Values read back are checked for what a history could hold: a crafted
// file gets no further than its first odd row.
bool columnText(History& history, Query& query, int at, std::string& out, bool night) {
  sqlite3_stmt* s = query.statement;
  const int type = sqlite3_column_type(s, at);
  const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(s, at) : sqlite3_column_text(s, at);
  const int size = sqlite3_column_bytes(s, at);
  const bool fits = night ? type == SQLITE_TEXT : type == SQLITE_BLOB && size <= MostTextBytes;
  if (fits) out.assign(static_cast<const char*>(bytes ? bytes : ""), static_cast<size_t>(size));
  if (fits && (!night || IsNightDate(out))) return true;
  if (history.error.empty()) history.error = "damaged (a value no history holds)";
  return false;
}

bool columnNumber(History& history, Query& query, int at, int64_t min, int64_t max, int64_t& out) {
  out = sqlite3_column_int64(query.statement, at);
  if (sqlite3_column_type(query.statement, at) == SQLITE_INTEGER && out >= min && out <= max) return true;
  if (history.error.empty()) history.error = "damaged (a value no history holds)";
  return false;
}

bool columnScore(History& history, Query& query, int at, int32_t& out) {
  int64_t value = 0;
  if (!columnNumber(history, query, at, INT32_MIN, INT32_MAX, value)) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool readInteger(History& history, const char* sql, int64_t& out) {
  Query query;
  if (!prepare(history, query, sql)) return false;
  const int code = sqlite3_step(query.statement);
  if (failed(history, code)) return false;
  out = code == SQLITE_ROW ? sqlite3_column_int64(query.statement, 0) : 0;
  return true;
}

// Whether the file holds exactly our tables (or, still empty, nothing).
bool checkSchema(History& history, int64_t applicationId, int64_t version) {
  Query query;
  if (!prepare(history, query, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name")) return false;
  size_t found = 0;
  bool ours = true;
  int code;
  while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
    const auto text = [&](int at) {
      const unsigned char* t = sqlite3_column_text(query.statement, at);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    const size_t count = sizeof SchemaTables / sizeof SchemaTables[0];
    ours = ours && found < count && text(0) == "table" && text(1) == SchemaTables[found][0] &&
           text(2) == SchemaTables[found][0] && text(3) == SchemaTables[found][1];
    ++found;
  }
  if (failed(history, code)) return false;
  if (found == 0 && applicationId == 0 && version == 0) {
    history.empty = true;
    return true;
  }
  if (applicationId != HistoryApplicationId) {
    history.error = "not a history (an SQLite database of something else)";
    return false;
  }
  if (version > HistoryVersion) {
    history.error = "written by a newer cinderlattice (history version " + std::to_string(version) +
                    "; this one reads up to " + std::to_string(HistoryVersion) + ")";
    return false;
  }
  if (version < 1 || !ours || found != sizeof SchemaTables / sizeof SchemaTables[0]) {
    history.error = "not a history (its tables are not a history's)";
    return false;
  }
  return true;
}

// What may stand at the history's names: nothing, or a regular file; never
// a link, which SQLite is also told not to follow, nor a FIFO or device
// that would stall it.
bool checkName(const std::string& path, bool mayBeMissing, std::string& error) {
  OsFileInfo info;
  const int osError = OsLookAt(path.c_str(), false, &info);
  if (osError == OsNoEntry) {
    if (!mayBeMissing) error = "no history there (no night has been recorded)";
  } else if (osError) {
    error = "cannot look at " + ShownPath(path) + ": " + SystemReason(osError);
  } else if (info.link) {
    error = ShownPath(path) + " is a link; a history is never followed through one";
  } else if (info.kind != EntryFile) {
    error = ShownPath(path) + " is not a regular file";
  }
  return error.empty();
}

bool configure(History& history, HistoryUse use) {
  sqlite3* db = history.db;
  int on = 1, off = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, on, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, off, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, off, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, off, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, off, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, off, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, off, nullptr);
  // Limits far above what a history needs, far below what could hurt.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
  sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 64);
  sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 64);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_busy_timeout(db, WaitMilliseconds);
  if (!run(history, "PRAGMA mmap_size=0; PRAGMA cell_size_check=ON; PRAGMA foreign_keys=OFF")) return false;
  int64_t applicationId = 0, version = 0;
  if (!readInteger(history, "PRAGMA application_id", applicationId)) return false;
  if (!readInteger(history, "PRAGMA user_version", version)) return false;
  if (!checkSchema(history, applicationId, version)) return false;
  if (history.empty && use == HistoryReading) {
    history.error = "not a history (an empty database)";
    return false;
  }
  if (use == HistoryReading) return run(history, "PRAGMA query_only=ON");
  // Larger pages make a large night's b-tree shallower and its writes fewer.
  if (history.empty) return run(history, "PRAGMA page_size=16384");
  // A damaged file is refused before anything is written to it.
  Query check;
  if (!prepare(history, check, "PRAGMA quick_check(1)")) return false;
  const int code = sqlite3_step(check.statement);
  if (failed(history, code)) return false;
  const unsigned char* verdict = sqlite3_column_text(check.statement, 0);
  if (code == SQLITE_ROW && verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok") return true;
  std::string said = verdict ? reinterpret_cast<const char*>(verdict) : "";
  for (char& c : said)
    if (c == '\n') c = ' ';  // one line
  history.error = "damaged (SQLite's check: " + said + ")";
  return false;
}

bool readNight(History& history, const char* sql, const std::string& night, std::string& out) {
  Query query;
  if (!prepare(history, query, sql)) return false;
  bindText(query, 1, night);
  const int code = sqlite3_step(query.statement);
  if (failed(history, code)) return false;
  out.clear();
  if (sqlite3_column_type(query.statement, 0) == SQLITE_NULL) return true;
  return columnText(history, query, 0, out, true);
}

bool nightsAround(History& history, const std::string& night, std::string& prev, std::string& next) {
  return readNight(history, "SELECT max(night) FROM nights WHERE night < ?1", night, prev) &&
         readNight(history, "SELECT min(night) FROM nights WHERE night > ?1", night, next);
}

// Runs that span a night being inserted between prev and next are cut in
// two around it: one up to prev, one from next.
bool splitAround(History& history, const std::string& night, const std::string& prev, const std::string& next) {
  Query copy, cut;
  if (!prepare(history, copy,
               "INSERT INTO runs SELECT ?1, record, name, first, gameIp, cash, score FROM runs "
               "WHERE last >= ?2 AND first < ?3") ||
      !prepare(history, cut, "UPDATE runs SET first = ?2 WHERE last >= ?2 AND first < ?3"))
    return false;
  bindText(copy, 1, prev);
  bindText(copy, 2, next);
  bindText(copy, 3, night);
  bindText(cut, 2, next);
  bindText(cut, 3, night);
  return stepDone(history, copy) && stepDone(history, cut);
}

// Takes a recorded night out, leaving every other night as it was.
bool removeNight(History& history, const std::string& night) {
  std::string prev, next;
  if (!nightsAround(history, night, prev, next)) return false;
  Query endEarlier, drop, startLater, forget;
  if (!prepare(history, endEarlier, "UPDATE runs SET last = ?2 WHERE last = ?1 AND first < ?1") ||
      !prepare(history, drop, "DELETE FROM runs WHERE last = ?1") ||
      !prepare(history, startLater, "UPDATE runs SET first = ?2 WHERE last >= ?2 AND first = ?1") ||
      !prepare(history, forget, "DELETE FROM nights WHERE night = ?1"))
    return false;
  bindText(endEarlier, 1, night);
  bindText(endEarlier, 2, prev);
  bindText(drop, 1, night);
  bindText(startLater, 1, night);
  bindText(startLater, 2, next);
  bindText(forget, 1, night);
  // A run that ends on the night now ends on the one before (it began
  // earlier, so there is one); a run that began on it begins on the next.
  if (!stepDone(history, endEarlier) || !stepDone(history, drop)) return false;
  if (!next.empty() && !stepDone(history, startLater)) return false;
  if (!prev.empty() && !next.empty() && !splitAround(history, night, prev, next)) return false;
  return stepDone(history, forget);
}

bool createTables(History& history) {
  for (const auto& table : SchemaTables)
    if (!run(history, table[1])) return false;
  return run(history, ("PRAGMA application_id=" + std::to_string(HistoryApplicationId) +
                       "; PRAGMA user_version=" + std::to_string(HistoryVersion))
                          .c_str());
}

bool writeNight(History& history, const std::string& night, const std::vector<Standing>& players,
                const KindTotals& totals) {
  if (history.empty && !createTables(history)) return false;
  int64_t known = 0;
  {
    Query query;
    if (!prepare(history, query, "SELECT count(*) FROM nights WHERE night = ?1")) return false;
    bindText(query, 1, night);
    if (failed(history, sqlite3_step(query.statement))) return false;
    known = sqlite3_column_int64(query.statement, 0);
  }
  if (known && !removeNight(history, night)) return false;
  std::string prev, next;
  if (!nightsAround(history, night, prev, next)) return false;
  if (!prev.empty() && !next.empty() && !splitAround(history, night, prev, next)) return false;

  // A player whose standing on the night before is unchanged continues that
  // run; its row moves to this night's key. Both lists are in record order,
  // and a night has one player per record index.
  std::vector<std::string> firsts(players.size(), night);
  std::vector<bool> continued(players.size(), false);
  if (!prev.empty()) {
    Query query;
    if (!prepare(history, query,
                 "SELECT record, name, first, gameIp, cash, score FROM runs WHERE last = ?1 ORDER BY record"))
      return false;
    bindText(query, 1, prev);
    size_t at = 0;
    int code;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      Standing was;
      int64_t record = 0;
      std::string first;
      if (!columnNumber(history, query, 0, 1, INT64_MAX, record) || !columnText(history, query, 1, was.name, false) ||
          !columnText(history, query, 2, first, true) || !columnText(history, query, 3, was.gameIp, false) ||
          !columnScore(history, query, 4, was.cash) || !columnScore(history, query, 5, was.score))
        return false;
      while (at < players.size() && players[at].record < record) ++at;
      if (at == players.size()) break;
      const Standing& now = players[at];
      if (now.record == record && now.name == was.name && now.gameIp == was.gameIp && now.cash == was.cash &&
          now.score == was.score) {
        firsts[at] = first;
        continued[at] = true;
      }
    }
    if (failed(history, code)) return false;
  }
  // Rows leave first, so that the pages they free take the new ones.
  Query leave, insert, counts;
  if (!prepare(history, leave, "DELETE FROM runs WHERE last = ?1 AND record = ?2 AND name = ?3") ||
      !prepare(history, insert, "INSERT INTO runs VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)") ||
      !prepare(history, counts, "INSERT INTO nights VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"))
    return false;
  for (size_t i = 0; i < players.size(); ++i) {
    if (!continued[i]) continue;
    bindText(leave, 1, prev);
    sqlite3_bind_int64(leave.statement, 2, players[i].record);
    bindBlob(leave, 3, players[i].name);
    if (!stepDone(history, leave)) return false;
  }
  // Rows go in InsertRows at a time: one statement's steps for many rows.
  Query many;
  std::string sql = "INSERT INTO runs VALUES ";
  for (size_t row = 0; row < InsertRows; ++row) sql += std::string(row ? "," : "") + "(?,?,?,?,?,?,?)";
  if (players.size() >= InsertRows && !prepare(history, many, sql.c_str())) return false;
  for (size_t i = 0; i < players.size();) {
    Query& statement = players.size() - i >= InsertRows ? many : insert;
    const size_t rows = &statement == &many ? InsertRows : 1;
    for (size_t row = 0; row < rows; ++row, ++i) {
      const Standing& p = players[i];
      const int at = static_cast<int>(row) * 7;
      bindText(statement, at + 1, night);
      sqlite3_bind_int64(statement.statement, at + 2, p.record);
      bindBlob(statement, at + 3, p.name);
      bindText(statement, at + 4, firsts[i]);
      bindBlob(statement, at + 5, p.gameIp);
      sqlite3_bind_int64(statement.statement, at + 6, p.cash);
      sqlite3_bind_int64(statement.statement, at + 7, p.score);
    }
    const int code = sqlite3_step(statement.statement);
    sqlite3_reset(statement.statement);
    if (failed(history, code)) return false;
  }
  bindText(counts, 1, night);
  const int64_t values[] = {totals.humans,      totals.nonHumans, totals.networks, totals.isps,
                            totals.governments, totals.banks,     totals.hackers};
  for (int i = 0; i < 7; ++i) sqlite3_bind_int64(counts.statement, i + 2, values[i]);
  return stepDone(history, counts);
}

}  // namespace

bool HistoryBuiltIn() { return true; }

History* OpenHistory(const std::string& path, HistoryUse use, std::string& error) {
  error.clear();
  if (!checkName(path, use == HistoryWriting, error) || !checkName(path + "-journal", true, error)) return nullptr;
  History* history = new History;
  history->path = path;
  // Readers open for writing where they may, only so that SQLite can roll
  // back a night that a killed writer left half done; they write nothing.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX |
                    (use == HistoryWriting ? SQLITE_OPEN_CREATE : 0);
  const int code = sqlite3_open_v2(path.c_str(), &history->db, flags, nullptr);
  if (!history->db || failed(*history, code) || !configure(*history, use)) {
    error = history->db ? history->error : "cannot open: out of memory";
    // SQLite's own retry leaves its last reason; a history that could not be
    // made is told by the directory it was to be made in.
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    OsFileInfo info;
    const int cannotCreate = (code & 0xFF) == SQLITE_CANTOPEN && OsLookAt(path.c_str(), false, &info) == OsNoEntry
                                 ? OsMayCreateIn(dir.c_str())
                                 : 0;
    if (cannotCreate) error = "cannot create: " + SystemReason(cannotCreate);
    CloseHistory(history);
    return nullptr;
  }
  return history;
}

void CloseHistory(History* history) {
  if (!history) return;
  sqlite3_close_v2(history->db);
  delete history;
}

bool RecordNight(History& history, const std::string& night, const std::vector<Standing>& players,
                 const KindTotals& totals, std::string& error) {
  history.error.clear();
  // IMMEDIATE: the writer's lock first, so two recordings queue up instead
  // of one failing halfway.
  bool written = false;
  try {
    written = run(history, "BEGIN IMMEDIATE") && writeNight(history, night, players, totals) && run(history, "COMMIT");
  } catch (const std::bad_alloc&) {
    // Out of memory part-way: the night is taken out again, and with it the journal.
    sqlite3_exec(history.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (!written) {
    sqlite3_exec(history.db, "ROLLBACK", nullptr, nullptr, nullptr);
    error = history.error;
    return false;
  }
  history.empty = false;
  return true;
}

bool ReadNightTotals(History& history, std::vector<NightTotals>& nights, std::string& error) {
  history.error.clear();
  nights.clear();
  Query query;
  if (prepare(history, query,
              "SELECT night, humans, nonHumans, networks, isps, governments, banks, hackers FROM nights "
              "ORDER BY night")) {
    int code;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      NightTotals n;
      int64_t* fields[] = {&n.totals.humans,      &n.totals.nonHumans, &n.totals.networks, &n.totals.isps,
                           &n.totals.governments, &n.totals.banks,     &n.totals.hackers};
      bool good = columnText(history, query, 0, n.night, true);
      for (int i = 0; good && i < 7; ++i) good = columnNumber(history, query, i + 1, 0, INT64_MAX / 8, *fields[i]);
      if (!good) break;
      nights.push_back(n);
    }
    failed(history, code);
  }
  error = history.error;
  return error.empty();
}

bool VisitNights(History& history, const std::string& since, const std::string& until, const NightVisit& visit,
                 std::string& error) {
  history.error.clear();
  const std::string to = until.empty() ? "9999-12-31" : until;
  std::vector<std::string> nights;
  {
    Query query;
    if (prepare(history, query, "SELECT night FROM nights WHERE night >= ?1 AND night <= ?2 ORDER BY night")) {
      bindText(query, 1, since);
      bindText(query, 2, to);
      int code;
      std::string night;
      while ((code = sqlite3_step(query.statement)) == SQLITE_ROW && columnText(history, query, 0, night, true))
        nights.push_back(night);
      failed(history, code);
    }
  }
  Query query;
  if (history.error.empty() && prepare(history, query,
                                       "SELECT first, last, record, name, gameIp, cash, score FROM runs "
                                       "WHERE last >= ?1 AND first <= ?2 ORDER BY first")) {
    bindText(query, 1, since);
    bindText(query, 2, to);
    // The runs that cover the night being shown, by record and name.
    struct Run {
      std::string last;
      Standing standing;
    };
    std::map<std::pair<int64_t, std::string>, Run> open;
    std::string first;
    Run next;
    int code = sqlite3_step(query.statement);
    const auto readRow = [&] {
      Standing& s = next.standing;
      return columnText(history, query, 0, first, true) && columnText(history, query, 1, next.last, true) &&
             columnNumber(history, query, 2, 1, INT64_MAX, s.record) && columnText(history, query, 3, s.name, false) &&
             columnText(history, query, 4, s.gameIp, false) && columnScore(history, query, 5, s.cash) &&
             columnScore(history, query, 6, s.score);
    };
    bool good = code != SQLITE_ROW || readRow();
    std::vector<Standing> players;
    for (const std::string& night : nights) {
      while (good && code == SQLITE_ROW && first <= night) {
        if (first > next.last) good = false;
        const auto key = std::make_pair(next.standing.record, next.standing.name);
        const auto placed = open.emplace(key, next);
        // A player's earlier run must have ended before the next begins.
        if (good && !placed.second) {
          if (placed.first->second.last >= first) good = false;
          placed.first->second = next;
        }
        code = sqlite3_step(query.statement);
        if (good && code == SQLITE_ROW) good = readRow();
      }
      if (!good || failed(history, code)) break;
      players.clear();
      for (auto it = open.begin(); it != open.end();) {
        if (it->second.last < night) {
          it = open.erase(it);
          continue;
        }
        if (!players.empty() && players.back().record == it->first.first) good = false;  // one player a record
        players.push_back(it->second.standing);
        ++it;
      }
      if (!good) break;
      visit(night, players);
    }
    if (!good && history.error.empty()) history.error = "damaged (runs of nights no history holds)";
  }
  error = history.error;
  return error.empty();
}

bool VisitLastNightsBefore(History& history, const std::string& before,
                           const std::function<void(int64_t, const std::string&, const std::string&)>& found,
                           std::string& error) {
  history.error.clear();
  std::string prev, next;
  Query query;
  if (nightsAround(history, before, prev, next) && !prev.empty() &&
      prepare(history, query,
              "SELECT record, name, max(CASE WHEN last < ?1 THEN last ELSE ?2 END) FROM runs "
              "WHERE first < ?1 GROUP BY record, name")) {
    bindText(query, 1, before);
    bindText(query, 2, prev);
    int code;
    int64_t record = 0;
    std::string name, night;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!columnNumber(history, query, 0, 1, INT64_MAX, record) || !columnText(history, query, 1, name, false) ||
          !columnText(history, query, 2, night, true))
        break;
      found(record, name, night);
    }
    failed(history, code);
  }
  error = history.error;
  return error.empty();
}

bool ReadHallOfFame(History& history, int count, std::vector<BestScore>& best, std::string& error) {
  history.error.clear();
  best.clear();
  // One pass over every run: each player's best, first reached when it
  // first stood there.
  std::map<std::pair<int64_t, std::string>, BestScore> bests;
  Query query;
  if (prepare(history, query, "SELECT record, name, score, first FROM runs")) {
    int code;
    BestScore b;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!columnNumber(history, query, 0, 1, INT64_MAX, b.record) || !columnText(history, query, 1, b.name, false) ||
          !columnScore(history, query, 2, b.score) || !columnText(history, query, 3, b.night, true))
        break;
      const auto placed = bests.emplace(std::make_pair(b.record, b.name), b);
      BestScore& kept = placed.first->second;
      if (b.score > kept.score || (b.score == kept.score && b.night < kept.night)) kept = b;
    }
    failed(history, code);
  }
  for (const auto& player : bests) best.push_back(player.second);
  const size_t kept = std::min(best.size(), static_cast<size_t>(count));
  std::partial_sort(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(kept), best.end(),
                    [](const BestScore& a, const BestScore& b) {
                      if (a.score != b.score) return a.score > b.score;
                      if (a.night != b.night) return a.night < b.night;
                      return a.record < b.record;
                    });
  best.resize(kept);
  error = history.error;
  return error.empty();
}

bool CheckHistoryFile(History& history, std::vector<std::string>& problems, std::string& error) {
  history.error.clear();
  problems.clear();
  {
    Query query;
    if (prepare(history, query, "PRAGMA integrity_check(100)")) {
      int code;
      while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
        const unsigned char* line = sqlite3_column_text(query.statement, 0);
        std::string text = line ? reinterpret_cast<const char*>(line) : "";
        for (char& c : text)
          if (c == '\n') c = ' ';
        if (text != "ok") problems.push_back("damaged (SQLite's integrity check: " + text + ")");
      }
      failed(history, code);
    }
  }
  if (!history.error.empty() || !problems.empty()) {
    error = history.error;
    return error.empty();
  }
  int64_t strays = 0;
  if (readInteger(history,
                  "SELECT count(*) FROM runs WHERE first > last OR first NOT IN (SELECT night FROM nights) "
                  "OR last NOT IN (SELECT night FROM nights)",
                  strays) &&
      strays)
    problems.push_back(std::to_string(strays) + " runs of standings begin or end on a night that is not recorded");
  std::vector<NightTotals> nights;
  std::string failure;
  if (ReadNightTotals(history, nights, failure)) {
    size_t at = 0;
    VisitNights(
        history, "", "",
        [&](const std::string& night, const std::vector<Standing>& players) {
          while (at < nights.size() && nights[at].night < night) ++at;
          if (at < nights.size() && nights[at].totals.humans != static_cast<int64_t>(players.size()))
            problems.push_back(night + ": " + std::to_string(players.size()) + " standings for " +
                               std::to_string(nights[at].totals.humans) + " human players");
        },
        failure);
  }
  if (!failure.empty()) problems.push_back(failure);
  error.clear();
  return true;
}
