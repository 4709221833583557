// The writer: a night's standings in one transaction, each player's
// unchanged standing continuing its run of nights.
#include <algorithm>
#include <functional>
#include <new>

#include "companion/history/plumbing.h"

namespace {

// Runs that span a night being inserted between prev and next are cut in
// two around it: one up to prev, which the player's chain reaches as the
// whole did, and one from next, whose run before ends on prev.
bool splitAround(History& history, const std::string& night, const std::string& prev, const std::string& next) {
  Query copy, cut;
  if (!Prepare(history, copy,
               "INSERT INTO runs SELECT ?1, record, name, first, gameIp, cash, score, before FROM runs "
               "WHERE last >= ?2 AND first < ?3") ||
      !Prepare(history, cut, "UPDATE runs SET first = ?2, before = ?1 WHERE last >= ?2 AND first < ?3"))
    return false;
  BindText(copy, 1, prev);
  BindText(copy, 2, next);
  BindText(copy, 3, night);
  BindText(cut, 1, prev);
  BindText(cut, 2, next);
  BindText(cut, 3, night);
  return StepDone(history, copy) && StepDone(history, cut);
}

// Once the night between them is gone, prev and next are neighbours: a
// player's run that ends on prev and one that begins on next with the same
// standing become one run, as if the night had never been recorded: it
// follows what the earlier one followed.
bool joinAcross(History& history, const std::string& prev, const std::string& next) {
  Query extend, drop;
  if (!Prepare(history, extend,
               "UPDATE runs SET (first, before) = (SELECT e.first, e.before FROM runs AS e WHERE e.last = ?1 "
               "AND e.record = runs.record AND e.name = runs.name AND e.gameIp = runs.gameIp AND e.cash = runs.cash "
               "AND e.score = runs.score) "
               "WHERE last >= ?2 AND first = ?2 AND EXISTS (SELECT 1 FROM runs AS e WHERE e.last = ?1 "
               "AND e.record = runs.record AND e.name = runs.name AND e.gameIp = runs.gameIp "
               "AND e.cash = runs.cash AND e.score = runs.score)") ||
      !Prepare(history, drop,
               "DELETE FROM runs WHERE last = ?1 AND EXISTS (SELECT 1 FROM runs AS l WHERE l.last >= ?2 "
               "AND l.record = runs.record AND l.name = runs.name AND l.first = runs.first)"))
    return false;
  BindText(extend, 1, prev);
  BindText(extend, 2, next);
  BindText(drop, 1, prev);
  BindText(drop, 2, next);
  return StepDone(history, extend) && StepDone(history, drop);
}

// Every open run is closed on the latest night, so that the steps that
// insert a night among the others or take one out see each run's last
// night; OpenLatestRuns opens them again once the nights are as they stay.
bool closeOpenRuns(History& history) {
  std::string latest;
  if (!LatestNight(history, latest)) return false;
  if (latest.empty()) return true;
  Query close, players;
  if (!Prepare(history, close, "UPDATE runs SET last = ?1 WHERE last = 'open'") ||
      !Prepare(history, players, "UPDATE players SET last = ?1 WHERE last = 'open'"))
    return false;
  BindText(close, 1, latest);
  BindText(players, 1, latest);
  return StepDone(history, close) && StepDone(history, players);
}

// Takes a recorded night out of closed runs, leaving every other night as
// it was.
bool removeClosedNight(History& history, const std::string& night) {
  std::string prev, next;
  if (!NightsAround(history, night, prev, next)) return false;
  // The next night keeps its ranks, which may have been this one's.
  std::vector<int32_t> nextRanks;
  std::string error;
  if (!next.empty() && !ReadRanks(history, next, nextRanks, error)) return false;
  // The run after a player's run on the night follows what that run
  // becomes: one that began earlier now ends on prev; one of the night
  // alone goes, and what it followed is followed instead. So does the
  // player's own row where that run was the latest, gone with the player's
  // only run.
  Query follow, latest, unlist;
  const char* const becomes =
      "(SELECT CASE WHEN e.first < ?1 THEN ?2 ELSE e.before END FROM runs AS e WHERE e.last = ?1 AND ";
  if (!Prepare(history, follow,
               (std::string("UPDATE runs SET before = ") + becomes +
                "e.record = runs.record AND e.name = runs.name) WHERE before = ?1")
                   .c_str()) ||
      !Prepare(history, latest,
               (std::string("UPDATE players SET last = ") + becomes +
                "e.record = players.record AND e.name = players.name) WHERE last = ?1 AND (record, name) IN "
                "(SELECT record, name FROM runs WHERE last = ?1)")
                   .c_str()) ||
      !Prepare(history, unlist,
               "DELETE FROM players WHERE last = '' AND (record, name) IN (SELECT record, name FROM runs "
               "WHERE last = ?1)"))
    return false;
  for (Query* step : {&follow, &latest}) {
    BindText(*step, 1, night);
    BindText(*step, 2, prev);
    if (!StepDone(history, *step)) return false;
  }
  BindText(unlist, 1, night);
  if (!StepDone(history, unlist)) return false;
  Query endEarlier, drop, startLater, forget, unrank;
  if (!Prepare(history, endEarlier, "UPDATE runs SET last = ?2 WHERE last = ?1 AND first < ?1") ||
      !Prepare(history, unrank, "DELETE FROM ranks WHERE night = ?1") ||
      !Prepare(history, drop, "DELETE FROM runs WHERE last = ?1") ||
      !Prepare(history, startLater, "UPDATE runs SET first = ?2 WHERE last >= ?2 AND first = ?1") ||
      !Prepare(history, forget, "DELETE FROM nights WHERE night = ?1"))
    return false;
  BindText(endEarlier, 1, night);
  BindText(endEarlier, 2, prev);
  BindText(drop, 1, night);
  BindText(startLater, 1, night);
  BindText(startLater, 2, next);
  BindText(forget, 1, night);
  BindText(unrank, 1, night);
  // A run that ends on the night now ends on the one before (it began
  // earlier, so there is one); a run that began on it begins on the next.
  if (!StepDone(history, endEarlier) || !StepDone(history, drop)) return false;
  if (!next.empty() && !StepDone(history, startLater)) return false;
  if (!prev.empty() && !next.empty() && !joinAcross(history, prev, next)) return false;
  return StepDone(history, unrank) && StepDone(history, forget) &&
         (next.empty() || PlaceRanks(history, next, nextRanks));
}

bool nightRecorded(History& history, const std::string& night, bool& recorded) {
  Query query;
  if (!Prepare(history, query, "SELECT count(*) FROM nights WHERE night = ?1")) return false;
  BindText(query, 1, night);
  if (Failed(history, sqlite3_step(query.statement))) return false;
  recorded = sqlite3_column_int64(query.statement, 0) != 0;
  return true;
}

// Each next run to insert: the player's standing, its first night and the
// last night of the player's run before it; false where that failed.
using NextRun = std::function<bool(Standing& standing, std::string& first, std::string& before)>;
bool insertRuns(History& history, const std::string& last, size_t count, const NextRun& next);

bool countNight(History& history, const std::string& night, const KindTotals& totals) {
  Query counts;
  if (!Prepare(history, counts, "INSERT INTO nights VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")) return false;
  BindText(counts, 1, night);
  const int64_t values[] = {totals.humans,      totals.nonHumans, totals.networks, totals.isps,
                            totals.governments, totals.banks,     totals.hackers};
  for (int i = 0; i < 7; ++i) sqlite3_bind_int64(counts.statement, i + 2, values[i]);
  history.latestKnown = false;
  return StepDone(history, counts);
}

bool rankNight(History& history, const std::string& night, std::vector<int32_t>& scores) {
  std::sort(scores.begin(), scores.end(), std::greater<int32_t>());
  return PlaceRanks(history, night, scores);
}

// A night after the latest: a player standing as the night before keeps
// its open run, untouched; only the runs of players who changed or left
// end, on the latest night, and those who changed or came begin open runs,
// each following the player's run before it. A player's own row changes
// only where the player leaves, comes or comes back. The players are read
// from their packing once for each step, the night's scores beside the
// open runs.
bool appendNight(History& history, const std::string& latest, const std::string& night, const PackedStandings& players,
                 const KindTotals& totals) {
  std::vector<bool> continued(players.count, false), ended(players.count, false);
  std::vector<int32_t> scores;
  scores.reserve(players.count);
  Standing now;
  StandingCursor cursor;
  bool more = NextStanding(players, cursor, now);
  const auto nextScored = [&] {
    scores.push_back(now.score);
    more = NextStanding(players, cursor, now);
  };
  if (!latest.empty()) {
    // The records of open runs of no player tonight: ended by record, but
    // for the name of that record's player tonight, if any.
    std::vector<int64_t> gone;
    Query query;
    if (!Prepare(history, query, "SELECT record, name, gameIp, cash, score FROM runs WHERE last = 'open'"))
      return false;
    size_t at = 0;
    int code;
    int64_t record = 0;
    int32_t cash = 0, score = 0;
    std::string_view name, gameIp;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      if (!ColumnNumber(history, query, 0, 1, INT64_MAX, record) || !ColumnBytes(history, query, 1, name) ||
          !ColumnBytes(history, query, 2, gameIp) || !ColumnScore(history, query, 3, cash) ||
          !ColumnScore(history, query, 4, score))
        return false;
      // The key's order is the players' own: by record, then name.
      for (; more && now.record < record; ++at) nextScored();
      if (more && now.record == record && now.name == name) {
        if (now.gameIp == gameIp && now.cash == cash && now.score == score)
          continued[at] = true;
        else
          ended[at] = true;
      } else if (gone.empty() || gone.back() != record) {
        gone.push_back(record);
      }
    }
    if (Failed(history, code)) return false;
    while (more) nextScored();
    Query end, endOthers, leave;
    if (!Prepare(history, end, "UPDATE runs SET last = ?1 WHERE last = 'open' AND record = ?2 AND name = ?3") ||
        !Prepare(history, endOthers,
                 "UPDATE runs SET last = ?1 WHERE last = 'open' AND record = ?2 AND name IS NOT ?3") ||
        !Prepare(history, leave, "UPDATE players SET last = ?1 WHERE last = 'open' AND record = ?2 AND name IS NOT ?3"))
      return false;
    const auto endRun = [&](Query& query, int64_t record, const std::string* name) {
      BindText(query, 1, latest);
      sqlite3_bind_int64(query.statement, 2, record);
      if (name) BindBlob(query, 3, *name);
      if (!StepDone(history, query)) return false;
      if (&query != &endOthers) return true;
      // A player who left: the latest run ends now.
      BindText(leave, 1, latest);
      sqlite3_bind_int64(leave.statement, 2, record);
      if (name) BindBlob(leave, 3, *name);
      return StepDone(history, leave);
    };
    cursor = {};
    more = NextStanding(players, cursor, now);
    size_t goneAt = 0;
    for (size_t i = 0; more; ++i) {
      for (; goneAt < gone.size() && gone[goneAt] < now.record; ++goneAt)
        if (!endRun(endOthers, gone[goneAt], nullptr)) return false;
      if (goneAt < gone.size() && gone[goneAt] == now.record && !endRun(endOthers, gone[goneAt++], &now.name))
        return false;
      if (ended[i] && !endRun(end, now.record, &now.name)) return false;
      more = NextStanding(players, cursor, now);
    }
    for (; goneAt < gone.size(); ++goneAt)
      if (!endRun(endOthers, gone[goneAt], nullptr)) return false;
  }
  while (more) nextScored();
  // A player with no open run comes, or comes back after the run that
  // the player's row names.
  Query listed, come, back;
  if (!PrepareKept(history, listed, "SELECT last FROM players WHERE record = ?1 AND name = ?2") ||
      !PrepareKept(history, come, "INSERT INTO players VALUES (?1, ?2, 'open')") ||
      !PrepareKept(history, back, "UPDATE players SET last = 'open' WHERE record = ?1 AND name = ?2"))
    return false;
  cursor = {};
  size_t i = 0;
  const NextRun next = [&](Standing& standing, std::string& first, std::string& before) {
    while (NextStanding(players, cursor, standing) && continued[i]) ++i;
    first = night;
    if (ended[i++]) {
      before = latest;
      return true;
    }
    before.clear();
    if (latest.empty()) return true;  // the first night: listed below, all at once
    sqlite3_bind_int64(listed.statement, 1, standing.record);
    BindBlob(listed, 2, standing.name);
    const int code = sqlite3_step(listed.statement);
    const bool known = code == SQLITE_ROW;
    if (Failed(history, code) || (known && !ColumnText(history, listed, 0, before, true))) return false;
    sqlite3_reset(listed.statement);
    Query& row = known ? back : come;
    sqlite3_bind_int64(row.statement, 1, standing.record);
    BindBlob(row, 2, standing.name);
    return StepDone(history, row);
  };
  const size_t changed = static_cast<size_t>(std::count(continued.begin(), continued.end(), false));
  return insertRuns(history, OpenRun, changed, next) &&
         (!latest.empty() || Run(history, "INSERT INTO players SELECT record, name, 'open' FROM runs")) &&
         countNight(history, night, totals) && rankNight(history, night, scores);
}

