// The history store on its own: opened, nights recorded, read back as they
// were recorded, and files that are no good history refused untouched.
#include "companion/history/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "companion/history/files.h"
#include "crafted_history.h"
#include "test_support.h"

namespace {

Standing Player(int64_t record, const std::string& name, int32_t score, int32_t cash = 1000,
                const std::string& ip = "001.002.003.004") {
  return {record, name, ip, cash, score};
}

KindTotals Totals(int64_t humans, int64_t banks = 0) {
  KindTotals totals;
  totals.humans = humans;
  totals.nonHumans = totals.banks = banks;
  return totals;
}

// A night as read back: "record name ip cash score" a player.
struct Night {
  std::string night;
  std::vector<std::string> players;
  bool operator==(const Night& other) const { return night == other.night && players == other.players; }
};

void PrintTo(const Night& n, std::ostream* out) {
  *out << n.night << ":";
  for (const std::string& p : n.players) *out << " [" << p << "]";
}

std::string Shown(const Standing& s) {
  return std::to_string(s.record) + " " + s.name + " " + s.gameIp + " " + std::to_string(s.cash) + " " +
         std::to_string(s.score);
}

Night Expected(const std::string& night, const std::vector<Standing>& players) {
  Night n{night, {}};
  for (const Standing& p : players) n.players.push_back(Shown(p));
  return n;
}

// A history opened for the length of a test, closed when it goes.
struct Opened {
  std::string error;  // before `history`, which is opened with it
  HistoryHandle history;
  Opened(const std::string& path, HistoryUse use) : history(OpenHistory(path, use, error)) {}
};

// Every night from `since` to `until`, or the reason none could be read.
std::vector<Night> ReadBack(const std::string& path, std::string& error, const std::string& since = "",
                            const std::string& until = "") {
  std::vector<Night> nights;
  Opened opened(path, HistoryReading);
  if (!opened.history) {
    error = opened.error;
    return nights;
  }
  VisitNights(
      *opened.history, since, until,
      [&](const std::string& night, const std::vector<Standing>& players) {
        nights.push_back(Expected(night, players));
      },
      error);
  return nights;
}

void RecordAll(const std::string& path, const std::vector<std::pair<std::string, std::vector<Standing>>>& nights) {
  Opened opened(path, HistoryWriting);
  ASSERT_NE(opened.history, nullptr) << opened.error;
  for (const auto& night : nights) {
    std::string error;
    ASSERT_TRUE(RecordNight(*opened.history, night.first, night.second,
                            Totals(static_cast<int64_t>(night.second.size())), error))
        << night.first << ": " << error;
  }
}

// Records `nights` in order and reads the whole history back, which must be
// those nights as recorded; the nights expected, for the reads of parts.
std::vector<Night> RecordedAndReadWhole(const std::string& path,
                                        const std::vector<std::pair<std::string, std::vector<Standing>>>& nights) {
  RecordAll(path, nights);
  std::string error;
  std::vector<Night> expected;
  for (const auto& night : nights) expected.push_back(Expected(night.first, night.second));
  EXPECT_EQ(ReadBack(path, error), expected);
  EXPECT_EQ(error, "");
  return expected;
}

TEST(HistoryStore, NightsReadBackAsRecorded) {
  ScratchDir dir;
  const std::string path = dir / "history.sqlite";
  const std::vector<std::pair<std::string, std::vector<Standing>>> nights = {
      {"2026-01-10", {Player(1, "Ann", 100), Player(2, "Bob", 50), Player(4, "Dee", 10)}},
      {"2026-01-11", {Player(1, "Ann", 100), Player(2, "Bob", 200), Player(4, "Dee", 10)}},
      // Record 2 reused under a new name; Dee away for a night.
      {"2026-01-12", {Player(1, "Ann", 100), Player(2, "Eve", 300)}},
      {"2026-01-13", {Player(1, "Ann", 100), Player(2, "Eve", 300), Player(4, "Dee", 150, 7)}},
  };
  const std::vector<Night> expected = RecordedAndReadWhole(path, nights);
  std::string error;
  // Bounds take the nights between them, both included.
  EXPECT_EQ(ReadBack(path, error, "2026-01-11", "2026-01-12"), (std::vector<Night>{expected[1], expected[2]}));
  EXPECT_EQ(ReadBack(path, error, "2026-01-13"), (std::vector<Night>{expected[3]}));
  EXPECT_EQ(ReadBack(path, error, "", "2026-01-10"), (std::vector<Night>{expected[0]}));
  EXPECT_EQ(ReadBack(path, error, "2026-02-01"), std::vector<Night>{});
  EXPECT_EQ(error, "");

  Opened opened(path, HistoryReading);
  ASSERT_NE(opened.history, nullptr) << opened.error;
  std::vector<NightTotals> totals;
  ASSERT_TRUE(ReadNightTotals(*opened.history, totals, error)) << error;
  ASSERT_EQ(totals.size(), 4u);
  EXPECT_EQ(totals[2].night, "2026-01-12");
  EXPECT_EQ(totals[2].totals.humans, 2);
  // Each player's last night before a night: Dee's before the 13th is the 11th.
  std::vector<std::string> last;
  ASSERT_TRUE(VisitLastNightsBefore(
      *opened.history, "2026-01-13",
      [&](int64_t record, const std::string& name, const std::string& night) {
        last.push_back(std::to_string(record) + " " + name + " " + night);
      },
      error))
      << error;
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last,
            (std::vector<std::string>{"1 Ann 2026-01-12", "2 Bob 2026-01-11", "2 Eve 2026-01-12", "4 Dee 2026-01-11"}));
  std::vector<BestScore> best;
  ASSERT_TRUE(ReadHallOfFame(*opened.history, 3, best, error)) << error;
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].name + " " + std::to_string(best[0].score) + " " + best[0].night, "Eve 300 2026-01-12");
  EXPECT_EQ(best[1].name + " " + std::to_string(best[1].score) + " " + best[1].night, "Bob 200 2026-01-11");
  EXPECT_EQ(best[2].name + " " + std::to_string(best[2].score) + " " + best[2].night, "Dee 150 2026-01-13");
  std::vector<std::string> problems;
  ASSERT_TRUE(CheckHistoryFile(*opened.history, "", problems, error)) << error;
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// A standing is kept once for a run of nights in which it stays the same:
// any one thing about a player that changes, alone, starts a new run, and
// the next night reads back with the new value.
TEST(HistoryStore, EachChangeAloneReadsBackTheNextNight) {
  const Standing before = Player(3, "Cid", 50, 1000, "001.002.003.004");
  const struct {
    const char* name;
    Standing after;
  } cases[] = {
      {"cash", Player(3, "Cid", 50, 999)},
      {"cash to a negative amount", Player(3, "Cid", 50, -1000)},
      {"score", Player(3, "Cid", 51)},
      {"game address", Player(3, "Cid", 50, 1000, "001.002.003.005")},
      {"name, a new player", Player(3, "Cis", 50)},
      {"nothing", before},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "history.sqlite";
    const Standing other = Player(1, "Ann", 7);
    RecordAll(path,
              {{"2026-01-10", {other, before}}, {"2026-01-11", {other, c.after}}, {"2026-01-12", {other, c.after}}});
    std::string error;
    EXPECT_EQ(ReadBack(path, error),
              (std::vector<Night>{Expected("2026-01-10", {other, before}), Expected("2026-01-11", {other, c.after}),
                                  Expected("2026-01-12", {other, c.after})}))
        << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
}

// A night recorded between two others, or again, leaves every other night
// as it was.
TEST(HistoryStore, NightsBetweenAndAgainLeaveTheOthersAsTheyWere) {
  const std::vector<Standing> a = {Player(1, "Ann", 1), Player(2, "Bob", 2)};
  const std::vector<Standing> b = {Player(1, "Ann", 1, 5), Player(2, "Bob", 2)};
  const std::vector<Standing> c = {Player(2, "Bob", 3)};
  ScratchDir dir;
  const std::string path = dir / "history.sqlite";
  RecordAll(path, {{"2026-01-10", a}, {"2026-01-12", a}, {"2026-01-11", b}, {"2026-01-12", c}, {"2026-01-10", b}});
  std::string error;
  EXPECT_EQ(ReadBack(path, error),
            (std::vector<Night>{Expected("2026-01-10", b), Expected("2026-01-11", b), Expected("2026-01-12", c)}));
  EXPECT_EQ(error, "");
}

// Each row `sql` gives, its `columns` as text, a space between them.
std::vector<std::string> RowsOf(const std::string& path, const char* sql, int columns) {
  std::vector<std::string> rows;
  std::string why;
  EXPECT_TRUE(ConfineHistoryFiles(path, why)) << why;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &query, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(query) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < columns; ++i)
      row += std::string(i ? " " : "") + reinterpret_cast<const char*>(sqlite3_column_text(query, i));
    rows.push_back(row);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  ReleaseHistoryFiles();
  return rows;
}

