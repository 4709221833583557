// The reader: nights, whole, from the runs of standings that cover them.
#include <algorithm>
#include <map>

#include "companion/history/plumbing.h"

bool ReadNightTotals(History& history, std::vector<NightTotals>& nights, std::string& error) {
  StartCall(history);
  nights.clear();
  Query query;
  if (Prepare(history, query,
              "SELECT night, humans, nonHumans, networks, isps, governments, banks, hackers FROM nights "
              "ORDER BY night")) {
    int code;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      NightTotals n;
      int64_t* fields[] = {&n.totals.humans,      &n.totals.nonHumans, &n.totals.networks, &n.totals.isps,
                           &n.totals.governments, &n.totals.banks,     &n.totals.hackers};
      bool good = ColumnText(history, query, 0, n.night, true);
      for (int i = 0; good && i < 7; ++i) good = ColumnNumber(history, query, i + 1, 0, INT64_MAX / 8, *fields[i]);
      if (!good) break;
      // A key's b-tree that a crafted file put out of order: each night
      // once, in order, or the file is damaged.
      if (!nights.empty() && !(nights.back().night < n.night)) {
        DamagedBy(history, "nights out of order");
        break;
      }
      nights.push_back(n);
    }
    Failed(history, code);
  }
  error = history.error;
  return error.empty();
}

namespace {

// The most nights whose runs VisitNights holds at once to put them in order.
constexpr size_t HeldNightsAtMost = 62;

// The index of first nights is walked only where it covers this many times
// fewer nights than the key would: each run found through it is looked up.
constexpr int64_t ByFirstAtMost = 8;

// The runs that reach into the nights from `since` to `to`, with ?1 and ?2
// bound to them: found by their last night (the key), read in the table's
// own order; or, for early nights and where the file has it, through the
// index of their first nights. `inOrder`: sorted by their first nights,
// after they are found, not found through that index: walking it whole to
// read a month would read every run.
bool prepareRunsWithin(History& history, Query& query, const std::string& since, const std::string& to, bool inOrder) {
  int64_t upToUntil = 0, fromSince = 0;
  if (history.version >= 2) {
    Query counts;
    if (!Prepare(history, counts,
                 "SELECT (SELECT count(*) FROM nights WHERE night <= ?2), (SELECT count(*) FROM nights "
                 "WHERE night >= ?1)"))
      return false;
    BindText(counts, 1, since);
    BindText(counts, 2, to);
    if (Failed(history, sqlite3_step(counts.statement))) return false;
    upToUntil = sqlite3_column_int64(counts.statement, 0);
    fromSince = sqlite3_column_int64(counts.statement, 1);
  }
  const bool byFirst = upToUntil * ByFirstAtMost < fromSince;
  const std::string sql = std::string("SELECT first, last, record, name, gameIp, cash, score FROM runs WHERE ") +
                          (byFirst ? "+last >= ?1 AND first <= ?2" : "last >= ?1 AND +first <= ?2") +
                          (!inOrder  ? ""
                           : byFirst ? " ORDER BY first"
                                     : " ORDER BY +first");
  if (!Prepare(history, query, sql.c_str())) return false;
  BindText(query, 1, since);
  BindText(query, 2, to);
  return true;
}

// A row of those runs: its nights, and the player's standing on them.
bool windowRun(History& history, Query& query, std::string& first, std::string& last, Standing& s) {
  return ColumnText(history, query, 0, first, true) && ColumnLast(history, query, 1, last) &&
         ColumnNumber(history, query, 2, 1, INT64_MAX, s.record) && ColumnText(history, query, 3, s.name, false) &&
         ColumnText(history, query, 4, s.gameIp, false) && ColumnScore(history, query, 5, s.cash) &&
         ColumnScore(history, query, 6, s.score);
}

}  // namespace

