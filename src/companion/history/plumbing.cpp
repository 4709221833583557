#include "companion/history/plumbing.h"

#include <cstring>
#include <new>

#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/cli/run_limits.h"
#include "companion/history/files.h"

namespace {

// The system's error behind a failure. Where the connection lost it on the
// way (a write past the file-size limit, rolled back at once), the file
// itself still holds its last one.
int systemErrorOf(History& history) {
  int error = sqlite3_system_errno(history.db);
  if (!error) sqlite3_file_control(history.db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
  return error;
}

// Memory that runs out inside SQLite ends the command as it does anywhere.
void endIfOutOfMemory(int code) {
  if ((code & 0xFF) == SQLITE_NOMEM) OutOfMemory();
}

}  // namespace

std::string ReasonOf(History& history, int code) {
  // A file that our file system would not give SQLite says what it was.
  const std::string refused = TakeHistoryFileRefusal();
  if (!refused.empty()) return refused;
  const int system = systemErrorOf(history);
  switch (code & 0xFF) {
    case SQLITE_NOTADB: return "not a " + std::string(history.form->what) + " (not an SQLite database)";
    case SQLITE_CORRUPT:
      history.fault = HistoryDamaged;
      return "damaged (" + std::string(sqlite3_errmsg(history.db)) + ")";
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

// Each step keeps the first failure; later steps do nothing once one failed.
bool Failed(History& history, int code) {
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return false;
  endIfOutOfMemory(code);
  if (history.error.empty()) history.error = ReasonOf(history, code);
  return true;
}

bool Prepare(History& history, Query& query, const char* sql) {
  return !Failed(history, sqlite3_prepare_v2(history.db, sql, -1, &query.statement, nullptr));
}

Query::~Query() {
  if (!keptBy) {
    sqlite3_finalize(statement);
    return;
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  sqlite3_stmt*& slot = keptBy->kept[keptAs];
  if (slot)
    sqlite3_finalize(statement);  // another of the same text came back first
  else
    slot = statement;
}

bool PrepareKept(History& history, Query& query, const char* sql) {
  const auto found = history.kept.find(sql);
  if (found != history.kept.end() && found->second) {
    query.statement = found->second;
    found->second = nullptr;
  } else if (!Prepare(history, query, sql)) {
    return false;
  }
  query.keptBy = &history;
  query.keptAs = sql;
  return true;
}

void DropKept(History& history) {
  for (auto& kept : history.kept) sqlite3_finalize(kept.second);
  history.kept.clear();
}

bool Run(History& history, const char* sql) {
  return !Failed(history, sqlite3_exec(history.db, sql, nullptr, nullptr, nullptr));
}

// Bound values are not copied: every one outlives the step it is bound for.
void BindText(Query& query, int at, const std::string& text) {
  sqlite3_bind_text(query.statement, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindBlob(Query& query, int at, const std::string& bytes) {
  // An empty name is a zero-length blob, never NULL.
  sqlite3_bind_blob(query.statement, at, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

// Steps a statement that returns no rows, then makes it ready again.
bool StepDone(History& history, Query& query) {
  const int code = sqlite3_step(query.statement);
  sqlite3_reset(query.statement);
  sqlite3_clear_bindings(query.statement);
  if (code == SQLITE_DONE) return true;
  Failed(history, code);
  return false;
}

// Values read back are checked for what a history could hold: a crafted
// file gets no further than its first odd row.
namespace {

bool oddValue(History& history) {
  if (history.error.empty()) {
    history.error = "damaged (a value no history holds)";
    history.fault = HistoryDamaged;
  }
  return false;
}

}  // namespace

bool ColumnText(History& history, Query& query, int at, std::string& out, bool night) {
  if (!night) {
    std::string_view bytes;
    if (!ColumnBytes(history, query, at, bytes)) return false;
    out.assign(bytes.data(), bytes.size());
    return true;
  }
  sqlite3_stmt* s = query.statement;
  if (sqlite3_column_type(s, at) != SQLITE_TEXT) return oddValue(history);
  const unsigned char* text = sqlite3_column_text(s, at);
  const int size = sqlite3_column_bytes(s, at);
  out.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(size));
  return IsNightDate(out) || oddValue(history);
}

bool ColumnBytes(History& history, Query& query, int at, std::string_view& out) {
  sqlite3_stmt* s = query.statement;
  if (sqlite3_column_type(s, at) != SQLITE_BLOB) return oddValue(history);
  const void* bytes = sqlite3_column_blob(s, at);
  const int size = sqlite3_column_bytes(s, at);
  if (size > MostTextBytes) return oddValue(history);
  out = std::string_view(static_cast<const char*>(bytes ? bytes : ""), static_cast<size_t>(size));
  return true;
}

bool ColumnNumber(History& history, Query& query, int at, int64_t min, int64_t max, int64_t& out) {
  out = sqlite3_column_int64(query.statement, at);
  return (sqlite3_column_type(query.statement, at) == SQLITE_INTEGER && out >= min && out <= max) || oddValue(history);
}

bool ColumnScore(History& history, Query& query, int at, int32_t& out) {
  int64_t value = 0;
  if (!ColumnNumber(history, query, at, INT32_MIN, INT32_MAX, value)) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool ColumnLast(History& history, Query& query, int at, std::string& out) {
  sqlite3_stmt* s = query.statement;
  if (history.version >= 4 && sqlite3_column_type(s, at) == SQLITE_TEXT && sqlite3_column_bytes(s, at) == 4 &&
      std::memcmp(sqlite3_column_text(s, at), OpenRun, 4) == 0) {
    if (!LatestNight(history, out)) return false;
    if (!out.empty()) return true;
    DamagedBy(history, "runs of nights no history holds");  // open, with no night to reach
    return false;
  }
  return ColumnText(history, query, at, out, true);
}

bool LatestNight(History& history, std::string& out) {
  if (history.latestKnown) {
    out = history.latest;
    return true;
  }
  Query query;
  if (!PrepareKept(history, query, "SELECT max(night) FROM nights")) return false;
  const int code = sqlite3_step(query.statement);
  if (Failed(history, code)) return false;
  out.clear();
  if (sqlite3_column_type(query.statement, 0) != SQLITE_NULL && !ColumnText(history, query, 0, out, true)) return false;
  // Outside a transaction another writer may record the next night at once.
  history.latest = out;
  history.latestKnown = !sqlite3_get_autocommit(history.db);
  return true;
}

namespace {

// A chain's night: "" ends it, anything else is a night.
bool columnBefore(History& history, Query& query, int at, std::string& out) {
  if (sqlite3_column_type(query.statement, at) == SQLITE_TEXT && sqlite3_column_bytes(query.statement, at) == 0) {
    out.clear();
    return true;
  }
  return ColumnText(history, query, at, out, true);
}

}  // namespace

bool WalkPlayerRuns(History& history, int64_t record, const std::string& name, bool& listed,
                    const std::function<bool(const ChainRun&)>& step) {
  listed = false;
  Query player;
  if (!PrepareKept(history, player, "SELECT last FROM players WHERE record = ?1 AND name = ?2")) return false;
  sqlite3_bind_int64(player.statement, 1, record);
  BindBlob(player, 2, name);
  int code = sqlite3_step(player.statement);
  if (code != SQLITE_ROW) return !Failed(history, code);
  ChainRun run;
  run.standing.record = record;
  run.standing.name = name;
  if (!ColumnLast(history, player, 0, run.ends)) return false;
  const auto* key = sqlite3_column_text(player.statement, 0);
  run.last.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(sqlite3_column_bytes(player.statement, 0)));
  listed = true;
  Query query;
  if (!PrepareKept(history, query,
                   "SELECT first, gameIp, cash, score, before FROM runs WHERE last = ?1 AND record = ?2 AND name = ?3"))
    return false;
  for (;;) {
    BindText(query, 1, run.last);
    sqlite3_bind_int64(query.statement, 2, record);
    BindBlob(query, 3, name);
    code = sqlite3_step(query.statement);
    if (code != SQLITE_ROW) {
      if (!Failed(history, code)) DamagedBy(history, "runs of nights no history holds");  // a link to no run
      return false;
    }
    // Each run within itself, and the one before it ends before it begins:
    // every step goes back in time, so a chain ends.
    if (!ColumnText(history, query, 0, run.first, true) || !ColumnText(history, query, 1, run.standing.gameIp, false) ||
        !ColumnScore(history, query, 2, run.standing.cash) || !ColumnScore(history, query, 3, run.standing.score) ||
        !columnBefore(history, query, 4, run.before))
      return false;
    sqlite3_reset(query.statement);
    if (run.first > run.ends || (!run.before.empty() && run.before >= run.first)) {
      DamagedBy(history, "runs of nights no history holds");
      return false;
    }
    if (!step(run) || run.before.empty()) return true;
    run.last = run.ends = run.before;
  }
}

bool ReadInteger(History& history, const char* sql, int64_t& out) {
  Query query;
  if (!Prepare(history, query, sql)) return false;
  const int code = sqlite3_step(query.statement);
  if (Failed(history, code)) return false;
  out = code == SQLITE_ROW ? sqlite3_column_int64(query.statement, 0) : 0;
  return true;
}

bool readNight(History& history, const char* sql, const std::string& night, std::string& out) {
  Query query;
  if (!Prepare(history, query, sql)) return false;
  BindText(query, 1, night);
  const int code = sqlite3_step(query.statement);
  if (Failed(history, code)) return false;
  out.clear();
  if (sqlite3_column_type(query.statement, 0) == SQLITE_NULL) return true;
  return ColumnText(history, query, 0, out, true);
}

bool NightsAround(History& history, const std::string& night, std::string& prev, std::string& next) {
  return readNight(history, "SELECT max(night) FROM nights WHERE night < ?1", night, prev) &&
         readNight(history, "SELECT min(night) FROM nights WHERE night > ?1", night, next);
}

void DamagedBy(History& history, const char* what) {
  if (!history.error.empty()) return;
  history.error = std::string("damaged (") + what + ")";
  history.fault = HistoryDamaged;
}

bool WriteWhole(History& history, const std::function<bool()>& steps, std::string& error) {
  // Called as a part of another call's transaction: that call commits it
  // or rolls it back.
  if (!sqlite3_get_autocommit(history.db)) {
    history.latestKnown = false;
    const bool done = steps();
    history.latestKnown = false;
    if (!done) error = history.error;
    return done;
  }
  bool written = false;
  history.latestKnown = false;
  try {
    written = Run(history, "BEGIN IMMEDIATE") && steps() && Run(history, "COMMIT");
  } catch (const std::bad_alloc&) {
    // What was written is taken out again, and with it the journal.
    sqlite3_exec(history.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  history.latestKnown = false;
  if (written) {
    history.empty = false;
    return true;
  }
  sqlite3_exec(history.db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (history.fault == HistoryDamaged) TellDamage(history);
  error = history.error;
  return false;
}