// Every row of the runs table, in key order, as "last record name first ip cash score".
std::vector<std::string> RunRows(const std::string& path) {
  return RowsOf(path,
                "SELECT last, record, CAST(name AS TEXT), first, CAST(gameIp AS TEXT), cash, score FROM runs "
                "ORDER BY last, record, name",
                7);
}

// Those, then each run's link in its player's chain, as "[before] last
// record name", and every player's row, as "player record name last".
std::vector<std::string> StoredRuns(const std::string& path) {
  std::vector<std::string> rows = RunRows(path);
  for (const char* sql : {"SELECT '[' || before || ']', last, record, CAST(name AS TEXT) FROM runs "
                          "ORDER BY last, record, name",
                          "SELECT 'player', record, CAST(name AS TEXT), last FROM players ORDER BY record, name"})
    for (const std::string& row : RowsOf(path, sql, 4)) rows.push_back(row);
  return rows;
}

// The nights that keep ranks of their own, as "night part bytes" a row.
std::vector<std::string> StoredRanks(const std::string& path) {
  return RowsOf(path, "SELECT night, part, hex(scores) FROM ranks ORDER BY night, part", 3);
}

// Nights with everything a forgotten night can be to a player: the same on
// both sides of it, changed on it and back again, there only on it, first
// seen on it, last seen on it, and a record reused under a new name on it.
const std::vector<std::pair<std::string, std::vector<Standing>>>& FiveNights() {
  static const std::vector<std::pair<std::string, std::vector<Standing>>> nights = {
      {"2026-01-10", {Player(1, "Ann", 1), Player(2, "Bob", 5), Player(5, "Fay", 9), Player(6, "Gus", 4)}},
      {"2026-01-11", {Player(1, "Ann", 1), Player(2, "Bob", 6), Player(3, "Cid", 7), Player(5, "Fay", 9)}},
      {"2026-01-12",
       {Player(1, "Ann", 1), Player(2, "Bob", 5), Player(3, "Cid", 8), Player(4, "Dee", 2), Player(6, "Hal", 1)}},
      {"2026-01-13", {Player(1, "Ann", 1), Player(2, "Bob", 5), Player(4, "Dee", 2), Player(6, "Gus", 4)}},
      {"2026-01-14", {Player(1, "Ann", 2), Player(2, "Bob", 5), Player(4, "Dee", 3), Player(6, "Gus", 4)}},
  };
  return nights;
}

