// A history's schema and opening: a file is taken only when it holds
// exactly our tables, of a version we read, undamaged, and SQLite is set
// up so that nothing in the file can make it run code or open other files.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/os_file_info.h"
#include "common/path_parts.h"
#include "companion/cli/output.h"
#include "companion/history/files.h"
#include "companion/history/plumbing.h"

// Whether the file holds exactly our tables (or, still empty, nothing).
namespace {

bool checkSchema(History& history, int64_t applicationId, int64_t version) {
  const StoredForm& form = *history.form;
  const std::string what = form.what;
  Query query;
  if (!Prepare(history, query, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name")) return false;
  // The entries of the file's own version, in order of name.
  std::vector<const SchemaEntry*> expected;
  for (size_t i = 0; i < form.entries; ++i)
    if (Holds(form.schema[i], version)) expected.push_back(&form.schema[i]);
  size_t found = 0;
  bool ours = true;
  int code;
  while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
    const auto text = [&](int at) {
      const unsigned char* t = sqlite3_column_text(query.statement, at);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    ours = ours && found < expected.size() && text(0) == expected[found]->type && text(1) == expected[found]->name &&
           text(2) == expected[found]->table && text(3) == expected[found]->sql;
    ++found;
  }
  if (Failed(history, code)) return false;
  if (found == 0 && applicationId == 0 && version == 0) {
    history.empty = true;
    return true;
  }
  if (applicationId != form.applicationId) {
    history.error = "not a " + what + " (an SQLite database of something else)";
    return false;
  }
  if (version > form.version) {
    history.error = "written by a newer cinderlattice (" + what + " version " + std::to_string(version) +
                    "; this one reads up to " + std::to_string(form.version) + ")";
    return false;
  }
  if (version < 1 || !ours || found != expected.size()) {
    history.error = "not a " + what + " (its tables are not a " + what + "'s)";
    return false;
  }
  history.version = version;
  return true;
}

}  // namespace

namespace {

// The ranks of the nights recorded before a history kept them, each night
// ranked once, in order, so that each keeps rows only where they change.
bool rankEveryNight(History& history) {
  std::string error;
  bool written = true;
  std::vector<int32_t> scores;
  VisitNights(
      history, "", "",
      [&](const std::string& night, const std::vector<Standing>& players) {
        if (!written) return;
        scores.clear();
        for (const Standing& p : players) scores.push_back(p.score);
        std::sort(scores.begin(), scores.end(), std::greater<int32_t>());
        written = PlaceRanks(history, night, scores);
      },
      error);
  return written && error.empty();
}

// Version 5's chains, made with version 4's index by player before it goes:
// each run's night before, and every player's latest run.
bool chainRuns(History& history) {
  return Run(history, "ALTER TABLE runs ADD COLUMN before TEXT NOT NULL DEFAULT ''") &&
         Run(history,
             "UPDATE runs SET before = coalesce((SELECT p.last FROM runs AS p WHERE p.record = runs.record AND "
             "p.name = runs.name AND p.first < runs.first ORDER BY p.first DESC LIMIT 1), '')") &&
         Run(history, "INSERT INTO players SELECT record, name, max(last) FROM runs GROUP BY record, name");
}

// Whether `version` of a form holds an entry of that name, in any of its
// forms.
bool holdsName(const StoredForm& form, const SchemaEntry& entry, int64_t version) {
  for (size_t i = 0; i < form.entries; ++i)
    if (std::string(form.schema[i].name) == entry.name && Holds(form.schema[i], version)) return true;
  return false;
}

}  // namespace

// An older stored form becomes the current one inside the writer's
// transaction, one version at a time, before anything else is written;
// readers read each form as it is, and a newer one is refused above. A
// version's step is made of the schema entries it brings, what `fill` makes
// them hold of what the file holds already, and the entries it drops; its
// new indexes last, once the tables are filled and the pages of what it
// drops are free for them to take, so that the file keeps no free pages
// (which would have the next writes check it whole).
bool UpgradeStored(History& history, const std::function<bool(int64_t next)>& fill) {
  const StoredForm& form = *history.form;
  while (history.version < form.version) {
    const int64_t next = history.version + 1;
    const auto make = [&](const char* type) {
      for (size_t i = 0; i < form.entries; ++i) {
        const SchemaEntry& entry = form.schema[i];
        if (entry.since == next && std::string(entry.type) == type && !holdsName(form, entry, history.version) &&
            !Run(history, entry.sql))
          return false;
      }
      return true;
    };
    if (!make("table")) return false;
    if (fill && !fill(next)) return false;
    for (size_t i = 0; i < form.entries; ++i) {
      const SchemaEntry& entry = form.schema[i];
      if (entry.until == history.version && !holdsName(form, entry, next) &&
          !Run(history, ("DROP " + std::string(entry.type) + " " + entry.name).c_str()))
        return false;
    }
    if (!make("index")) return false;
    if (!Run(history, ("PRAGMA user_version=" + std::to_string(next)).c_str())) return false;
    history.version = next;
  }
  return true;
}

// The night history: version 1 is the first form; version 2 adds two
// indexes, version 3 each night's ranks, version 4 open runs (the same
// tables), version 5 the chains of runs and the players, in place of the
// index by player.
bool Upgrade(History& history) {
  return UpgradeStored(history, [&](int64_t next) {
    return (next != 3 || rankEveryNight(history)) && (next != 4 || OpenLatestRuns(history)) &&
           (next != 5 || chainRuns(history));
  });
}

namespace {

// SQLite takes a free page for a write without knowing whether a damaged
// free list names a page still in use, which only the whole check finds:
// it runs where there are free pages, which a night leaves only where it
// was recorded again or forgotten (a night after the latest reuses what it
// frees).
bool checkFreePages(History& history) {
  int64_t free = 0;
  if (!ReadInteger(history, "PRAGMA freelist_count", free)) return false;
  if (free != 0) TellDamage(history);
  return history.error.empty();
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
  // Temporary tables and indexes stay in memory: no file is made elsewhere.
  if (!Run(history, "PRAGMA mmap_size=0; PRAGMA cell_size_check=ON; PRAGMA foreign_keys=OFF; PRAGMA temp_store=MEMORY"))
    return false;
  // A reader's snapshot: its first read takes the shared lock, and every
  // later one sees what that one saw.
  if (use == HistoryReading && !Run(history, "BEGIN")) return false;
  int64_t applicationId = 0, version = 0;
  if (!ReadInteger(history, "PRAGMA application_id", applicationId)) return false;
  if (!ReadInteger(history, "PRAGMA user_version", version)) return false;
  if (!checkSchema(history, applicationId, version)) return false;
  if (history.empty && use != HistoryWriting) {
    history.error = "not a " + std::string(history.form->what) + " (an empty database)";
    return false;
  }
  // A reader comes back to the same pages for every player it shows: a
  // cache of 32 MiB, not SQLite's 2, reads a year's history about once.
  if (use == HistoryReading) return Run(history, "PRAGMA query_only=ON; PRAGMA cache_size=-32768");
  // Larger pages make a large night's b-tree shallower and its writes fewer.
  if (history.empty && !Run(history, "PRAGMA page_size=16384")) return false;
  // A night's record changes a few hundred pages and reads as many again: a
  // cache of 8 MiB, not SQLite's 2, keeps them until the commit instead of
  // spilling changed pages into the file part-way, a sync of the journal
  // and the file's writes more, and reading again what it let go. Set after
  // the page size: set before it, it would count pages of the default
  // size, four times as many.
  if (history.form == &NightHistoryForm && !Run(history, "PRAGMA cache_size=-8192")) return false;
  if (history.empty) return true;
  // A damaged file is refused before anything is written to it, at a cost
  // that does not grow with the file: SQLite checks each page the write
  // reads, and each of its cells, as it reads it; the whole check is
  // `check`'s, and a write's only where it would take free pages.
  return checkFreePages(history);
}

}  // namespace

void TellDamage(History& history) {
  Query check;
  if (!Prepare(history, check, "PRAGMA quick_check(1)")) return;
  const int code = sqlite3_step(check.statement);
  if (Failed(history, code)) return;
  const unsigned char* verdict = code == SQLITE_ROW ? sqlite3_column_text(check.statement, 0) : nullptr;
  if (!verdict || std::string(reinterpret_cast<const char*>(verdict)) == "ok") return;
  std::string said = reinterpret_cast<const char*>(verdict);
  for (char& c : said)
    if (c == '\n') c = ' ';  // one line
  history.error = "damaged (SQLite's check: " + said + ")";
  history.fault = HistoryDamaged;
}

namespace {

// A history that could not be made is told by the directory it was to be
// made in: SQLite's own retries leave only their last reason.
std::string whyNotMade(const std::string& path, const std::string& error) {
  OsFileInfo info;
  const int cannotCreate =
      OsLookAt(path.c_str(), false, &info) == OsNoEntry ? OsMayCreateIn(DirectoryOf(path).c_str()) : 0;
  return cannotCreate ? "cannot create: " + SystemReason(cannotCreate) : error;
}

}  // namespace

const StoredForm NightHistoryForm = {"history", HistoryApplicationId, HistoryVersion, Schema,
                                     sizeof Schema / sizeof Schema[0]};

bool CreateTables(History& history) {
  const StoredForm& form = *history.form;
  for (size_t i = 0; i < form.entries; ++i)
    if (Holds(form.schema[i], form.version) && !Run(history, form.schema[i].sql)) return false;
  history.version = form.version;  // read only once the file is no longer empty
  return Run(history, ("PRAGMA application_id=" + std::to_string(form.applicationId) +
                       "; PRAGMA user_version=" + std::to_string(form.version))
                          .c_str());
}

HistoryHandle OpenHistory(const std::string& path, HistoryUse use, std::string& error, HistoryFault* fault) {
  return OpenStore(path, NightHistoryForm, use, error, fault);
}

HistoryHandle OpenStore(const std::string& path, const StoredForm& form, HistoryUse use, std::string& error,
                        HistoryFault* fault) {
  error.clear();
  if (fault) *fault = HistoryUnreadable;
  if (!CheckHistoryName(path, use == HistoryWriting, error) || !CheckHistoryName(path + "-journal", true, error))
    return nullptr;
  if (!ConfineHistoryFiles(path, error)) {
    error = whyNotMade(path, error);
    return nullptr;
  }
  HistoryHandle history(new History);
  history->path = path;
  history->form = &form;
  // Readers open for writing where they may, only so that SQLite can roll
  // back a night that a killed writer left half done; they write nothing.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX |
                    (use == HistoryWriting ? SQLITE_OPEN_CREATE : 0);
  const int code = sqlite3_open_v2(path.c_str(), &history->db, flags, HistoryFileSystem());
  if (!history->db || Failed(*history, code) || !configure(*history, use)) {
    error = history->db ? history->error : "cannot open: out of memory";
    if ((code & 0xFF) == SQLITE_CANTOPEN) error = whyNotMade(path, error);
    if (fault) *fault = history->fault;
    return nullptr;
  }
  return history;
}

void EndReading(History& history) {
  if (sqlite3_get_autocommit(history.db)) return;
  sqlite3_exec(history.db, "COMMIT", nullptr, nullptr, nullptr);
}

void CloseHistory(History* history) {
  if (!history) return;
  DropKept(*history);
  sqlite3_close_v2(history->db);
  ReleaseHistoryFiles();
  delete history;
}
