// The history: every recorded night's standings in an SQLite database.
// A player's standing is kept once for each run of nights in which it did
// not change, so the file grows with what changed, not with players times
// nights; every night still reads back whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/kind_totals.h"

// One player on one night. A player is the record index and the name
// together: a slot reused under a new name is a new player.
struct Standing {
  int64_t record = 0;
  std::string name;    // code page 437 bytes, as in the game file
  std::string gameIp;  // likewise
  int32_t cash = 0;
  int32_t score = 0;
};

// A night's standings as recording holds them while it writes: packed one
// after another, a few bytes a player where a Standing takes 80, in blocks
// that are never moved, so that a night of a million players stays a few
// tens of MiB.
struct PackedStandings {
  std::vector<std::string> blocks;
  size_t count = 0;
};
void AddStanding(PackedStandings& standings, const Standing& standing);
// Where reading them has got to: from {}, each NextStanding gives the next
// one added, and false after the last.
struct StandingCursor {
  size_t block = 0, at = 0;
};
bool NextStanding(const PackedStandings& standings, StandingCursor& cursor, Standing& out);

struct NightTotals {
  std::string night;
  KindTotals totals;
};

struct BestScore {
  int64_t record = 0;
  std::string name;
  int32_t score = 0;
  std::string night;  // the first night it was reached
};

struct History;

// Mending writes to a history that must already be there.
enum HistoryUse { HistoryReading, HistoryWriting, HistoryMending };

// A history closes when its handle goes.
void CloseHistory(History* history);
struct HistoryCloser {
  void operator()(History* history) const { CloseHistory(history); }
};
using HistoryHandle = std::unique_ptr<History, HistoryCloser>;

// Why opening failed, by kind: a damaged file is a finding for `check`,
// anything else a file that cannot be read.
enum HistoryFault { HistoryUnreadable, HistoryDamaged };

// Opens the history at `path`. Reading, the file must exist, and every read
// through the handle sees the one committed state it found at its opening,
// whatever a writer commits meanwhile, until EndReading or the handle goes;
// writing, it is created if missing. A file that is a link or not a regular file, not a
// history, of a newer version, or damaged, is refused and left untouched.
// On failure `error` is the reason, to follow "PATH: ", and `fault` its kind.
HistoryHandle OpenHistory(const std::string& path, HistoryUse use, std::string& error, HistoryFault* fault = nullptr);

// Ends a reading handle's snapshot: a writer waits for it no longer. A
// reader ends it before it writes anything out, so that an output nobody
// reads never keeps a night from being recorded.
void EndReading(History& history);

// Records `night`'s standings (players in record order) and counts in one
// transaction; an earlier recording of the same night is replaced.
bool RecordNight(History& history, const std::string& night, const PackedStandings& players, const KindTotals& totals,
                 std::string& error);
bool RecordNight(History& history, const std::string& night, const std::vector<Standing>& players,
                 const KindTotals& totals, std::string& error);

// Takes `night` out in one transaction, so that the history reads back as
// if it had never been recorded. `recorded` says whether it was there; a
// history without it is left untouched.
bool ForgetNight(History& history, const std::string& night, bool& recorded, std::string& error);

// Moves the recorded `night` to the date `to`, where no night is recorded,
// in one transaction: the history then reads back as if it had been
// recorded as `to`. Where `night` is not recorded, or `to` is, `outcome`
// says so and the history is left untouched.
enum RedateOutcome { NightRedated, RedateNoNight, RedateDateTaken };
bool RedateNight(History& history, const std::string& night, const std::string& to, RedateOutcome& outcome,
                 std::string& error);

// Every recorded night with its counts, oldest first.
bool ReadNightTotals(History& history, std::vector<NightTotals>& nights, std::string& error);

using NightVisit = std::function<void(const std::string& night, const std::vector<Standing>& players)>;
// visit(night, players in record order) for every recorded night from
// `since` to `until` ("" for no bound), oldest first.
bool VisitNights(History& history, const std::string& since, const std::string& until, const NightVisit& visit,
                 std::string& error);