// Everything the readers give: the nights whole, their counts, each
// player's last night before the latest, each player alone, and the hall of
// fame.
std::vector<std::string> AllThatReads(const std::string& path) {
  std::vector<std::string> seen;
  std::string error;
  for (const Night& night : ReadBack(path, error)) {
    std::stringstream shown;
    PrintTo(night, &shown);
    seen.push_back(shown.str());
  }
  Opened opened(path, HistoryReading);
  EXPECT_NE(opened.history, nullptr) << opened.error;
  if (!opened.history) return seen;
  std::vector<NightTotals> totals;
  EXPECT_TRUE(ReadNightTotals(*opened.history, totals, error)) << error;
  for (const NightTotals& night : totals) seen.push_back(night.night + " " + std::to_string(night.totals.humans));
  // Each night's ranks are its scores, best first.
  EXPECT_TRUE(HoldsRanks(*opened.history));
  VisitNights(
      *opened.history, "", "",
      [&](const std::string& night, const std::vector<Standing>& players) {
        std::vector<int32_t> scores, ranks;
        for (const Standing& p : players) scores.push_back(p.score);
        std::sort(scores.begin(), scores.end(), std::greater<int32_t>());
        std::string why;
        EXPECT_TRUE(ReadRanks(*opened.history, night, ranks, why)) << why;
        EXPECT_EQ(ranks, scores) << night;
        std::string line = "ranks " + night;
        for (int32_t r : ranks) line += " " + std::to_string(r);
        seen.push_back(line);
      },
      error);
  EXPECT_TRUE(VisitLastNightsBefore(
      *opened.history, "2026-01-15",
      [&](int64_t record, const std::string& name, const std::string& night) {
        seen.push_back("last " + std::to_string(record) + " " + name + " " + night);
      },
      error));
  const std::vector<int64_t> records = {2, 6};
  EXPECT_TRUE(VisitLastNightsBefore(
      *opened.history, "2026-01-13",
      [&](int64_t record, const std::string& name, const std::string& night) {
        seen.push_back("last of " + std::to_string(record) + " " + name + " " + night);
      },
      error, &records));
  std::vector<std::pair<int64_t, std::string>> players;
  EXPECT_TRUE(VisitPlayers(
      *opened.history,
      [&](int64_t record, const std::string& name) {
        players.push_back({record, name});
      },
      error));
  for (const auto& player : players) {
    std::string line = "player " + std::to_string(player.first) + " " + player.second;
    for (const auto& window : std::vector<std::pair<std::string, std::string>>{{"", ""}, {"2026-01-12", "2026-01-13"}})
      EXPECT_TRUE(VisitPlayerRuns(
          *opened.history, player.first, player.second, window.first, window.second,
          [&](const std::string& first, const std::string& last, const Standing& s) {
            line += " [" + first + " " + last + " " + Shown(s) + "]";
          },
          error))
          << error;
    for (const char* before : {"2026-01-11", "2026-01-13", "2026-01-15"}) {
      bool found = false;
      std::string first, last;
      Standing s;
      EXPECT_TRUE(ReadRunBefore(*opened.history, player.first, player.second, before, found, first, last, s, error));
      line += found ? " (" + first + " " + last + " " + Shown(s) + ")" : " ()";
    }
    seen.push_back(line);
  }
  std::sort(seen.begin(), seen.end());
  std::vector<BestScore> best;
  EXPECT_TRUE(ReadHallOfFame(*opened.history, 10, best, error)) << error;
  for (const BestScore& b : best) seen.push_back("best " + b.name + " " + std::to_string(b.score) + " " + b.night);
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckHistoryFile(*opened.history, "", problems, error)) << error;
  for (const std::string& problem : problems) seen.push_back("problem " + problem);
  EXPECT_EQ(error, "");
  return seen;
}

// A night forgotten, wherever it lies and however the nights came in,
// leaves the history as if it had never been recorded: every reader gives
// the same, and nights recorded in order are even stored the same.
TEST(HistoryStore, ForgottenNightIsAsIfNeverRecorded) {
  const auto& n = FiveNights();
  const struct {
    const char* name;
    std::vector<size_t> recorded;  // indexes into n, in the order recorded
    size_t forgotten;
    bool inOrder;
  } cases[] = {
      {"the first", {0, 1, 2, 3, 4}, 0, true},
      {"a middle one, between two alike", {0, 1, 2, 3, 4}, 1, true},
      {"a middle one, all but Ann changed", {0, 1, 2, 3, 4}, 2, true},
      {"the last", {0, 1, 2, 3, 4}, 4, true},
      {"the only one", {2}, 2, true},
      {"one recorded last, between others", {0, 2, 3, 4, 1}, 1, false},
      {"one recorded out of order", {4, 0, 3, 1, 2}, 3, false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string mended = dir / "mended.sqlite", never = dir / "never.sqlite";
    std::vector<std::pair<std::string, std::vector<Standing>>> all, rest;
    for (size_t i : c.recorded) all.push_back(n[i]);
    for (size_t i : c.recorded)
      if (i != c.forgotten) rest.push_back(n[i]);
    if (c.inOrder) std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    RecordAll(mended, all);
    if (!rest.empty()) RecordAll(never, rest);
    {
      Opened opened(mended, HistoryMending);
      ASSERT_NE(opened.history, nullptr) << c.name << ": " << opened.error;
      bool recorded = false;
      std::string error;
      EXPECT_TRUE(ForgetNight(*opened.history, n[c.forgotten].first, recorded, error)) << c.name << ": " << error;
      EXPECT_TRUE(recorded) << c.name;
    }
    if (rest.empty()) {
      std::string error;
      EXPECT_EQ(ReadBack(mended, error), std::vector<Night>{}) << c.name;
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(StoredRuns(mended), std::vector<std::string>{}) << c.name;
      continue;
    }
    EXPECT_EQ(AllThatReads(mended), AllThatReads(never)) << c.name;
    // Ranks are kept only where they change, however the nights came.
    EXPECT_EQ(StoredRanks(mended), StoredRanks(never)) << c.name;
    if (c.inOrder) {
      EXPECT_EQ(StoredRuns(mended), StoredRuns(never)) << c.name;
    }
    // Recorded again, the night is back as it was.
    RecordAll(mended, {n[c.forgotten]});
    RecordAll(never, {n[c.forgotten]});
    EXPECT_EQ(AllThatReads(mended), AllThatReads(never)) << c.name;
  }
}

// A night that is not recorded is nothing to forget: the file stays as it
// was, byte for byte.
TEST(HistoryStore, NightNotRecordedIsNotForgottenAndTheFileStaysAsItWas) {
  ScratchDir dir;
  const std::string path = dir / "history.sqlite";
  RecordAll(path, {FiveNights()[0], FiveNights()[2]});
  const std::string before = ReadFileBytes(path);
  for (const char* night : {"2026-01-09", "2026-01-11", "2026-01-13"}) {
    Opened opened(path, HistoryMending);
    ASSERT_NE(opened.history, nullptr) << opened.error;
    bool recorded = true;
    std::string error;
    EXPECT_TRUE(ForgetNight(*opened.history, night, recorded, error)) << night << ": " << error;
    EXPECT_FALSE(recorded) << night;
  }
  EXPECT_TRUE(ReadFileBytes(path) == before);
}

// The check names each night later than the latest a history takes, and
// only those: the latest itself is a night that may have come.
TEST(HistoryStore, CheckNamesEachNightLaterThanTheLatest) {
  ScratchDir dir;
  const std::string path = dir / "history.sqlite";
  RecordAll(path, {FiveNights()[0], FiveNights()[2], FiveNights()[3], FiveNights()[4]});
  const struct {
    const char* latest;
    std::vector<std::string> problems;
  } cases[] = {
      {"", {}},
      {"2026-01-14", {}},
      {"2026-01-13",
       {"2026-01-14: a night later than tomorrow (2026-01-13); 'cinderlattice forget --night 2026-01-14' removes it"}},
      {"2026-01-11",
       {"2026-01-12: a night later than tomorrow (2026-01-11); 'cinderlattice forget --night 2026-01-12' removes it",
        "2026-01-13: a night later than tomorrow (2026-01-11); 'cinderlattice forget --night 2026-01-13' removes it",
        "2026-01-14: a night later than tomorrow (2026-01-11); 'cinderlattice forget --night 2026-01-14' removes it"}},
  };
  Opened opened(path, HistoryReading);
  ASSERT_NE(opened.history, nullptr) << opened.error;
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    std::string error;
    EXPECT_TRUE(CheckHistoryFile(*opened.history, c.latest, problems, error)) << c.latest << ": " << error;
    EXPECT_EQ(problems, c.problems) << c.latest;
  }
}