bool VisitRunsWithin(History& history, const std::string& since, const std::string& until, const RunVisit& visit,
                     std::string& error) {
  StartCall(history);
  const std::string to = until.empty() ? "9999-12-31" : until;
  Query query;
  if (prepareRunsWithin(history, query, since, to, false)) {
    std::string first, last;
    Standing s;
    int code;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!windowRun(history, query, first, last, s)) break;
      if (first > last) {
        DamagedBy(history, "runs of nights no history holds");
        break;
      }
      // An open run reaches `since` only where the latest night does.
      if (last < since) continue;
      visit(first, last, s);
    }
    Failed(history, code);
  }
  error = history.error;
  return error.empty();
}

bool VisitNights(History& history, const std::string& since, const std::string& until, const NightVisit& visit,
                 std::string& error) {
  StartCall(history);
  const std::string to = until.empty() ? "9999-12-31" : until;
  std::vector<std::string> nights;
  {
    Query query;
    if (Prepare(history, query, "SELECT night FROM nights WHERE night >= ?1 AND night <= ?2 ORDER BY night")) {
      BindText(query, 1, since);
      BindText(query, 2, to);
      int code;
      std::string night;
      while ((code = sqlite3_step(query.statement)) == SQLITE_ROW && ColumnText(history, query, 0, night, true)) {
        if (!nights.empty() && !(nights.back() < night)) {
          DamagedBy(history, "nights out of order");
          break;
        }
        nights.push_back(night);
      }
      Failed(history, code);
    }
  }
  // The runs that begin on each of a few nights, read whole in the table's
  // order and put by their first nights here, where SQLite's sort would
  // copy and compare every row; a longer read, or any doubt about a row,
  // has SQLite sort them as they are read, holding less.
  struct Run {
    std::string first, last;
    Standing standing;
  };
  std::vector<std::vector<Run>> byNight;
  bool held = false;
  if (history.error.empty() && !nights.empty() && nights.size() <= HeldNightsAtMost) {
    Query query;
    if (prepareRunsWithin(history, query, since, to, false)) {
      byNight.resize(nights.size());
      held = true;
      Run run;
      int code;
      while (held && (code = sqlite3_step(query.statement)) == SQLITE_ROW) {
        held = windowRun(history, query, run.first, run.last, run.standing) && run.first <= run.last;
        const auto at = std::lower_bound(nights.begin(), nights.end(), run.first);
        if (held && at != nights.end()) byNight[static_cast<size_t>(at - nights.begin())].push_back(std::move(run));
      }
      held = held && code == SQLITE_DONE;
    }
    if (!held) {
      byNight.clear();
      StartCall(history);
    }
  }
  Query query;
  if (history.error.empty() && (held || prepareRunsWithin(history, query, since, to, true))) {
    if (!held) {
      BindText(query, 1, since);
      BindText(query, 2, to);
    }
    // The players of the night being shown, by record and name, each with
    // the last night of its run: a night is the one before it less the runs
    // that ended and with those that begin, merged in, never built again.
    std::vector<Standing> players, merged;
    std::vector<std::string> lasts, mergedLasts;
    // The runs that begin on the night, in the order read.
    std::vector<Run> starting;
    std::vector<size_t> order;  // of those, by player, then as read
    size_t count = 0;
    const auto keyBefore = [](const Standing& a, const Standing& b) {
      return a.record != b.record ? a.record < b.record : a.name < b.name;
    };
    const auto sameKey = [](const Standing& a, const Standing& b) { return a.record == b.record && a.name == b.name; };
    int code = held ? SQLITE_DONE : sqlite3_step(query.statement);
    const auto readRow = [&] {
      if (count == starting.size()) starting.emplace_back();
      Run& run = starting[count];
      return windowRun(history, query, run.first, run.last, run.standing);
    };
    bool good = code != SQLITE_ROW || readRow();
    // A player's earlier run must have ended before the next begins: the
    // first run of the night against the night before, each later one of
    // the same player against the one before it.
    bool overlapping = false;
    const auto check = [&](const Run& run) {
      if (run.first > run.last) good = false;
      const auto was = std::lower_bound(players.begin(), players.end(), run.standing, keyBefore);
      if (good && was != players.end() && sameKey(*was, run.standing) &&
          lasts[static_cast<size_t>(was - players.begin())] >= run.first)
        good = false;
    };
    for (size_t n = 0; n < nights.size(); ++n) {
      const std::string& night = nights[n];
      if (held) {
        for (Run& run : byNight[n]) {
          if (count == starting.size()) starting.emplace_back();
          std::swap(starting[count++], run);
          if (good) check(starting[count - 1]);
        }
        byNight[n].clear();
        byNight[n].shrink_to_fit();
      }
      while (good && code == SQLITE_ROW && starting[count].first <= night) {
        check(starting[count]);
        ++count;
        code = sqlite3_step(query.statement);
        if (good && code == SQLITE_ROW) good = readRow();
      }
      // Runs are read by their first nights: of one player's runs that
      // begin by tonight, each later one must begin after the one before
      // ends. Where one does not, reading had stopped at it.
      order.resize(count);
      for (size_t i = 0; i < count; ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return keyBefore(starting[a].standing, starting[b].standing) ||
               (sameKey(starting[a].standing, starting[b].standing) && a < b);
      });
      for (size_t i = 1; i < count; ++i) {
        const Run &earlier = starting[order[i - 1]], &later = starting[order[i]];
        if (sameKey(earlier.standing, later.standing) && earlier.last >= later.first) overlapping = true;
      }
      if (overlapping) {
        good = false;
        history.error.clear();
        break;
      }
      if (!good || Failed(history, code)) break;
      merged.clear();
      mergedLasts.clear();
      size_t old = 0, fresh = 0;
      while (good && (old < players.size() || fresh < count)) {
        const bool takeFresh =
            old == players.size() || (fresh < count && !keyBefore(players[old], starting[order[fresh]].standing));
        Standing* standing;
        std::string* last;
        if (takeFresh) {
          // The latest run of the player read so far replaces any before it.
          if (old < players.size() && sameKey(players[old], starting[order[fresh]].standing)) ++old;
          while (fresh + 1 < count && sameKey(starting[order[fresh]].standing, starting[order[fresh + 1]].standing))
            ++fresh;
          standing = &starting[order[fresh]].standing;
          last = &starting[order[fresh]].last;
          ++fresh;
        } else {
          standing = &players[old];
          last = &lasts[old];
          ++old;
        }
        if (*last < night) continue;
        if (!merged.empty() && merged.back().record == standing->record) good = false;  // one player a record
        merged.push_back(std::move(*standing));
        mergedLasts.push_back(std::move(*last));
      }
      if (!good) break;
      players.swap(merged);
      lasts.swap(mergedLasts);
      // The row read past tonight's runs goes first for the next night.
      if (code == SQLITE_ROW) std::swap(starting[0], starting[count]);
      count = 0;
      visit(night, players);
    }
    if (!good && history.error.empty()) {
      history.error = "damaged (runs of nights no history holds)";
      history.fault = HistoryDamaged;
    }
  }
  error = history.error;
  return error.empty();
}