// For each player seen before `before`, the last night before it on which
// the player was recorded: calls found(record, name, night).
// With `records` given, only for the players of those record indexes.
bool VisitLastNightsBefore(History& history, const std::string& before,
                           const std::function<void(int64_t, const std::string&, const std::string&)>& found,
                           std::string& error, const std::vector<int64_t>* records = nullptr);

// The players recorded on a night from `since` to `until` who were not on
// the recorded night before it (joiners, and players back after a time
// away): calls found(record, name). Found through the index of the runs'
// first nights, without reading the other runs.
bool VisitArrivals(History& history, const std::string& since, const std::string& until,
                   const std::function<void(int64_t, const std::string&)>& found, std::string& error);

// Whether the history keeps each night's ranks. An older stored form does
// not: its readers rank whole nights instead.
bool HoldsRanks(const History& history);

// `night`'s scores, best first: a score's rank that night is one more than
// the count of the scores above it, as the lists rank equal scores. Only
// where HoldsRanks, and only for a recorded night.
bool ReadRanks(History& history, const std::string& night, std::vector<int32_t>& best, std::string& error);

// Every night's ranks up to `until` ("" for all), in one pass in order:
// visit(night, best, damage) for each night that keeps ranks of its own,
// `damage` "" or what ReadRanks of that night would fail with (`best` then
// empty), so that a night's damage counts only where it is used. A visit
// that returns false ends the pass. Only where HoldsRanks.
using RanksVisit =
    std::function<bool(const std::string& night, const std::vector<int32_t>& best, const std::string& damage)>;
bool VisitRanks(History& history, const std::string& until, const RanksVisit& visit, std::string& error);

// Every player ever recorded, by record index and then name:
// found(record, name). From the table of players, one row a player (an
// older stored form: through the index by player, one step a player).
bool VisitPlayers(History& history, const std::function<void(int64_t, const std::string&)>& found, std::string& error);

// One player's runs of unchanged nights that reach into the nights from
// `since` to `until` ("" for no bound), oldest first: visit(first, last,
// standing). Back along the player's chain of runs, which stops at the
// first that ends before `since` (an older stored form: those are passed
// over in the index by player).
using RunVisit = std::function<void(const std::string& first, const std::string& last, const Standing& standing)>;
bool VisitPlayerRuns(History& history, int64_t record, const std::string& name, const std::string& since,
                     const std::string& until, const RunVisit& visit, std::string& error);

// Every run of any player that reaches into the nights from `since` to
// `until`, in no order: visit(first, last, standing).
bool VisitRunsWithin(History& history, const std::string& since, const std::string& until, const RunVisit& visit,
                     std::string& error);

// The last of a player's runs that begins before `before`: `found` false
// where there is none. Back along the player's chain of runs from the
// latest, one step a run after it (an older stored form: through the index
// by player, one step).
bool ReadRunBefore(History& history, int64_t record, const std::string& name, const std::string& before, bool& found,
                   std::string& first, std::string& last, Standing& standing, std::string& error);

// The best score of the `count` best players, best first, over the nights
// up to `until` ("" for all of them).
// `atLeast`, where the caller knows `count` players whose best reaches
// it, leaves the others out unread, as they cannot be among the best.
// `onUntil`, where given, are the players recorded on `until` whose score
// then reaches `atLeast`: a run that goes on past `until` is one of theirs,
// looked up alone, so that the runs after it are not read; and where the
// history keeps ranks, only the runs at `atLeast` or above are read, found
// back from `until` by each night's count of scores there (every run where
// the counts and the runs disagree).
bool ReadHallOfFame(History& history, int count, std::vector<BestScore>& best, std::string& error,
                    const std::string& until = "", int32_t atLeast = INT32_MIN,
                    const std::vector<std::pair<int64_t, std::string>>* onUntil = nullptr);

// SQLite's own integrity check, then ours: each problem a line, damage
// included, and each recorded night later than `latestNight`, tomorrow's
// date (no such bound where it is ""). False, with `error`, only where the file could not be read.
bool CheckHistoryFile(History& history, const std::string& latestNight, std::vector<std::string>& problems,
                      std::string& error);