// Once tonight's runs are in: the run that followed a player's run on prev
// follows tonight's instead, where the player is there tonight (a run after
// tonight's ends after it), and a player whose latest run was that one has
// tonight's as the latest.
bool followTonight(History& history, const std::string& prev, const std::string& night) {
  Query follow, latest;
  if (!Prepare(history, follow,
               "UPDATE runs SET before = ?2 WHERE before = ?1 AND last > ?2 AND EXISTS (SELECT 1 FROM runs AS t "
               "WHERE t.last = ?2 AND t.record = runs.record AND t.name = runs.name)") ||
      !Prepare(history, latest,
               "UPDATE players SET last = ?2 WHERE last = ?1 AND (record, name) IN (SELECT record, name FROM runs "
               "WHERE last = ?2)"))
    return false;
  for (Query* step : {&follow, &latest}) {
    BindText(*step, 1, prev);
    BindText(*step, 2, night);
    if (!StepDone(history, *step)) return false;
  }
  return true;
}

bool writeClosedNight(History& history, const std::string& night, const std::vector<Standing>& players,
                      const KindTotals& totals) {
  int64_t known = 0;
  {
    Query query;
    if (!Prepare(history, query, "SELECT count(*) FROM nights WHERE night = ?1")) return false;
    BindText(query, 1, night);
    if (Failed(history, sqlite3_step(query.statement))) return false;
    known = sqlite3_column_int64(query.statement, 0);
  }
  if (known && !removeClosedNight(history, night)) return false;
  std::string prev, next;
  if (!NightsAround(history, night, prev, next)) return false;
  if (!prev.empty() && !next.empty() && !splitAround(history, night, prev, next)) return false;
  // The next night keeps its ranks, which may have been this one's before.
  std::vector<int32_t> nextRanks;
  std::string error;
  if (!next.empty() && !ReadRanks(history, next, nextRanks, error)) return false;

  // A player whose standing on the night before is unchanged continues that
  // run; its row moves to this night's key. Both lists are in record order,
  // and a night has one player per record index.
  std::vector<std::string> firsts(players.size(), night), befores(players.size());
  std::vector<bool> continued(players.size(), false), onPrev(players.size(), false);
  if (!prev.empty()) {
    Query query;
    if (!Prepare(history, query,
                 "SELECT record, name, first, gameIp, cash, score, before FROM runs WHERE last = ?1 ORDER BY record"))
      return false;
    BindText(query, 1, prev);
    size_t at = 0;
    int code;
    while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
      Standing was;
      int64_t record = 0;
      std::string first;
      if (!ColumnNumber(history, query, 0, 1, INT64_MAX, record) || !ColumnText(history, query, 1, was.name, false) ||
          !ColumnText(history, query, 2, first, true) || !ColumnText(history, query, 3, was.gameIp, false) ||
          !ColumnScore(history, query, 4, was.cash) || !ColumnScore(history, query, 5, was.score))
        return false;
      while (at < players.size() && players[at].record < record) ++at;
      if (at == players.size()) break;
      const Standing& now = players[at];
      if (now.record != record || now.name != was.name) continue;
      onPrev[at] = true;
      befores[at] = prev;
      if (now.gameIp == was.gameIp && now.cash == was.cash && now.score == was.score) {
        firsts[at] = first;
        continued[at] = true;
        // The run goes on, after what it followed.
        if (sqlite3_column_bytes(query.statement, 6) > 0 && !ColumnText(history, query, 6, befores[at], true))
          return false;
        if (sqlite3_column_bytes(query.statement, 6) == 0) befores[at].clear();
      }
    }
    if (Failed(history, code)) return false;
  }
  // Tonight's run takes its place in each player's chain: after the run on
  // prev, where there is one (below, once tonight's runs are in), else after
  // the latest that ends before it, found back along the chain. The run
  // after it, if any, follows it now; where none does, the player's row
  // names tonight's.
  Query followKey, latest, add;
  if (!Prepare(history, followKey, "UPDATE runs SET before = ?1 WHERE last = ?2 AND record = ?3 AND name = ?4") ||
      !Prepare(history, latest, "UPDATE players SET last = ?1 WHERE record = ?2 AND name = ?3") ||
      !Prepare(history, add, "INSERT INTO players VALUES (?2, ?3, ?1)"))
    return false;
  for (size_t i = 0; i < players.size(); ++i) {
    if (onPrev[i]) continue;
    bool listed = false;
    std::string after;  // the key of the run after tonight's
    if (!WalkPlayerRuns(history, players[i].record, players[i].name, listed, [&](const ChainRun& run) {
          if (run.first < night) {
            befores[i] = run.last;
            return false;
          }
          after = run.last;
          return true;
        }))
      return false;
    Query& step = !after.empty() ? followKey : listed ? latest : add;
    BindText(step, 1, night);
    if (!after.empty()) BindText(step, 2, after);
    sqlite3_bind_int64(step.statement, after.empty() ? 2 : 3, players[i].record);
    BindBlob(step, after.empty() ? 3 : 4, players[i].name);
    if (!StepDone(history, step)) return false;
  }
  // Rows leave first, so that the pages they free take the new ones.
  Query leave;
  if (!Prepare(history, leave, "DELETE FROM runs WHERE last = ?1 AND record = ?2 AND name = ?3")) return false;
  for (size_t i = 0; i < players.size(); ++i) {
    if (!continued[i]) continue;
    BindText(leave, 1, prev);
    sqlite3_bind_int64(leave.statement, 2, players[i].record);
    BindBlob(leave, 3, players[i].name);
    if (!StepDone(history, leave)) return false;
  }
  size_t i = 0;
  const NextRun nextRun = [&](Standing& standing, std::string& first, std::string& before) {
    standing = players[i];
    before = befores[i];
    first = firsts[i++];
    return true;
  };
  std::vector<int32_t> scores;
  scores.reserve(players.size());
  for (const Standing& p : players) scores.push_back(p.score);
  // A player who stands tonight as on the next night has one run through
  // both, as if the nights had come in order.
  return insertRuns(history, night, players.size(), nextRun) && (prev.empty() || followTonight(history, prev, night)) &&
         countNight(history, night, totals) && (next.empty() || joinAcross(history, night, next)) &&
         rankNight(history, night, scores) && (next.empty() || PlaceRanks(history, next, nextRanks));
}