namespace {

// From version 5: each player listed (those of `records`, where given), in
// order, and back along the player's chain to the latest run that began
// before `before`: its last night, or `prev` where it goes on past it.
void lastNightsAlongChains(History& history, const std::string& before, const std::string& prev,
                           const std::function<void(int64_t, const std::string&, const std::string&)>& found,
                           const std::vector<int64_t>* records) {
  Query query;
  if (!Prepare(history, query,
               records ? "SELECT record, name FROM players WHERE record = ?1 ORDER BY name"
                       : "SELECT record, name FROM players ORDER BY record, name"))
    return;
  const size_t rounds = records ? records->size() : 1;
  for (size_t round = 0; round < rounds; ++round) {
    if (records) {
      sqlite3_reset(query.statement);
      sqlite3_bind_int64(query.statement, 1, (*records)[round]);
    }
    int code;
    int64_t record = 0;
    std::string name;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!ColumnNumber(history, query, 0, 1, INT64_MAX, record) || !ColumnText(history, query, 1, name, false)) return;
      std::string night;
      bool listed = false;
      if (!WalkPlayerRuns(history, record, name, listed, [&](const ChainRun& run) {
            if (run.first >= before) return true;
            night = run.ends < before ? run.ends : prev;
            return false;
          }))
        return;
      if (!night.empty()) found(record, name, night);
    }
    if (Failed(history, code)) return;
  }
}

}  // namespace