// A night's standings packed for recording read back as they were added,
// whatever their values, across the blocks that hold them.
TEST(HistoryStore, PackedStandingsReadBackAsAdded) {
  std::vector<Standing> added = {Player(1, "Ann", INT32_MIN, INT32_MAX, ""),
                                 Player(INT64_MAX, "", INT32_MAX, INT32_MIN),
                                 Player(3, std::string(300, 'x'), -1, 0, std::string("\0\xff", 2))};
  for (int64_t i = 0; i < 100000; ++i)
    added.push_back(Player(10 + i * 3, "P" + std::to_string(i), static_cast<int32_t>(i * 7919 % 100003) - 50000));
  PackedStandings packed;
  for (const Standing& s : added) AddStanding(packed, s);
  EXPECT_EQ(packed.count, added.size());
  EXPECT_GT(packed.blocks.size(), 1u);
  StandingCursor cursor;
  Standing s;
  std::vector<std::string> read;
  while (NextStanding(packed, cursor, s)) read.push_back(Shown(s));
  std::vector<std::string> expected;
  for (const Standing& a : added) expected.push_back(Shown(a));
  EXPECT_EQ(read, expected);
}

// However its nights came, recorded among the others, again or forgotten,
// a history stores exactly what the same nights recorded in order do: the
// runs that reach the latest night open, every other run ending on its
// last night, and ranks only where they change.
TEST(HistoryStore, NightsInAnyOrderStoreWhatNightsInOrderDo) {
  const std::vector<Standing> a = {Player(1, "Ann", 1), Player(2, "Bob", 2), Player(3, "Cid", 3)};
  const std::vector<Standing> b = {Player(1, "Ann", 1, 5), Player(2, "Bob", 2), Player(4, "Dee", 4)};
  const std::vector<Standing> c = {Player(2, "Bob", 3), Player(3, "Cid", 3)};
  using Nights = std::vector<std::pair<std::string, std::vector<Standing>>>;
  const struct {
    const char* name;
    Nights recorded;
    const char* forgotten;  // then, where not null
    Nights inOrder;
  } cases[] = {
      {"between two",
       {{"2026-01-10", a}, {"2026-01-12", a}, {"2026-01-11", b}},
       nullptr,
       {{"2026-01-10", a}, {"2026-01-11", b}, {"2026-01-12", a}}},
      {"before all",
       {{"2026-01-11", b}, {"2026-01-12", c}, {"2026-01-10", a}},
       nullptr,
       {{"2026-01-10", a}, {"2026-01-11", b}, {"2026-01-12", c}}},
      {"the latest again",
       {{"2026-01-10", a}, {"2026-01-11", b}, {"2026-01-11", c}},
       nullptr,
       {{"2026-01-10", a}, {"2026-01-11", c}}},
      {"an earlier one again",
       {{"2026-01-10", a}, {"2026-01-11", b}, {"2026-01-10", c}},
       nullptr,
       {{"2026-01-10", c}, {"2026-01-11", b}}},
      {"the latest forgotten",
       {{"2026-01-10", a}, {"2026-01-11", b}, {"2026-01-12", c}},
       "2026-01-12",
       {{"2026-01-10", a}, {"2026-01-11", b}}},
      {"one between forgotten",
       {{"2026-01-10", a}, {"2026-01-11", b}, {"2026-01-12", a}},
       "2026-01-11",
       {{"2026-01-10", a}, {"2026-01-12", a}}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string made = dir / "made.sqlite", inOrder = dir / "in-order.sqlite";
    RecordAll(made, c.recorded);
    if (c.forgotten) {
      Opened opened(made, HistoryMending);
      ASSERT_NE(opened.history, nullptr) << opened.error;
      bool recorded = false;
      std::string error;
      ASSERT_TRUE(ForgetNight(*opened.history, c.forgotten, recorded, error)) << error;
    }
    RecordAll(inOrder, c.inOrder);
    EXPECT_EQ(StoredRuns(made), StoredRuns(inOrder)) << c.name;
    EXPECT_EQ(StoredRanks(made), StoredRanks(inOrder)) << c.name;
    // Open are exactly the runs of the latest night's players.
    EXPECT_EQ(RowsOf(made, "SELECT count(*) FROM runs WHERE last = 'open'", 1),
              std::vector<std::string>{std::to_string(c.inOrder.back().second.size())})
        << c.name;
    EXPECT_EQ(RowsOf(made, "SELECT count(*) FROM runs WHERE last = (SELECT max(night) FROM nights)", 1),
              std::vector<std::string>{"0"})
        << c.name;
  }
}

// However the nights come, among the others, again or forgotten, each
// player's chain of runs and row are those the nights in order make: through
// players who leave and come back, and a record taken by another name; and
// the check finds nothing in them.
TEST(HistoryStore, ChainsOfNightsInAnyOrderAreThoseOfNightsInOrder) {
  const auto& n = FiveNights();
  // Night `night` recorded with the standings of night `as`; forgotten where `as` is -1.
  struct Step {
    size_t night;
    int as;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"backwards", {{4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 0}}},
      {"each between two", {{0, 0}, {4, 4}, {2, 2}, {1, 1}, {3, 3}}},
      {"again with another night's standings",
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {2, 0}, {1, 4}, {4, 2}, {0, 3}}},
      {"forgotten among the others", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {2, -1}, {0, -1}, {4, -1}}},
      {"forgotten and recorded again", {{0, 0}, {2, 2}, {1, 1}, {3, 3}, {1, -1}, {4, 4}, {1, 1}, {3, -1}}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string made = dir / "made.sqlite", inOrder = dir / "in-order.sqlite";
    std::map<std::string, std::vector<Standing>> nights;
    for (const Step& step : c.steps) {
      const std::string& night = n[step.night].first;
      if (step.as < 0) {
        Opened opened(made, HistoryMending);
        ASSERT_NE(opened.history, nullptr) << opened.error;
        bool recorded = false;
        std::string error;
        ASSERT_TRUE(ForgetNight(*opened.history, night, recorded, error)) << error;
        nights.erase(night);
      } else {
        RecordAll(made, {{night, n[static_cast<size_t>(step.as)].second}});
        nights[night] = n[static_cast<size_t>(step.as)].second;
      }
    }
    RecordAll(inOrder, {nights.begin(), nights.end()});
    EXPECT_EQ(StoredRuns(made), StoredRuns(inOrder)) << c.name;
    const std::vector<std::string> seen = AllThatReads(made);
    EXPECT_EQ(seen, AllThatReads(inOrder)) << c.name;
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](const std::string& line) { return line.rfind("problem", 0) == 0; }),
        0)
        << c.name;
  }
}

