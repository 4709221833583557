// The check of a history file: SQLite's integrity check, then whether its
// nights and runs of standings fit together.
#include <algorithm>
#include <functional>
#include <map>

#include "companion/history/plumbing.h"

namespace {

// FNV-1a over the scores and their count: equal lists, equal hashes.
uint64_t hashOf(const std::vector<int32_t>& scores) {
  uint64_t hash = 14695981039346656037u;
  const auto mix = [&](uint64_t value) {
    for (int i = 0; i < 8; ++i, value >>= 8) hash = (hash ^ (value & 0xFF)) * 1099511628211u;
  };
  for (int32_t s : scores) mix(static_cast<uint32_t>(s));
  mix(scores.size());
  return hash;
}

// From version 5: every run lies on its player's chain, which the
// player's row begins. Each chain is walked whole, so that one that leads
// astray is damage; and as each step goes back in time and a player's runs
// are keyed apart from any other's, the runs reached are as many as there
// are only where each one's night before is its player's run before it.
bool checkChains(History& history, std::vector<std::string>& problems) {
  Query players;
  if (!Prepare(history, players, "SELECT record, name FROM players ORDER BY record, name")) return false;
  int64_t reached = 0, runs = 0, record = 0;
  std::string name;
  int code;
  while ((code = sqlite3_step(players.statement)) == SQLITE_ROW) {
    bool listed = false;
    if (!ColumnNumber(history, players, 0, 1, INT64_MAX, record) || !ColumnText(history, players, 1, name, false) ||
        !WalkPlayerRuns(history, record, name, listed, [&](const ChainRun&) { return ++reached, true; }))
      return false;
  }
  if (Failed(history, code) || !ReadInteger(history, "SELECT count(*) FROM runs", runs)) return false;
  if (reached < runs)
    problems.push_back(std::to_string(runs - reached) + " runs of standings are not in their player's chain of runs");
  return true;
}

}  // namespace

bool CheckHistoryFile(History& history, const std::string& latestNight, std::vector<std::string>& problems,
                      std::string& error) {
  StartCall(history);
  problems.clear();
  {
    Query query;
    if (Prepare(history, query, "PRAGMA integrity_check(100)")) {
      int code;
      while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
        const unsigned char* line = sqlite3_column_text(query.statement, 0);
        std::string text = line ? reinterpret_cast<const char*>(line) : "";
        for (char& c : text)
          if (c == '\n') c = ' ';
        if (text != "ok") problems.push_back("damaged (SQLite's integrity check: " + text + ")");
      }
      Failed(history, code);
    }
  }
  // A step that fails on damage adds it to the problems; any other
  // failure means the file could not be read, and ends the check.
  error.clear();
  const auto settle = [&](const std::string& failure) {
    if (failure.empty()) return true;
    if (history.fault != HistoryDamaged) {
      error = failure;
      return false;
    }
    problems.push_back(failure);
    return true;
  };
  if (!settle(history.error)) return false;
  if (!problems.empty()) return true;
  int64_t strays = 0;
  // From version 4 a run that reaches the latest night is open instead.
  if (!ReadInteger(history,
                   history.version >= 4
                       ? "SELECT count(*) FROM runs WHERE first > last OR first NOT IN (SELECT night FROM nights) "
                         "OR (last NOT IN (SELECT night FROM nights) AND last IS NOT 'open')"
                       : "SELECT count(*) FROM runs WHERE first > last OR first NOT IN (SELECT night FROM nights) "
                         "OR last NOT IN (SELECT night FROM nights)",
                   strays))
    return settle(history.error);
  if (strays)
    problems.push_back(std::to_string(strays) + " runs of standings begin or end on a night that is not recorded");
  std::vector<NightTotals> nights;
  std::string failure;
  if (!ReadNightTotals(history, nights, failure)) return settle(failure);
  // A night yet to come is a mistyped date, shown on every page from then on.
  for (const NightTotals& night : nights)
    if (!latestNight.empty() && night.night > latestNight)
      problems.push_back(night.night + ": a night later than tomorrow (" + latestNight +
                         "); 'cinderlattice forget --night " + night.night + "' removes it");
  size_t at = 0;
  // Each night's scores, best first, told by a hash, for its ranks below.
  std::map<std::string, uint64_t> scoresOf;
  std::vector<int32_t> scores;
  VisitNights(
      history, "", "",
      [&](const std::string& night, const std::vector<Standing>& players) {
        while (at < nights.size() && nights[at].night < night) ++at;
        if (at < nights.size() && nights[at].totals.humans != static_cast<int64_t>(players.size()))
          problems.push_back(night + ": " + std::to_string(players.size()) + " standings for " +
                             std::to_string(nights[at].totals.humans) + " human players");
        scores.clear();
        for (const Standing& p : players) scores.push_back(p.score);
        std::sort(scores.begin(), scores.end(), std::greater<int32_t>());
        scoresOf[night] = hashOf(scores);
      },
      failure);
  if (!settle(failure)) return false;
  if (failure.empty() && history.version >= 5 && !checkChains(history, problems)) return settle(history.error);
  if (!failure.empty() || !HoldsRanks(history)) return true;
  // The ranks a player's night is read with are that night's scores.
  for (const auto& night : scoresOf) {
    if (!ReadRanks(history, night.first, scores, failure)) return settle(failure);
    if (hashOf(scores) != night.second) problems.push_back(night.first + ": its ranks are not its players' scores");
  }
  return true;
}