bool VisitLastNightsBefore(History& history, const std::string& before,
                           const std::function<void(int64_t, const std::string&, const std::string&)>& found,
                           std::string& error, const std::vector<int64_t>* records) {
  StartCall(history);
  std::string prev, next;
  Query query;
  // A few players are looked up one record at a time through the index by
  // player, each value bound; all of them, in one pass over the runs.
  const char* const sql = records ? "SELECT record, name, max(CASE WHEN last < ?1 THEN last ELSE ?2 END) FROM runs "
                                    "WHERE record = ?3 AND first < ?1 GROUP BY name"
                                  : "SELECT record, name, max(CASE WHEN last < ?1 THEN last ELSE ?2 END) FROM runs "
                                    "WHERE first < ?1 GROUP BY record, name";
  if (records && records->empty()) return true;
  if (history.version >= 5) {
    if (NightsAround(history, before, prev, next) && !prev.empty())
      lastNightsAlongChains(history, before, prev, found, records);
    error = history.error;
    return error.empty();
  }
  if (NightsAround(history, before, prev, next) && !prev.empty() && Prepare(history, query, sql)) {
    BindText(query, 1, before);
    BindText(query, 2, prev);
    const size_t rounds = records ? records->size() : 1;
    bool good = true;
    for (size_t round = 0; good && round < rounds; ++round) {
      if (records) {
        sqlite3_reset(query.statement);
        sqlite3_bind_int64(query.statement, 3, (*records)[round]);
      }
      int code;
      int64_t record = 0;
      std::string name, night;
      while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
        good = ColumnNumber(history, query, 0, 1, INT64_MAX, record) && ColumnText(history, query, 1, name, false) &&
               ColumnText(history, query, 2, night, true);
        if (!good) break;
        found(record, name, night);
      }
      if (good && Failed(history, code)) good = false;
    }
  }
  error = history.error;
  return error.empty();
}

bool VisitArrivals(History& history, const std::string& since, const std::string& until,
                   const std::function<void(int64_t, const std::string&)>& found, std::string& error) {
  StartCall(history);
  Query query;
  // A run that starts on a night follows the player's run that ended on
  // the night before, unless the player was not there then.
  if (Prepare(history, query,
              "SELECT r.record, r.name FROM runs r WHERE r.first >= ?1 AND r.first <= ?2 AND NOT EXISTS "
              "(SELECT 1 FROM runs o WHERE o.last = (SELECT max(night) FROM nights WHERE night < r.first) AND "
              "o.record = r.record AND o.name = r.name)")) {
    BindText(query, 1, since);
    BindText(query, 2, until);
    int code;
    int64_t record = 0;
    std::string name;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!ColumnNumber(history, query, 0, 1, INT64_MAX, record) || !ColumnText(history, query, 1, name, false)) break;
      found(record, name);
    }
    Failed(history, code);
  }
  error = history.error;
  return error.empty();
}

bool HoldsRanks(const History& history) { return history.version >= 3; }