// Chains no recording makes: a link to no run, or one that does not go back
// in time, is damage to every reader that walks it, and the check's; a run
// left off its player's chain, or a player's row gone, the check's finding.
TEST(HistoryStore, ChainsNoRecordingMakesAreFound) {
  // Ann's runs: 10 to 11, 12, then 13 on; Bob the same throughout.
  const std::vector<std::pair<std::string, std::vector<Standing>>> nights = {
      {"2026-01-10", {Player(1, "Ann", 1), Player(2, "Bob", 5)}},
      {"2026-01-11", {Player(1, "Ann", 1), Player(2, "Bob", 5)}},
      {"2026-01-12", {Player(1, "Ann", 2), Player(2, "Bob", 5)}},
      {"2026-01-13", {Player(1, "Ann", 3), Player(2, "Bob", 5)}},
  };
  const std::string damaged = "damaged (runs of nights no history holds)", odd = "damaged (a value no history holds)",
                    offChain = "1 runs of standings are not in their player's chain of runs";
  const std::string whole = "Ann 10-11 1, Ann 12-12 2, Ann 13-13 3, Bob 10-13 5";
  const struct {
    const char* name;
    const char* sql;
    std::string read;  // both players' runs, or the reason they could not be read
    std::string problem;
  } cases[] = {
      {"as recorded", "SELECT 1", whole, ""},
      {"a link to no run", "UPDATE runs SET before = '2026-01-09' WHERE record = 1 AND last = 'open'", damaged,
       damaged},
      {"a link ahead, round in a loop",
       "UPDATE runs SET before = '2026-01-12' WHERE record = 1 AND last = '2026-01-11'", damaged, damaged},
      {"a link to the run itself", "UPDATE runs SET before = '2026-01-12' WHERE record = 1 AND last = '2026-01-12'",
       damaged, damaged},
      {"a link that is no night", "UPDATE runs SET before = 'soon' WHERE record = 1 AND last = 'open'", odd, odd},
      {"a player's row naming no run", "UPDATE players SET last = '2026-01-12' WHERE record = 2", damaged, damaged},
      {"a player's row of no night", "UPDATE players SET last = x'00' WHERE record = 2", odd, odd},
      {"a player's row naming an earlier run", "UPDATE players SET last = '2026-01-12' WHERE record = 1",
       "Ann 10-11 1, Ann 12-12 2, Bob 10-13 5", offChain},
      {"a run left off its chain", "UPDATE runs SET before = '2026-01-11' WHERE record = 1 AND last = 'open'",
       "Ann 10-11 1, Ann 13-13 3, Bob 10-13 5", offChain},
      {"a player's row gone", "DELETE FROM players WHERE record = 2", "Ann 10-11 1, Ann 12-12 2, Ann 13-13 3",
       offChain},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "history.sqlite";
    RecordAll(path, nights);
    Craft(path, c.sql);
    const std::string crafted = ReadFileBytes(path);
    {
      Opened opened(path, HistoryReading);
      ASSERT_NE(opened.history, nullptr) << c.name << ": " << opened.error;
      std::string read, error;
      std::vector<std::pair<int64_t, std::string>> players;
      VisitPlayers(
          *opened.history,
          [&](int64_t record, const std::string& name) {
            players.push_back({record, name});
          },
          error);
      for (const auto& player : players)
        if (error.empty())
          VisitPlayerRuns(
              *opened.history, player.first, player.second, "", "",
              [&](const std::string& first, const std::string& last, const Standing& s) {
                read += (read.empty() ? "" : ", ") + s.name + " " + first.substr(8) + "-" + last.substr(8) + " " +
                        std::to_string(s.score);
              },
              error);
      EXPECT_EQ(error.empty() ? read : error, c.read) << c.name;
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckHistoryFile(*opened.history, "", problems, error)) << c.name << ": " << error;
      EXPECT_EQ(problems, c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem})
          << c.name;
    }
    EXPECT_TRUE(ReadFileBytes(path) == crafted) << c.name;
  }
}