// `count` runs from `next`, each ending on `last`.
bool insertRuns(History& history, const std::string& last, size_t count, const NextRun& next) {
  // Rows go in InsertRows at a time: one statement's steps for many rows,
  // each row's values kept until its statement has run.
  Query one, many;
  std::string sql = "INSERT INTO runs VALUES ";
  for (size_t row = 0; row < InsertRows; ++row) sql += std::string(row ? "," : "") + "(?,?,?,?,?,?,?,?)";
  if (!Prepare(history, one, "INSERT INTO runs VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")) return false;
  if (count >= InsertRows && !Prepare(history, many, sql.c_str())) return false;
  std::vector<Standing> rows(InsertRows);
  std::vector<std::string> firsts(InsertRows), befores(InsertRows);
  for (size_t left = count; left > 0;) {
    Query& statement = left >= InsertRows ? many : one;
    const size_t batch = &statement == &many ? InsertRows : 1;
    for (size_t row = 0; row < batch; ++row) {
      Standing& p = rows[row];
      if (!next(p, firsts[row], befores[row])) return false;
      const int at = static_cast<int>(row) * 8;
      BindText(statement, at + 1, last);
      sqlite3_bind_int64(statement.statement, at + 2, p.record);
      BindBlob(statement, at + 3, p.name);
      BindText(statement, at + 4, firsts[row]);
      BindBlob(statement, at + 5, p.gameIp);
      sqlite3_bind_int64(statement.statement, at + 6, p.cash);
      sqlite3_bind_int64(statement.statement, at + 7, p.score);
      BindText(statement, at + 8, befores[row]);
    }
    left -= batch;
    const int code = sqlite3_step(statement.statement);
    sqlite3_reset(statement.statement);
    if (Failed(history, code)) return false;
  }
  return true;
}