namespace {

// One row of a night's ranks appended to `best`: part `expected` of them,
// each part full but the last, every score no higher than the one before
// it. False, `best` as far as it got, where the row is no history's.
bool addRanksPart(Query& query, int at, int64_t expected, std::vector<int32_t>& best) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(query.statement, at));
  const size_t size = static_cast<size_t>(sqlite3_column_bytes(query.statement, at));
  if (sqlite3_column_type(query.statement, at) != SQLITE_BLOB || (size == 0 && expected != 0) || size % 4 != 0 ||
      size > RankPartScores * 4 || best.size() != static_cast<size_t>(expected) * RankPartScores)
    return false;
  const size_t start = best.size(), scores = size / 4;
  best.resize(start + scores);
  int32_t* out = best.data() + start;
  // Two plain loops, which the compiler makes a few instructions a score.
  for (size_t i = 0; i < scores; ++i, bytes += 4)
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                                  static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
  bool ordered = scores == 0 || start == 0 || out[0] <= out[-1];
  for (size_t i = 1; i < scores; ++i) ordered &= out[i] <= out[i - 1];
  return ordered;
}

}  // namespace

bool ReadRanks(History& history, const std::string& night, std::vector<int32_t>& best, std::string& error) {
  StartCall(history);
  best.clear();
  Query query;
  // A night with no ranks of its own has the latest earlier night's.
  if (PrepareKept(history, query,
                  "SELECT part, scores FROM ranks WHERE night = (SELECT max(night) FROM ranks WHERE night <= ?1) "
                  "ORDER BY part")) {
    BindText(query, 1, night);
    int code;
    int64_t part = 0;
    for (int64_t expected = 0; (code = sqlite3_step(query.statement)) == SQLITE_ROW; ++expected) {
      if (!ColumnNumber(history, query, 0, expected, expected, part)) break;
      if (!addRanksPart(query, 1, expected, best)) {
        DamagedBy(history, "ranks no history holds");
        break;
      }
    }
    Failed(history, code);
  }
  if (!history.error.empty()) best.clear();
  error = history.error;
  return error.empty();
}

bool VisitRanks(History& history, const std::string& until, const RanksVisit& visit, std::string& error) {
  StartCall(history);
  Query query;
  // In the key's order, which is the nights' and their parts': no seek
  // once begun, where each comparison of one would read a row whole.
  if (Prepare(history, query, "SELECT night, part, scores FROM ranks WHERE night <= ?1 ORDER BY night, part")) {
    const std::string to = until.empty() ? "9999-12-31" : until;  // bound, so it outlives the query
    BindText(query, 1, to);
    std::string night, next;
    std::vector<int32_t> best;
    const std::vector<int32_t> none;
    // What reading the night alone would have found wrong with it.
    std::string damage;
    bool going = true;
    int64_t expected = 0;
    int code;
    while (going && (code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!ColumnText(history, query, 0, next, true)) break;
      if (next != night) {
        if (!night.empty()) going = visit(night, damage.empty() ? best : none, damage);
        night = next;
        best.clear();
        damage.clear();
        expected = 0;
      }
      if (damage.empty()) {
        const sqlite3_int64 part = sqlite3_column_int64(query.statement, 1);
        if (sqlite3_column_type(query.statement, 1) != SQLITE_INTEGER || part != expected)
          damage = "damaged (a value no history holds)";
        else if (!addRanksPart(query, 2, expected, best))
          damage = "damaged (ranks no history holds)";
      }
      ++expected;
    }
    if (going && history.error.empty() && !Failed(history, code) && !night.empty())
      visit(night, damage.empty() ? best : none, damage);
  }
  error = history.error;
  return error.empty();
}