// Runs of one player that no recording makes: each refused as damaged when
// read, whichever nights are asked for.
TEST(HistoryStore, RunsNoRecordingMakesAreRefusedAsDamaged) {
  // Ann: 10 and 11 the same, changed on 12; Bob the same throughout.
  const std::vector<std::pair<std::string, std::vector<Standing>>> nights = {
      {"2026-01-10", {Player(1, "Ann", 1), Player(2, "Bob", 5)}},
      {"2026-01-11", {Player(1, "Ann", 1), Player(2, "Bob", 5)}},
      {"2026-01-12", {Player(1, "Ann", 2), Player(2, "Bob", 5)}},
  };
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"a run beginning on the night the one before it ends",
       "UPDATE runs SET first = '2026-01-11' WHERE record = 1 AND last = 'open'"},
      {"a run beginning before the one before it ends",
       "UPDATE runs SET first = '2026-01-10' WHERE record = 1 AND last = 'open'"},
      {"a run that ends before it begins",
       "UPDATE runs SET first = '2026-01-12', last = '2026-01-11' WHERE record = 2"},
      {"two players on one record", "UPDATE runs SET record = 1 WHERE record = 2"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "history.sqlite";
    RecordAll(path, nights);
    std::string error;
    ASSERT_EQ(ReadBack(path, error).size(), 3u) << c.name;
    ASSERT_EQ(error, "") << c.name;
    Craft(path, c.sql);
    const std::string crafted = ReadFileBytes(path);
    ReadBack(path, error);
    EXPECT_EQ(error, "damaged (runs of nights no history holds)") << c.name;
    {
      Opened opened(path, HistoryReading);
      ASSERT_NE(opened.history, nullptr) << c.name << ": " << opened.error;
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckHistoryFile(*opened.history, "", problems, error)) << c.name;
      EXPECT_NE(std::find(problems.begin(), problems.end(), "damaged (runs of nights no history holds)"),
                problems.end())
          << c.name;
    }
    EXPECT_TRUE(ReadFileBytes(path) == crafted) << c.name;
  }
}