bool writeNight(History& history, const std::string& night, const PackedStandings& players, const KindTotals& totals) {
  if (history.empty ? !CreateTables(history) : !Upgrade(history)) return false;
  std::string latest;
  if (!LatestNight(history, latest)) return false;
  if (night > latest) return appendNight(history, latest, night, players, totals);
  // A night among the others, or again: rare, and held whole.
  std::vector<Standing> all;
  all.reserve(players.count);
  StandingCursor cursor;
  for (Standing s; NextStanding(players, cursor, s);) all.push_back(s);
  return closeOpenRuns(history) && writeClosedNight(history, night, all, totals) && OpenLatestRuns(history);
}

}  // namespace

bool OpenLatestRuns(History& history) {
  history.latestKnown = false;
  std::string latest;
  if (!LatestNight(history, latest)) return false;
  if (latest.empty()) return true;
  Query open, players;
  if (!Prepare(history, open, "UPDATE runs SET last = 'open' WHERE last = ?1")) return false;
  BindText(open, 1, latest);
  if (!StepDone(history, open)) return false;
  // Version 5's rows of players name their latest runs.
  if (history.version < 5) return true;
  if (!Prepare(history, players, "UPDATE players SET last = 'open' WHERE last = ?1")) return false;
  BindText(players, 1, latest);
  return StepDone(history, players);
}