bool VisitPlayers(History& history, const std::function<void(int64_t, const std::string&)>& found, std::string& error) {
  StartCall(history);
  // Each next player is one seek along the index by player, past every run
  // of the one before; a file without that index is read once, grouped.
  // From version 5 the players are a table of their own, read in order.
  Query query;
  const bool listed = history.version >= 5, indexed = !listed && history.version >= 2;
  if (Prepare(history, query,
              listed    ? "SELECT record, name FROM players ORDER BY record, name"
              : indexed ? "SELECT record, name FROM runs WHERE (record, name) > (?1, ?2) ORDER BY record, name LIMIT 1"
                        : "SELECT record, name FROM runs GROUP BY record, name")) {
    int64_t record = 0;
    std::string name;
    int code;
    for (;;) {
      if (indexed) {
        sqlite3_reset(query.statement);
        sqlite3_bind_int64(query.statement, 1, record);
        BindBlob(query, 2, name);
      }
      code = sqlite3_step(query.statement);
      if (code != SQLITE_ROW) break;
      const int64_t before = record;
      const std::string was = name;
      if (!ColumnNumber(history, query, 0, 1, INT64_MAX, record) || !ColumnText(history, query, 1, name, false)) break;
      // A crafted index could lead back: each player must come after the last.
      if ((indexed || listed) && !(before < record || (before == record && was < name))) {
        DamagedBy(history, "players out of order");
        break;
      }
      found(record, name);
    }
    Failed(history, code);
  }
  error = history.error;
  return error.empty();
}

namespace {

// One player's runs through the index by player: `sql` with the record as
// ?1, the name as ?2 and `night` as ?3; `standing` takes the player's
// record and name.
bool preparePlayerRuns(History& history, Query& query, const char* sql, int64_t record, const std::string& name,
                       const std::string& night, Standing& standing) {
  if (!PrepareKept(history, query, sql)) return false;
  sqlite3_bind_int64(query.statement, 1, record);
  BindBlob(query, 2, name);
  BindText(query, 3, night);
  standing.record = record;
  standing.name = name;
  return true;
}

// A row of those runs: its nights, and the rest of the player's standing.
bool playerRun(History& history, Query& query, std::string& first, std::string& last, Standing& standing) {
  return ColumnText(history, query, 0, first, true) && ColumnLast(history, query, 1, last) &&
         ColumnText(history, query, 2, standing.gameIp, false) && ColumnScore(history, query, 3, standing.cash) &&
         ColumnScore(history, query, 4, standing.score);
}

}  // namespace

bool VisitPlayerRuns(History& history, int64_t record, const std::string& name, const std::string& since,
                     const std::string& until, const RunVisit& visit, std::string& error) {
  StartCall(history);
  const std::string to = until.empty() ? "9999-12-31" : until;
  if (history.version >= 5) {
    // Back along the chain from the latest run to the first that ends
    // before `since`, then shown oldest first.
    std::vector<ChainRun> runs;
    bool listed = false;
    if (WalkPlayerRuns(history, record, name, listed, [&](const ChainRun& run) {
          if (run.ends < since) return false;
          if (run.first <= to) runs.push_back(run);
          return true;
        }))
      for (auto run = runs.rbegin(); run != runs.rend(); ++run) visit(run->first, run->ends, run->standing);
    error = history.error;
    return error.empty();
  }
  Query query;
  Standing standing;
  // The runs are found in the index alone, which holds their last nights
  // too (they lead the table's key), so that only those that reach into
  // the nights asked for are looked up in the table.
  if (preparePlayerRuns(history, query,
                        "SELECT first, last, gameIp, cash, score FROM runs WHERE (last, record, name) IN (SELECT last, "
                        "record, name FROM runs WHERE record = ?1 AND name = ?2 AND first <= ?3 AND last >= ?4) "
                        "ORDER BY first",
                        record, name, to, standing)) {
    BindText(query, 4, since);
    std::string first, last, before;
    int code;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!playerRun(history, query, first, last, standing)) break;
      // Each run within itself, after the one before it.
      if (first > last || (!before.empty() && first <= before)) {
        DamagedBy(history, "runs of nights no history holds");
        break;
      }
      before = last;
      if (last < since) continue;  // open, and the latest night is before `since`
      visit(first, last, standing);
    }
    Failed(history, code);
  }
  error = history.error;
  return error.empty();
}