// Ranks no recording makes: malformed ones are damage to every reader of
// them, and ranks that are not the night's scores are the check's finding.
TEST(HistoryStore, RanksNoRecordingMakesAreFound) {
  // Ann's score changes on 12; 11 keeps 10's ranks.
  const std::vector<std::pair<std::string, std::vector<Standing>>> nights = {
      {"2026-01-10", {Player(1, "Ann", 1), Player(2, "Bob", 5)}},
      {"2026-01-11", {Player(1, "Ann", 1), Player(2, "Bob", 5)}},
      {"2026-01-12", {Player(1, "Ann", 7), Player(2, "Bob", 5)}},
  };
  const char* const damaged = "damaged (ranks no history holds)";
  const struct {
    const char* name;
    const char* sql;
    const char* read;                   // what reading 2026-01-11's ranks gives
    std::vector<std::string> problems;  // the check's findings
  } cases[] = {
      {"a part cut short", "UPDATE ranks SET scores = x'000005' WHERE night = '2026-01-10'", damaged, {damaged}},
      {"scores out of order",
       "UPDATE ranks SET scores = x'0000000100000005' WHERE night = '2026-01-10'",
       damaged,
       {damaged}},
      {"a part that is not the first",
       "UPDATE ranks SET part = 1 WHERE night = '2026-01-10'",
       "damaged (a value no history holds)",
       {"damaged (a value no history holds)"}},
      {"a text for the scores", "UPDATE ranks SET scores = 'words' WHERE night = '2026-01-10'", damaged, {damaged}},
      // The night after, which keeps no ranks of its own, reads them too.
      {"a score too many",
       "UPDATE ranks SET scores = x'000000050000000100000000' WHERE night = '2026-01-10'",
       "5 1 0",
       {"2026-01-10: its ranks are not its players' scores", "2026-01-11: its ranks are not its players' scores"}},
      {"a night's own ranks gone",
       "DELETE FROM ranks WHERE night = '2026-01-12'",
       "5 1",
       {"2026-01-12: its ranks are not its players' scores"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "history.sqlite";
    RecordAll(path, nights);
    Craft(path, c.sql);
    const std::string crafted = ReadFileBytes(path);
    {
      Opened opened(path, HistoryReading);
      ASSERT_NE(opened.history, nullptr) << c.name << ": " << opened.error;
      std::vector<int32_t> ranks;
      std::string error, read;
      if (ReadRanks(*opened.history, "2026-01-11", ranks, error)) {
        for (int32_t r : ranks) read += (read.empty() ? "" : " ") + std::to_string(r);
      } else {
        read = error;
      }
      EXPECT_EQ(read, c.read) << c.name;
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckHistoryFile(*opened.history, "", problems, error)) << c.name << ": " << error;
      EXPECT_EQ(problems, c.problems) << c.name;
    }
    EXPECT_TRUE(ReadFileBytes(path) == crafted) << c.name;
  }
}

// The hall of fame by a night, as the page reads it: from the runs its
// ranks account for, given the night's players at the floor; each best the
// same as every run gives, whoever has left or come back since, and still
// so where the ranks do not account for the runs.
TEST(HistoryStore, HallOfFameAlongTheRanksIsEveryRunsBest) {
  // Ann's 500 is in a run that ended when she left; Cid ties Bob's 300 a
  // night later; Dee comes back lower; Eve's best is tonight's alone.
  const std::vector<std::pair<std::string, std::vector<Standing>>> nights = {
      {"2026-01-10", {Player(1, "Ann", 500), Player(2, "Bob", 300), Player(3, "Cid", 100), Player(4, "Dee", 250)}},
      {"2026-01-11", {Player(1, "Ann", 500), Player(2, "Bob", 300), Player(3, "Cid", 300)}},
      {"2026-01-12", {Player(2, "Bob", 300), Player(3, "Cid", 300), Player(5, "Eve", 50)}},
      {"2026-01-13", {Player(2, "Bob", 300, 9), Player(3, "Cid", 300), Player(4, "Dee", 200), Player(5, "Eve", 400)}},
  };
  const auto fameOf = [](History& history, const std::string& night, int32_t floor, bool alongRanks) {
    std::vector<std::pair<int64_t, std::string>> there;
    std::string error, shown;
    VisitNights(
        history, night, night,
        [&](const std::string&, const std::vector<Standing>& players) {
          for (const Standing& p : players)
            if (p.score >= floor) there.push_back({p.record, p.name});
        },
        error);
    std::vector<BestScore> best;
    if (!ReadHallOfFame(history, 3, best, error, night, floor, alongRanks ? &there : nullptr)) return error;
    for (const BestScore& b : best) shown += b.name + " " + std::to_string(b.score) + " " + b.night + "; ";
    return shown;
  };
  const struct {
    const char* name;
    const char* sql;  // made of the file once recorded, "" for none
  } cases[] = {
      {"as recorded", ""},
      // The 11th reads the 10th's ranks: one player fewer at 300 there.
      {"a night's own ranks gone", "DELETE FROM ranks WHERE night = '2026-01-11'"},
      {"a night's scores raised", "UPDATE ranks SET scores = x'000001f4000001f4000001f4' WHERE night = '2026-01-12'"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "history.sqlite";
    RecordAll(path, nights);
    if (*c.sql) Craft(path, c.sql);
    Opened opened(path, HistoryReading);
    ASSERT_NE(opened.history, nullptr) << opened.error;
    for (const auto& night : nights)
      for (const int32_t floor : {INT32_MIN, 50, 300, 301})
        EXPECT_EQ(fameOf(*opened.history, night.first, floor, true), fameOf(*opened.history, night.first, floor, false))
            << c.name << ", " << night.first << " at " << floor;
    EXPECT_EQ(fameOf(*opened.history, "2026-01-13", 300, true),
              "Ann 500 2026-01-10; Eve 400 2026-01-13; Bob 300 2026-01-10; ")
        << c.name;
    EXPECT_EQ(fameOf(*opened.history, "2026-01-12", INT32_MIN, true),
              "Ann 500 2026-01-10; Bob 300 2026-01-10; Cid 300 2026-01-11; ")
        << c.name;
  }
}

// A history longer than the reader holds at once to put its runs in order
// reads back whole as recorded, night by night as each night alone.
TEST(HistoryStore, ALongHistoryReadsWholeAsEachNightAlone) {
  std::vector<std::pair<std::string, std::vector<Standing>>> nights;
  const int days[] = {31, 28, 31};  // 2026's first months
  for (int n = 0, month = 0, day = 1; n < 70; ++n, ++day) {
    if (day > days[month]) {
      ++month;
      day = 1;
    }
    char night[32];
    std::snprintf(night, sizeof night, "2026-%02d-%02d", month + 1, day);
    std::vector<Standing> players;
    // Each player changes every few nights, some leave for a while.
    for (int p = 1; p <= 5; ++p)
      if ((n + p) % 11 != 0) players.push_back(Player(p, "P" + std::to_string(p), 10 * p + n / (p + 1)));
    nights.push_back({night, players});
  }
  ScratchDir dir;
  const std::string path = dir / "history.sqlite";
  const std::vector<Night> expected = RecordedAndReadWhole(path, nights);
  std::string error;
  for (size_t n = 0; n < nights.size(); n += 9)
    EXPECT_EQ(ReadBack(path, error, nights[n].first, nights[n].first), std::vector<Night>{expected[n]}) << n;
}

// What may not be taken for a history is refused with its reason and left
// exactly as it was.
TEST(HistoryStore, WhatIsNoHistoryIsRefusedUntouched) {
  ScratchDir good;
  RecordAll(good / "history.sqlite", {{"2026-01-10", {Player(1, "Ann", 1)}}});
  const std::string history = ReadFileBytes(good / "history.sqlite");
  const struct {
    const char* name;
    void (*make)(const std::string& path, const std::string& good);
    HistoryUse use;
    std::string reason;  // "PATH" stands for the history's path
  } cases[] = {
      {"nothing there", [](const std::string&, const std::string&) {}, HistoryReading,
       "no history there (no night has been recorded)"},
      {"a directory", [](const std::string& p, const std::string&) { std::filesystem::create_directory(p); },
       HistoryWriting, "PATH is not a regular file"},
      {"words", [](const std::string& p, const std::string&) { WriteFileBytes(p, "not a database at all\n"); },
       HistoryWriting, "not a history (not an SQLite database)"},
      {"an empty database, for reading", [](const std::string& p, const std::string&) { Craft(p, "VACUUM"); },
       HistoryReading, "not a history (an empty database)"},
      // Mending never makes a history: there is nothing in one to mend.
      {"nothing there, for mending", [](const std::string&, const std::string&) {}, HistoryMending,
       "no history there (no night has been recorded)"},
      {"an empty database, for mending", [](const std::string& p, const std::string&) { Craft(p, "VACUUM"); },
       HistoryMending, "not a history (an empty database)"},
      {"someone else's database",
       [](const std::string& p, const std::string&) { Craft(p, "CREATE TABLE notes(text)"); }, HistoryWriting,
       "not a history (an SQLite database of something else)"},
      {"a newer history",
       [](const std::string& p, const std::string& g) {
         WriteFileBytes(p, g);
         Craft(p, "PRAGMA user_version = 6");
       },
       HistoryWriting, "written by a newer cinderlattice (history version 6; this one reads up to 5)"},
      {"a table of its own",
       [](const std::string& p, const std::string& g) {
         WriteFileBytes(p, g);
         Craft(p, "CREATE TABLE extra(x)");
       },
       HistoryReading, "not a history (its tables are not a history's)"},
#ifndef _WIN32
      {"a link to a history",
       [](const std::string& p, const std::string& g) {
         WriteFileBytes(p + ".real", g);
         std::filesystem::create_symlink(p + ".real", p);
       },
       HistoryWriting, "PATH is a link; a history is never followed through one"},
#endif
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "history.sqlite";
    c.make(path, history);
    const std::string before = FileAsFound(path);
    std::string reason = c.reason;
    if (reason.compare(0, 4, "PATH") == 0) reason = path + reason.substr(4);
    {
      Opened opened(path, c.use);
      EXPECT_EQ(opened.history, nullptr) << c.name;
      EXPECT_EQ(opened.error, reason) << c.name;
    }
    EXPECT_EQ(FileAsFound(path), before) << c.name;
    EXPECT_FALSE(FileExists(path + "-journal")) << c.name;
  }
}

}  // namespace

namespace {

// The schema entries of a file, as SQLite lists them.
std::string SchemaOf(const std::string& path) {
  std::string schema;
  std::string why;
  EXPECT_TRUE(ConfineHistoryFiles(path, why)) << why;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT type || ' ' || name FROM sqlite_schema ORDER BY name", -1, &query, nullptr);
  while (sqlite3_step(query) == SQLITE_ROW)
    schema += std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))) + "\n";
  sqlite3_finalize(query);
  sqlite3_exec(
      db, "PRAGMA user_version",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += std::string("version ") + values[0] + "\n";
        return 0;
      },
      &schema, nullptr);
  sqlite3_close(db);
  ReleaseHistoryFiles();
  return schema;
}