bool PlaceRanks(History& history, const std::string& night, const std::vector<int32_t>& scores) {
  Query drop, insert;
  if (!Prepare(history, drop, "DELETE FROM ranks WHERE night = ?1") ||
      !Prepare(history, insert, "INSERT INTO ranks VALUES (?1, ?2, ?3)"))
    return false;
  BindText(drop, 1, night);
  std::vector<int32_t> inherited;
  std::string error;
  if (!StepDone(history, drop) || !ReadRanks(history, night, inherited, error)) return false;
  if (inherited == scores) return true;
  std::string bytes;
  for (size_t from = 0, part = 0; from == 0 || from < scores.size(); from += RankPartScores, ++part) {
    const size_t to = std::min(scores.size(), from + RankPartScores);
    bytes.clear();
    for (size_t i = from; i < to; ++i) {
      const uint32_t v = static_cast<uint32_t>(scores[i]);
      const char four[] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
      bytes.append(four, 4);
    }
    BindText(insert, 1, night);
    sqlite3_bind_int64(insert.statement, 2, static_cast<int64_t>(part));
    BindBlob(insert, 3, bytes);
    if (!StepDone(history, insert)) return false;
  }
  return true;
}

bool RecordNight(History& history, const std::string& night, const PackedStandings& players, const KindTotals& totals,
                 std::string& error) {
  StartCall(history);
  return WriteWhole(
      history, [&] { return writeNight(history, night, players, totals); }, error);
}

bool ForgetNight(History& history, const std::string& night, bool& recorded, std::string& error) {
  StartCall(history);
  recorded = false;
  // A night that is not there leaves the file as it was, not even upgraded.
  if (WriteWhole(
          history,
          [&] {
            return nightRecorded(history, night, recorded) &&
                   (!recorded || (Upgrade(history) && closeOpenRuns(history) && removeClosedNight(history, night) &&
                                  OpenLatestRuns(history)));
          },
          error))
    return true;
  recorded = false;
  return false;
}