bool ReadRunBefore(History& history, int64_t record, const std::string& name, const std::string& before, bool& found,
                   std::string& first, std::string& last, Standing& standing, std::string& error) {
  StartCall(history);
  found = false;
  if (history.version >= 5) {
    bool listed = false;
    WalkPlayerRuns(history, record, name, listed, [&](const ChainRun& run) {
      if (run.first >= before) return true;
      found = true;
      first = run.first;
      last = run.ends;
      standing = run.standing;
      return false;
    });
    error = history.error;
    return error.empty();
  }
  Query query;
  if (preparePlayerRuns(history, query,
                        "SELECT first, last, gameIp, cash, score FROM runs WHERE record = ?1 AND name = ?2 AND "
                        "first < ?3 ORDER BY first DESC LIMIT 1",
                        record, name, before, standing)) {
    const int code = sqlite3_step(query.statement);
    if (code == SQLITE_ROW && playerRun(history, query, first, last, standing)) {
      found = first <= last;
      if (!found) DamagedBy(history, "runs of nights no history holds");
    } else if (code != SQLITE_ROW) {
      Failed(history, code);
    }
  }
  error = history.error;
  return error.empty();
}

namespace {

using Bests = std::map<std::pair<int64_t, std::string>, BestScore>;

// A player's best, first reached when it first stood there.
void keepBest(Bests& bests, const BestScore& b) {
  // No node is made for a player already there: most runs are of one.
  const auto placed = bests.try_emplace(std::make_pair(b.record, b.name), b);
  BestScore& kept = placed.first->second;
  if (b.score > kept.score || (b.score == kept.score && b.night < kept.night)) kept = b;
}

// Every run that scores `atLeast` or more by `by` found without reading the
// others, where the nights' ranks show where they are: each night's ranks
// count the players at `atLeast` or above, and the runs found so far that
// cover it, walking back from `by` (the runs of `onUntil`, its players
// there), must make that count; where they fall short, the runs that end
// on that night (the key's first part) are read for the rest. False where
// any of it does not add up, for the caller to read every run instead.
bool fameAlongRanks(History& history, const std::string& by, int32_t atLeast,
                    const std::vector<std::pair<int64_t, std::string>>& onUntil, Bests& bests) {
  std::vector<std::string> nights;
  {
    Query query;
    if (!Prepare(history, query, "SELECT night FROM nights WHERE night <= ?1 ORDER BY night")) return false;
    BindText(query, 1, by);
    int code;
    std::string night;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW && ColumnText(history, query, 0, night, true)) {
      if (!nights.empty() && !(nights.back() < night)) return false;
      nights.push_back(night);
    }
    if (Failed(history, code) || nights.empty() || nights.back() != by) return false;
  }
  const auto indexOf = [&](const std::string& night) {
    const auto at = std::lower_bound(nights.begin(), nights.end(), night);
    return at != nights.end() && *at == night ? static_cast<int64_t>(at - nights.begin()) : -1;
  };
  // Each night's count at `atLeast` or above, from the latest ranks by it.
  std::vector<int64_t> reaching(nights.size(), 0);
  size_t night = 0;
  int64_t counted = 0;
  bool held = true;
  std::string failure;
  if (!VisitRanks(
          history, by,
          [&](const std::string& from, const std::vector<int32_t>& best, const std::string& damage) {
            for (; night < nights.size() && nights[night] < from; ++night) reaching[night] = counted;
            held = held && damage.empty();
            counted = std::upper_bound(best.begin(), best.end(), atLeast, std::greater<int32_t>()) - best.begin();
            return held;
          },
          failure) ||
      !held)
    return false;
  for (; night < nights.size(); ++night) reaching[night] = counted;
  // The runs found, as counts of those that begin on each night; those of
  // the players there on `by` first.
  std::vector<int64_t> starting(nights.size(), 0);
  int64_t covering = 0;
  bool good = true;
  const auto found = [&](const std::string& first, const Standing& standing) {
    const int64_t at = indexOf(first);
    if (at < 0) return false;
    ++starting[static_cast<size_t>(at)];
    ++covering;
    keepBest(bests, {standing.record, standing.name, standing.score, first});
    return true;
  };
  for (const auto& player : onUntil) {
    if (!VisitPlayerRuns(
            history, player.first, player.second, by, by,
            [&](const std::string& first, const std::string&, const Standing& standing) {
              if (standing.score >= atLeast) good = good && found(first, standing);
            },
            failure) ||
        !good)
      return false;
  }
  Query query;
  if (!PrepareKept(history, query, "SELECT record, name, score, first FROM runs WHERE last = ?1 AND score >= ?2"))
    return false;
  for (size_t n = nights.size(); n-- > 0;) {
    if (n + 1 < nights.size()) {
      covering -= starting[n + 1];
      if (covering < reaching[n]) {
        BindText(query, 1, nights[n]);
        sqlite3_bind_int64(query.statement, 2, atLeast);
        int code;
        Standing standing;
        std::string first;
        while (good && (code = sqlite3_step(query.statement)) == SQLITE_ROW) {
          good = ColumnNumber(history, query, 0, 1, INT64_MAX, standing.record) &&
                 ColumnText(history, query, 1, standing.name, false) &&
                 ColumnScore(history, query, 2, standing.score) && ColumnText(history, query, 3, first, true) &&
                 first <= nights[n] && found(first, standing);
        }
        sqlite3_reset(query.statement);
        if (!good || code != SQLITE_DONE) return false;
      }
    }
    if (covering != reaching[n]) return false;
  }
  return covering == starting[0];
}

}  // namespace