// Nights of a few players, each changing now and then.
std::vector<std::pair<std::string, std::vector<Standing>>> TenNights() {
  std::vector<std::pair<std::string, std::vector<Standing>>> nights;
  for (int n = 0; n < 10; ++n)
    nights.push_back({"2026-03-" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1),
                      {Player(1, "Ann", 100 + 10 * (n / 3)), Player(2, "Bob", 50 + n), Player(3, "Cid", 70)}});
  nights[4].second.pop_back();  // Cid away for a night
  return nights;
}

// A history of an earlier stored form: the first, with no index, the
// second, with no ranks, the third, whose runs all end on a night, and the
// fourth, with an index by player in place of chains of runs and players.
// Readers answer from it as it is, and the first recording upgrades it,
// inside its own transaction, to exactly what a new history holds.
TEST(HistoryStore, AnEarlierFormIsReadAndUpgradedByTheNextRecording) {
  const struct {
    int version;
    const char* sql;
    const char* schema;
  } forms[] = {
      {1, "DROP TABLE ranks; DROP INDEX runsByFirst; DROP INDEX runsByPlayer; PRAGMA user_version = 1",
       "table nights\ntable runs\nversion 1\n"},
      {2, "DROP TABLE ranks; PRAGMA user_version = 2",
       "table nights\ntable runs\nindex runsByFirst\nindex runsByPlayer\nversion 2\n"},
      {3, "PRAGMA user_version = 3",
       "table nights\ntable ranks\ntable runs\nindex runsByFirst\nindex runsByPlayer\nversion 3\n"},
      {4, "", "table nights\ntable ranks\ntable runs\nindex runsByFirst\nindex runsByPlayer\nversion 4\n"},
  };
  for (const auto& form : forms) {
    ScratchDir dir;
    const std::string fresh = dir / "fresh.sqlite", old = dir / "old.sqlite";
    const auto nights = TenNights();
    RecordAll(fresh, nights);
    RecordAll(old, nights);
    Craft(old, form.version < 4 ? std::string(ClosedRunsSql) + form.sql : Form4Sql);
    EXPECT_EQ(SchemaOf(old), form.schema);
    EXPECT_EQ(RunRows(old).size(), RunRows(fresh).size());
    if (form.version < 4) {
      EXPECT_NE(RunRows(old), RunRows(fresh));
    }
    std::string error;
    for (const auto& window : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"2026-03-02", "2026-03-02"}, {"2026-03-09", ""}, {"2026-03-03", "2026-03-06"}}) {
      EXPECT_EQ(ReadBack(old, error, window.first, window.second), ReadBack(fresh, error, window.first, window.second))
          << form.version << ": " << window.first << ".." << window.second;
      EXPECT_EQ(error, "");
    }
    {
      Opened opened(old, HistoryReading);
      ASSERT_NE(opened.history, nullptr) << opened.error;
      EXPECT_EQ(HoldsRanks(*opened.history), form.version >= 3);
    }
    const std::string before = ReadFileBytes(old);
    RecordAll(old, {{"2026-03-11", {Player(1, "Ann", 500)}}});
    RecordAll(fresh, {{"2026-03-11", {Player(1, "Ann", 500)}}});
    EXPECT_NE(ReadFileBytes(old), before);
    EXPECT_EQ(SchemaOf(old), SchemaOf(fresh));
    EXPECT_EQ(SchemaOf(fresh),
              "table nights\ntable players\ntable ranks\ntable runs\nindex runsByBefore\nindex runsByFirst\n"
              "version 5\n");
    EXPECT_EQ(AllThatReads(old), AllThatReads(fresh)) << form.version;
    // The pages of what the upgrade dropped are taken by what it made: none
    // is left free to have the next writes check the file whole.
    EXPECT_EQ(RowsOf(old, "PRAGMA freelist_count", 1), std::vector<std::string>{"0"}) << form.version;
    EXPECT_EQ(StoredRanks(old), StoredRanks(fresh)) << form.version;
    EXPECT_EQ(StoredRuns(old), StoredRuns(fresh)) << form.version;
  }
}

// A window of nights reads back as the same nights of the whole, whether
// it lies early (found by the runs' first nights) or late (by their last).
TEST(HistoryStore, EveryWindowReadsAsThoseNightsOfTheWhole) {
  ScratchDir dir;
  const std::string path = dir / "history.sqlite";
  const auto nights = TenNights();
  RecordAll(path, nights);
  std::string error;
  const std::vector<Night> whole = ReadBack(path, error);
  ASSERT_EQ(whole.size(), 10u);
  for (size_t from = 0; from < whole.size(); ++from)
    for (size_t to = from; to < whole.size(); ++to) {
      const std::vector<Night> part(whole.begin() + static_cast<std::ptrdiff_t>(from),
                                    whole.begin() + static_cast<std::ptrdiff_t>(to) + 1);
      EXPECT_EQ(ReadBack(path, error, nights[from].first, nights[to].first), part) << from << ".." << to;
    }
}

}  // namespace