bool ReadHallOfFame(History& history, int count, std::vector<BestScore>& best, std::string& error,
                    const std::string& until, int32_t atLeast,
                    const std::vector<std::pair<int64_t, std::string>>* onUntil) {
  StartCall(history);
  best.clear();
  // One pass over every run: each player's best, first reached when it
  // first stood there.
  Bests bests;
  Query query;
  // A run that began by then stood there by then, whenever it ended.
  const std::string by = until.empty() ? "9999-12-31" : until;  // bound, so it outlives the query
  // Where the ranks account for every run that reaches `atLeast`, only
  // those are read; otherwise, and in any doubt, every run.
  const bool alongRanks = onUntil && HoldsRanks(history) && fameAlongRanks(history, by, atLeast, *onUntil, bests);
  if (!alongRanks) {
    bests.clear();
    StartCall(history);
  }
  // Open runs end by `until` where the latest night does.
  std::string latest, endsBy = by;
  if (!alongRanks && onUntil && history.version >= 4) {
    if (!LatestNight(history, latest)) {
      error = history.error;
      return false;
    }
    if (latest <= by) endsBy = OpenRun;
  }
  // The runs on the players given that reach past `until`, alone.
  if (!alongRanks && onUntil)
    for (const auto& player : *onUntil) {
      std::string failure;
      VisitPlayerRuns(
          history, player.first, player.second, by, by,
          [&](const std::string& first, const std::string& last, const Standing& standing) {
            if (last <= by || standing.score < atLeast) return;
            keepBest(bests, {standing.record, standing.name, standing.score, first});
          },
          failure);
      if (!failure.empty()) {
        error = failure;
        return false;
      }
    }
  // Every other run is read: in the table's own order, not one lookup a run
  // through the index of first nights; with the players given, only those
  // that end by `until`, the key's first part.
  if (!alongRanks &&
      Prepare(history, query,
              onUntil ? "SELECT record, name, score, first FROM runs WHERE last <= ?1 AND score >= ?2"
                      : "SELECT record, name, score, first FROM runs WHERE +first <= ?1 AND score >= ?2")) {
    BindText(query, 1, onUntil ? endsBy : by);
    sqlite3_bind_int64(query.statement, 2, atLeast);
    int code;
    BestScore b;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!ColumnNumber(history, query, 0, 1, INT64_MAX, b.record) || !ColumnText(history, query, 1, b.name, false) ||
          !ColumnScore(history, query, 2, b.score) || !ColumnText(history, query, 3, b.night, true))
        break;
      keepBest(bests, b);
    }
    Failed(history, code);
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
