// The history: nights recorded from worlds whose standings the tests
// change, read back by `history`, the pages and `check`; and files that are
// not a history, which every command refuses without writing to them.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Records `world` in `dir` as `night`; the test stops if that fails.
void Record(const ScratchDir& dir, const std::string& world, const std::string& night,
            const std::string& history = "history.sqlite") {
  WriteFileBytes(dir / "User.dat", world);
  const RunResult result = Companion(dir.path, {"record", dir.path, "--history", dir / history, "--night", night});
  ASSERT_EQ(result.status, 0) << night << ": " << result.err;
  ASSERT_EQ(result.out, "");
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

EntityRecord Player(const char* name, int32_t score, int32_t cash = 1000) {
  return HumanRecord("01-01-1999", name, "001.002.003.004", cash, score);
}
EntityRecord Empty() { return FilledRecord(KindEmpty, 0); }

// Four nights: ties, a climb, a slot reused under a new name, a player
// away for a night and back.
const std::vector<std::pair<std::string, std::string>>& FourNights() {
  static const std::vector<std::pair<std::string, std::string>> nights = {
      {"2026-01-10", GameFile({Player("Ann", 100), Player("Bob", 50), Player("Cid", 50), Player("Dee", 10),
                               FilledRecord(KindBank, 1)})},
      {"2026-01-11", GameFile({Player("Ann", 100), Player("Bob", 200), Player("Cid", 50), Player("Dee", 10),
                               FilledRecord(KindBank, 1), FilledRecord(KindHacker, 2)})},
      {"2026-01-12", GameFile({Player("Ann", 100), Player("Bob", 200), Player("Eve", 300), Empty(),
                               FilledRecord(KindBank, 1), FilledRecord(KindHacker, 2)})},
      {"2026-01-13", GameFile({Player("Ann", 100), Player("Bob", 200), Player("Eve", 300), Player("Dee", 150, 7),
                               FilledRecord(KindBank, 1)})},
  };
  return nights;
}

std::string Line(const char* night, int record, const char* name, int rank, int score, int cash, const char* change) {
  return std::string("{\"night\":\"") + night + "\",\"record\":" + std::to_string(record) + ",\"name\":\"" + name +
         "\",\"rank\":" + std::to_string(rank) + ",\"score\":" + std::to_string(score) +
         ",\"cash\":" + std::to_string(cash) + ",\"change\":" + change + "}\n";
}

// The fields each line had before the moves over several nights came: the
// lines with only those, for the tests written before them.
std::string FirstFields(const std::string& json) {
  std::string out;
  for (size_t at = 0; at < json.size();) {
    const size_t end = json.find('\n', at);
    const std::string line = json.substr(at, end - at);
    const size_t extra = line.find(",\"scoreChange\":");
    out += (extra == std::string::npos ? line : line.substr(0, extra) + "}") + "\n";
    at = end + 1;
  }
  return out;
}

const std::string FourNightsJson =
    Line("2026-01-10", 1, "Ann", 1, 100, 1000, "null") + Line("2026-01-10", 2, "Bob", 2, 50, 1000, "null") +
    Line("2026-01-10", 3, "Cid", 2, 50, 1000, "null") + Line("2026-01-10", 4, "Dee", 4, 10, 1000, "null") +
    Line("2026-01-11", 2, "Bob", 1, 200, 1000, "1") + Line("2026-01-11", 1, "Ann", 2, 100, 1000, "-1") +
    Line("2026-01-11", 3, "Cid", 3, 50, 1000, "-1") + Line("2026-01-11", 4, "Dee", 4, 10, 1000, "0") +
    // Record 3 under a new name is a new player; Dee is away.
    Line("2026-01-12", 3, "Eve", 1, 300, 1000, "null") + Line("2026-01-12", 2, "Bob", 2, 200, 1000, "-1") +
    Line("2026-01-12", 1, "Ann", 3, 100, 1000, "-1") +
    // Dee's change is against her last recorded night, 01-11.
    Line("2026-01-13", 3, "Eve", 1, 300, 1000, "0") + Line("2026-01-13", 2, "Bob", 2, 200, 1000, "0") +
    Line("2026-01-13", 4, "Dee", 3, 150, 7, "1") + Line("2026-01-13", 1, "Ann", 4, 100, 1000, "-1");

TEST(History, RanksTiesAndChangesAreThoseOfTheNightsRecorded) {
  ScratchDir dir;
  for (const auto& night : FourNights()) Record(dir, night.second, night.first);
  const RunResult json = Companion(dir.path, {"history", dir.path, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(FirstFields(json.out), FourNightsJson);

  const RunResult table = Companion(dir.path, {"history", dir.path});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("2026-01-13    3     +1 Dee                      150         +140            7\n"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("2026-01-12    1    new Eve                      300                     1,000\n"),
            std::string::npos);
  // A fall, and a place kept, read as on the ranked screens.
  EXPECT_NE(table.out.find("2026-01-12    2     -1 Bob                      200            0        1,000\n"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("2026-01-11    4      = Dee                       10            0        1,000\n"),
            std::string::npos)
      << table.out;

  // Filters show fewer lines, with the ranks and changes of everyone.
  const RunResult dee =
      Companion(dir.path, {"history", dir.path, "--json", "--player", "Dee", "--since", "2026-01-11"});
  EXPECT_EQ(FirstFields(dee.out),
            Line("2026-01-11", 4, "Dee", 4, 10, 1000, "0") + Line("2026-01-13", 4, "Dee", 3, 150, 7, "1"));
}

// Ten nights: Bob climbs from last to first, Dan is away on the ninth.
void RecordTenNights(const ScratchDir& dir) {
  for (int n = 0; n < 10; ++n) {
    std::vector<EntityRecord> players = {Player("Ann", 100), Player("Bob", 50 + 10 * n), Player("Dan", 80),
                                         Player("Annabel", 60)};
    if (n == 8) players[2] = Empty();
    Record(dir, GameFile(players), "2026-02-" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1));
  }
}

// The lines of `text` for which `keep` holds.
template <typename Keep>
std::string LinesWhere(const std::string& text, Keep keep) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at + 1);
    if (keep(line)) out += line;
    at = end + 1;
  }
  return out;
}

// One night, a window or the last nights, for the table and for JSON:
// exactly those nights' lines of the whole, with the ranks and moves of all
// the nights; and one player, whatever the case of the letters typed.
TEST(History, OneNightAWindowOrOnePlayerAreThoseLinesOfTheWhole) {
  ScratchDir dir;
  RecordTenNights(dir);
  for (const bool json : {false, true}) {
    std::vector<std::string> all = {"history", dir.path};
    if (json) all.push_back("--json");
    const RunResult whole = Companion(dir.path, all);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string header = json ? "" : whole.out.substr(0, whole.out.find('\n') + 1);
    const auto nights = [&](const std::string& from, const std::string& to) {
      return header + LinesWhere(whole.out, [&](const std::string& line) {
               const std::string night = json ? line.substr(10, 10) : line.substr(0, 10);
               return line.rfind(json ? "{" : "2", 0) == 0 && night >= from && night <= to;
             });
    };
    const struct {
      std::vector<std::string> options;
      std::string out;
    } cases[] = {
        {{"--night", "2026-02-08"}, nights("2026-02-08", "2026-02-08")},
        {{"--night", "2026-02-01"}, nights("2026-02-01", "2026-02-01")},
        {{"--since", "2026-02-03", "--until", "2026-02-05"}, nights("2026-02-03", "2026-02-05")},
        {{"--since", "2026-02-09"}, nights("2026-02-09", "2026-02-10")},
        {{"--until", "2026-02-02"}, nights("2026-02-01", "2026-02-02")},
        {{"--last", "3"}, nights("2026-02-08", "2026-02-10")},
        {{"--last", "2", "--until", "2026-02-04"}, nights("2026-02-03", "2026-02-04")},
        {{"--last", "99"}, whole.out},
        {{"--player", "bOB"},
         header + LinesWhere(whole.out,
                             [&](const std::string& line) {
                               return line.find(json ? "\"name\":\"Bob\"" : " Bob ") != std::string::npos;
                             })},
    };
    for (const auto& c : cases) {
      std::vector<std::string> args = all;
      args.insert(args.end(), c.options.begin(), c.options.end());
      const RunResult part = Companion(dir.path, args);
      EXPECT_EQ(part.status, 0) << c.options[0] << ": " << part.err;
      EXPECT_EQ(part.out, c.out) << c.options[0] << " " << c.options[1] << (json ? " --json" : "");
    }
  }
}

// A window that thousands of players arrive in, after a month and more of
// nights: each is looked up among the earlier runs, and however many there
// are, the window reads.
TEST(History, AWindowManyPlayersArriveInReads) {
  ScratchDir dir;
  const std::string few = GameFile({Player("Ann", 100), Player("Bob", 50)});
  for (int n = 0; n < 32; ++n) {
    char night[16];
    std::snprintf(night, sizeof night, "2026-%02d-%02d", 1 + n / 28, 1 + n % 28);
    Record(dir, few, night);
  }
  ASSERT_EQ(Companion(dir.path, {"sample", dir.path, "--records", "15000", "--humans", "98", "--force"}).status, 0);
  const RunResult recorded = Companion(dir.path, {"record", dir.path, "--night", "2026-02-10"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const RunResult last = Companion(dir.path, {"history", dir.path, "--json", "--last", "1"});
  ASSERT_EQ(last.status, 0) << last.err;
  const RunResult whole = Companion(dir.path, {"history", dir.path, "--json"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_GT(std::count(last.out.begin(), last.out.end(), '\n'), 14000);
  EXPECT_EQ(last.out, whole.out.substr(whole.out.size() - last.out.size()));
}

// Forty nights, Dan away from the sixth to the thirty-sixth: a window of
// the last nights has his moves from before the nights it reads.
TEST(History, AWindowLateInALongHistoryKeepsMovesFromLongBefore) {
  ScratchDir dir;
  for (int n = 0; n < 40; ++n) {
    std::vector<EntityRecord> players = {Player("Ann", 100 + n), Player("Bob", 50 + 3 * n), Player("Dan", 120 - n)};
    if (n >= 5 && n < 36) players[2] = Empty();
    char night[16];
    std::snprintf(night, sizeof night, "2026-%02d-%02d", 1 + n / 28, 1 + n % 28);
    Record(dir, GameFile(players), night);
  }
  const RunResult whole = Companion(dir.path, {"history", dir.path, "--json"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  for (const char* last : {"1", "3", "4", "5", "34"}) {
    const RunResult part = Companion(dir.path, {"history", dir.path, "--json", "--last", last});
    ASSERT_EQ(part.status, 0) << part.err;
    const size_t lines = static_cast<size_t>(std::count(part.out.begin(), part.out.end(), '\n'));
    ASSERT_GT(lines, 0u);
    EXPECT_EQ(part.out, whole.out.substr(whole.out.size() - part.out.size())) << "--last " << last;
  }
  // Dan's first night back is against his last before he left.
  EXPECT_NE(whole.out.find("{\"night\":\"2026-02-09\",\"record\":3,\"name\":\"Dan\",\"rank\":3,\"score\":84,"
                           "\"cash\":1000,\"change\":-2,\"scoreChange\":-32,\"cashChange\":0,\"change7\":-2,"
                           "\"change30\":-2}"),
            std::string::npos)
      << whole.out.substr(whole.out.size() - 2000);
}

#ifndef _WIN32  // the older history is made with the sqlite3 tool, the Linux build's
// Fifty nights of players whose scores often tie, away for a night, a week
// or more than a month, a record reused under a new name, and two records
// whose names differ only in case; recorded out of order, one forgotten.
// Each player asked for alone gets exactly the player's lines of the whole,
// for the table and for JSON, in any window, from the ranks the history
// keeps and from an older history that keeps none; and the player pages
// are the same from both.
TEST(History, EachPlayerAloneIsThoseLinesOfTheWhole) {
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  std::vector<int> order;
  for (int n = 0; n < 50; ++n) order.push_back(n);
  std::swap(order[10], order[30]);
  std::swap(order[3], order[44]);
  const auto nightOf = [](int n) {
    char night[32];
    std::snprintf(night, sizeof night, "2026-%02d-%02d", 1 + n / 28, 1 + n % 28);
    return std::string(night);
  };
  for (int n : order) {
    const int32_t tie = 100 + 10 * (n % 3);
    std::vector<EntityRecord> players = {Player("Ann", tie), Player("Bob", 90 + 4 * n),
                                         Player(n < 20 ? "Cid" : "Cy", 120 - n), Player("Dee", tie, 7 * n),
                                         Player("ann", 100 + (n * 7) % 30), Player("Eve", 110),
                                         // The best throughout; and the best from the sixteenth
                                         // night on, whose best then is in a run that goes on
                                         // past the middle night.
                                         Player("Fay", 900), Player("Gus", n < 15 ? 50 : 950)};
    if (n == 12) players[0] = Empty();
    if (n >= 5 && n < 12) players[3] = Empty();
    if (n >= 14 && n < 46) players[5] = Empty();
    Record(dir, GameFile(players), nightOf(n));
  }
  ASSERT_EQ(Companion(dir.path, {"forget", dir.path, "--night", nightOf(25)}).status, 0);
  const std::string ranked = dir / "history.sqlite", older = dir / "older.sqlite";
  WriteFileBytes(older, ReadFileBytes(ranked));
  ASSERT_EQ(
      RunIn(dir.path, {"sqlite3", older, std::string(ClosedRunsSql) + "DROP TABLE ranks; PRAGMA user_version = 2"})
          .status,
      0);
  for (const bool json : {false, true}) {
    for (const std::vector<std::string>& window : std::vector<std::vector<std::string>>{{},
                                                                                        {"--since", nightOf(40)},
                                                                                        {"--night", nightOf(12)},
                                                                                        {"--night", nightOf(45)},
                                                                                        {"--night", nightOf(46)},
                                                                                        {"--night", nightOf(31)},
                                                                                        {"--last", "9"}}) {
      std::vector<std::string> all = {"history", dir.path, "--history", ranked};
      if (json) all.push_back("--json");
      all.insert(all.end(), window.begin(), window.end());
      const RunResult whole = Companion(dir.path, all);
      ASSERT_EQ(whole.status, 0) << whole.err;
      // The same from the older form, which is ranked night by night.
      std::vector<std::string> fromOlder = all;
      fromOlder[3] = older;
      EXPECT_EQ(Companion(dir.path, fromOlder).out, whole.out) << (window.empty() ? "" : window[0]);
      const std::string header = json ? "" : whole.out.substr(0, whole.out.find('\n') + 1);
      for (const char* name : {"ANN", "bob", "Cid", "cy", "Dee", "eve", "fay", "gus"}) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string lines = LinesWhere(whole.out, [&](const std::string& line) {
          const size_t at = json ? line.find("\"name\":\"") + 8 : 23;
          if (line.size() < at + lower.size() + 1) return false;
          std::string shown = line.substr(at, lower.size() + 1);
          for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          return shown == lower + (json ? "\"" : " ");
        });
        for (const std::string& history : {ranked, older}) {
          std::vector<std::string> one = all;
          one[3] = history;
          one.insert(one.end(), {"--player", name});
          const RunResult alone = Companion(dir.path, one);
          const std::string what =
              std::string(name) + (json ? " --json " : " ") + (window.empty() ? "" : window[0]) + " " + history;
          if (lines.empty()) {
            EXPECT_EQ(alone.status, 1) << what;
            EXPECT_EQ(alone.out, "") << what;
            continue;
          }
          EXPECT_EQ(alone.status, 0) << what << ": " << alone.err;
          EXPECT_EQ(alone.out, header + lines) << what;
        }
      }
    }
  }
  // Published, from the last night and from one in the middle: the page,
  // its feeds and the player pages, and the screens.
  for (const int night : {49, 20}) {
    for (const std::string& history : {ranked, older}) {
      const std::string web = dir / ((history == ranked ? "web-ranked-" : "web-older-") + std::to_string(night));
      ASSERT_EQ(RunIn(dir.path, {"mkdir", web}).status, 0);
      const RunResult published =
          Companion(dir.path, {"scores", dir.path, "--history", history, "--night", nightOf(night), "--publish", web});
      ASSERT_EQ(published.status, 0) << published.err;
      const RunResult screen = Companion(dir.path, {"scores", dir.path, "--history", history, "--night", nightOf(night),
                                                    "--format", "ansi", "--output", web + "/s.ans"});
      ASSERT_EQ(screen.status, 0) << screen.err;
    }
    std::vector<std::string> files = {"/scores.html", "/standings.json", "/news.atom", "/s.ans"};
    for (int record = 1; record <= 8; ++record) files.push_back("/player-" + std::to_string(record) + ".html");
    const std::string suffix = "-" + std::to_string(night);
    // Eve, away on the middle night, has a page only from the last.
    for (const std::string& file : files) {
      EXPECT_EQ(FileExists(dir / ("web-ranked" + suffix + file)), night == 49 || file != "/player-6.html") << file;
      EXPECT_EQ(ReadFileBytes(dir / ("web-ranked" + suffix + file)), ReadFileBytes(dir / ("web-older" + suffix + file)))
          << night << file;
    }
  }
}

#endif

// An earlier night's page and screens, made again from the history alone:
// the same bytes as when that night was the latest.
TEST(History, AnEarlierNightIsMadeAgainAsItWasThen) {
  ScratchDir dir;
  std::vector<std::vector<std::string>> forms = {
      {"--format", "html", "--title", "My BBS"}, {"--format", "ansi", "--top", "3"}, {"--format", "utf8"}};
  std::vector<std::string> then;
  for (size_t n = 0; n < FourNights().size(); ++n) {
    Record(dir, FourNights()[n].second, FourNights()[n].first);
    if (n != 1) continue;
    for (const auto& form : forms) {
      std::vector<std::string> args = {"scores", "--history", dir / "history.sqlite"};
      args.insert(args.end(), form.begin(), form.end());
      then.push_back(Companion(dir.path, args).out);
    }
  }
  for (size_t f = 0; f < forms.size(); ++f) {
    std::vector<std::string> args = {"scores", dir.path, "--night", FourNights()[1].first};
    args.insert(args.end(), forms[f].begin(), forms[f].end());
    const RunResult again = Companion(dir.path, args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, then[f]) << forms[f][1];
  }
  const RunResult missing = Companion(dir.path, {"scores", dir.path, "--night", "2026-01-20", "--format", "html"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "cinderlattice: scores: " + dir / "history.sqlite" + ": no night 2026-01-20 is recorded\n");
}

// The moves over several nights: since the player's previous recorded
// night, and in rank over the last 7 and 30 recorded nights, null where
// the player has no night that far back.
TEST(History, MovesAreSinceThePreviousNightAndOverSevenAndThirty) {
  ScratchDir dir;
  RecordTenNights(dir);
  const RunResult json = Companion(dir.path, {"history", dir.path, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto lineOf = [&](const std::string& night, const std::string& name) {
    return LinesWhere(json.out, [&](const std::string& line) {
      return line.find("\"night\":\"" + night + "\"") != std::string::npos &&
             line.find("\"name\":\"" + name + "\"") != std::string::npos;
    });
  };
  EXPECT_EQ(lineOf("2026-02-01", "Bob"),
            "{\"night\":\"2026-02-01\",\"record\":2,\"name\":\"Bob\",\"rank\":4,\"score\":50,\"cash\":1000,\"change\":"
            "null,\"scoreChange\":null,\"cashChange\":null,\"change7\":null,\"change30\":null}\n");
  // Last on the first night, first on the eighth.
  EXPECT_EQ(lineOf("2026-02-08", "Bob"),
            "{\"night\":\"2026-02-08\",\"record\":2,\"name\":\"Bob\",\"rank\":1,\"score\":120,\"cash\":1000,\"change\":"
            "0,\"scoreChange\":10,\"cashChange\":0,\"change7\":3,\"change30\":null}\n");
  // Back after a night away: against the night before it, and 7 nights
  // before tonight, when Dan was second.
  EXPECT_EQ(lineOf("2026-02-10", "Dan"),
            "{\"night\":\"2026-02-10\",\"record\":3,\"name\":\"Dan\",\"rank\":3,\"score\":80,\"cash\":1000,\"change\":"
            "0,\"scoreChange\":0,\"cashChange\":0,\"change7\":-1,\"change30\":null}\n");
  EXPECT_EQ(lineOf("2026-02-09", "Dan"), "");
  // The table shows the score gained.
  const RunResult table = Companion(dir.path, {"history", dir.path, "--night", "2026-02-08", "--player", "BOB"});
  EXPECT_EQ(table.out,
            "Night      Rank Change Player Name            Score       Gained         Cash\n"
            "2026-02-08    1      = Bob                      120          +10        1,000\n");
}

// A name that matches no one is one line and status 1, as for grep,
// naming up to three names that start with it, then that contain it; a
// night that is not recorded likewise.
TEST(History, NoMatchIsOneLineAndStatusOne) {
  ScratchDir dir;
  RecordTenNights(dir);
  const struct {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{"--player", "an"}, "cinderlattice: history: no player named 'an'; names like it: Ann, Annabel, Dan\n"},
      {{"--player", "NNA", "--json"}, "cinderlattice: history: no player named 'NNA'; names like it: Annabel\n"},
      {{"--player", "zed"}, "cinderlattice: history: no player named 'zed'\n"},
      {{"--night", "2026-03-01"},
       "cinderlattice: history: " + dir / "history.sqlite" + ": no night 2026-03-01 is recorded\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"history", dir.path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult result = Companion(dir.path, args);
    EXPECT_EQ(result.status, 1) << c.options[1];
    EXPECT_EQ(result.out, "") << c.options[1];
    EXPECT_EQ(result.err, c.err);
  }
}

// A player in the history but on none of the nights shown is no misspelling:
// still status 1, with a line that says when the player was last recorded,
// from the ranks the history keeps and from an older form that keeps none.
TEST(History, APlayerOnNoneOfTheNightsShownSaysWhenLastRecorded) {
  ScratchDir dir;
  RecordTenNights(dir);
  // Dan, away on 02-09 and back on 02-10, has left by 02-11.
  Record(dir, GameFile({Player("Ann", 100), Player("Bob", 150), Empty(), Player("Annabel", 60)}), "2026-02-11");
  std::vector<std::string> histories = {dir / "history.sqlite"};
#ifndef _WIN32  // the older history is made with the sqlite3 tool, the Linux build's
  REQUIRE_TOOL("sqlite3");
  histories.push_back(dir / "older.sqlite");
  WriteFileBytes(histories[1], ReadFileBytes(histories[0]));
  ASSERT_EQ(RunIn(dir.path,
                  {"sqlite3", histories[1], std::string(ClosedRunsSql) + "DROP TABLE ranks; PRAGMA user_version = 2"})
                .status,
            0);
#endif
  const struct {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{"--player", "dan", "--last", "1"}, "'dan' is on none of these nights (last recorded 2026-02-10)"},
      {{"--player", "DAN", "--night", "2026-02-09", "--json"},
       "'DAN' is on none of these nights (last recorded 2026-02-10)"},
      {{"--player", "dan", "--until", "2026-01-31"}, "'dan' is on none of these nights (last recorded 2026-02-10)"},
      {{"--player", "ann", "--since", "2026-03-01"}, "'ann' is on none of these nights (last recorded 2026-02-11)"},
      {{"--player", "zed", "--last", "1"}, "no player named 'zed'"},
  };
  for (const std::string& history : histories)
    for (const auto& c : cases) {
      std::vector<std::string> args = {"history", dir.path, "--history", history};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const RunResult result = Companion(dir.path, args);
      EXPECT_EQ(result.status, 1) << c.err << " " << history;
      EXPECT_EQ(result.out, "") << c.err << " " << history;
      EXPECT_EQ(result.err, "cinderlattice: history: " + c.err + "\n") << history;
    }
}

// Rows of the page's players table as "rank move name", the move as the
// eye sees it.
std::vector<std::string> PageRows(const std::string& page) {
  std::vector<std::string> rows;
  const size_t start = page.find("<tbody>"), end = page.find("</tbody>");
  for (size_t at = page.find("<tr", start); at < end; at = page.find("<tr", at + 1)) {
    std::vector<std::string> cells;
    for (size_t cell = page.find("<td", at); cell < page.find("</tr>", at); cell = page.find("<td", cell + 1)) {
      const size_t open = page.find('>', cell) + 1;
      cells.push_back(page.substr(open, page.find("</td>", open) - open));
    }
    std::string move = cells.at(1);
    const std::string shown = "<span aria-hidden=\"true\">";
    if (move.find(shown) == 0) move = move.substr(shown.size(), move.find("</span>") - shown.size());
    rows.push_back(cells.at(0) + " " + move + " " + cells.at(2));
  }
  return rows;
}

TEST(History, PageAndScreenShowTheLatestNightWithMovesLinesAndFame) {
  ScratchDir dir;
  for (const auto& night : FourNights()) Record(dir, night.second, night.first);
  // The world has moved on since; the page shows the night recorded.
  WriteFileBytes(dir / "User.dat", GameFile({Player("Zed", 999999)}));
  const RunResult page =
      Companion(dir.path, {"scores", dir.path, "--format", "html", "--history", dir / "history.sqlite"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("Standings of 2026-01-13"), std::string::npos);
  EXPECT_EQ(page.out.find("Zed"), std::string::npos);
  EXPECT_EQ(PageRows(page.out), (std::vector<std::string>{"1 = Eve", "2 = Bob", "3 &#9650;1 Dee", "4 &#9660;1 Ann"}));
  // Score lines over the four nights: Bob's climbs from the bottom, Dee's
  // misses a night, Eve's has only the last two.
  // Each is read out first value first, and says both ends beside it.
  EXPECT_NE(page.out.find("aria-label=\"score on 4 of the last 4 nights, first 50, last 200\""), std::string::npos);
  EXPECT_NE(page.out.find("aria-label=\"score on 3 of the last 4 nights, first 10, last 150\""), std::string::npos);
  EXPECT_NE(page.out.find("aria-label=\"score on 2 of the last 4 nights, first 300, last 300\""), std::string::npos);
  EXPECT_NE(page.out.find("<title>score on 4 of the last 4 nights, first 50, last 200</title>"), std::string::npos);
  EXPECT_NE(page.out.find("<span class=\"ends\">50 &#8594; 200</span>"), std::string::npos);
  EXPECT_NE(page.out.find("<polyline points=\"1.0,16.0 30.3,2.0 59.7,2.0 89.0,2.0\"/>"), std::string::npos);
  // Hall of fame: best score ever, with the first night it was reached.
  const std::string fame = page.out.substr(page.out.find("<table id=\"fame\">"));
  EXPECT_NE(fame.find("<td class=\"n\">1</td><td>Eve</td><td class=\"n\">300</td><td>2026-01-12</td>"),
            std::string::npos);
  EXPECT_NE(fame.find("<td class=\"n\">2</td><td>Bob</td><td class=\"n\">200</td><td>2026-01-11</td>"),
            std::string::npos);
  EXPECT_NE(fame.find("<td class=\"n\">5</td><td>Cid</td><td class=\"n\">50</td><td>2026-01-10</td>"),
            std::string::npos);
  // The trends: players, total and median score on each night.
  EXPECT_NE(page.out.find("aria-label=\"Players per night on 4 nights, from 4 on 2026-01-10 to 4 on 2026-01-13\""),
            std::string::npos);
  EXPECT_NE(page.out.find("aria-label=\"Total score per night on 4 nights, from 210 on 2026-01-10 to 750 on "
                          "2026-01-13\""),
            std::string::npos);
  EXPECT_NE(page.out.find("aria-label=\"Median score per night on 4 nights, from 50 on 2026-01-10 to 175 on "
                          "2026-01-13\""),
            std::string::npos);
  EXPECT_NE(page.out.find("Made <time datetime=\""), std::string::npos);
  EXPECT_NE(page.out.find("; 4 recorded nights, 2026-01-10 to 2026-01-13.</p>"), std::string::npos);
  EXPECT_EQ(page.out.find("<script"), std::string::npos);
  EXPECT_EQ(page.out.find("http"), std::string::npos);

  const RunResult top =
      Companion(dir.path, {"scores", dir.path, "--format", "utf8", "--history", dir / "history.sqlite", "--top", "3"});
  ASSERT_EQ(top.status, 0) << top.err;
  const std::vector<std::string> lines = CrLfLines(top.out);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "  Standings of 2026-01-13");
  EXPECT_EQ(lines[5], "    1    = Eve             001.002.003.004        1,000          300");
  EXPECT_EQ(lines[7], "    3   +1 Dee             001.002.003.004            7          150");
}

// A player away for longer than the page's 30 nights moves from the rank of
// the last night the player was recorded, however long ago.
TEST(History, MoveOfAPlayerBackAfterLongAwayIsFromTheLastNightRecorded) {
  ScratchDir dir;
  std::vector<std::string> nights;
  for (int day = 1; day <= 33; ++day) {
    char night[16];
    std::snprintf(night, sizeof night, "2026-%02d-%02d", day > 31 ? 2 : 1, day > 31 ? day - 31 : day);
    nights.push_back(night);
  }
  Record(dir, GameFile({Player("Ann", 100), Player("Cid", 50)}), nights[0]);
  Record(dir, GameFile({Player("Ann", 100), Player("Cid", 50), Player("Bob", 20)}), nights[1]);
  for (size_t n = 2; n < 32; ++n) Record(dir, GameFile({Player("Ann", 100), Player("Cid", 50), Empty()}), nights[n]);
  Record(dir, GameFile({Player("Ann", 100), Player("Cid", 50), Player("Bob", 200), Player("Dan", 10)}), nights[32]);
  const RunResult page =
      Companion(dir.path, {"scores", dir.path, "--format", "html", "--history", dir / "history.sqlite"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(PageRows(page.out),
            (std::vector<std::string>{"1 &#9650;2 Bob", "2 &#9660;1 Ann", "3 &#9660;1 Cid", "4 new Dan"}));
  const RunResult list =
      Companion(dir.path, {"scores", dir.path, "--format", "utf8", "--history", dir / "history.sqlite"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(CrLfLines(list.out).at(5), "    1   +2 Bob             001.002.003.004        1,000          200");
}

// However the nights come in (late, again, in between), the history reads
// back as the same nights recorded in order.
TEST(History, NightsRecordedOutOfOrderOrAgainReadBackAsInOrder) {
  const auto& n = FourNights();
  const std::string changedLast = GameFile({Player("Ann", 5), Player("Bob", 200), Player("Eve", 1)});
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;
    std::vector<std::pair<std::string, std::string>> inOrder;
  } cases[] = {
      {"latest again", {n[0], n[1], {n[1].first, n[2].second}}, {n[0], {n[1].first, n[2].second}}},
      {"one between", {n[0], n[2], n[1]}, {n[0], n[1], n[2]}},
      {"first last", {n[3], n[2], n[1], n[0]}, {n[0], n[1], n[2], n[3]}},
      {"middle again",
       {n[0], n[1], n[2], n[3], {n[1].first, changedLast}},
       {n[0], {n[1].first, changedLast}, n[2], n[3]}},
      {"first again", {n[0], n[1], {n[0].first, n[3].second}}, {{n[0].first, n[3].second}, n[1]}},
      {"same night twice", {n[2], n[2], n[2]}, {n[2]}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const auto& step : c.steps) Record(dir, step.second, step.first, "mixed.sqlite");
    for (const auto& step : c.inOrder) Record(dir, step.second, step.first, "ordered.sqlite");
    const RunResult mixed = Companion(dir.path, {"history", "--json", "--history", dir / "mixed.sqlite"});
    const RunResult ordered = Companion(dir.path, {"history", "--json", "--history", dir / "ordered.sqlite"});
    EXPECT_EQ(mixed.status, 0) << c.name << ": " << mixed.err;
    EXPECT_EQ(mixed.out, ordered.out) << c.name;
    EXPECT_EQ(Companion(dir.path, {"check", dir.path, "--history", dir / "mixed.sqlite"}).out, "") << c.name;
  }
}

TEST(History, UnchangedNightsAddLittleAndStillReadBackWhole) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir.path, "--records", "10001", "--humans", "100", "--empty", "0"}).status,
            0);
  const std::string world = ReadFileBytes(dir / "User.dat");
  Record(dir, world, "2026-03-01");
  const size_t first = ReadFileBytes(dir / "history.sqlite").size();
  for (int day = 2; day <= 11; ++day)
    Record(dir, world, "2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
  const size_t eleven = ReadFileBytes(dir / "history.sqlite").size();
  EXPECT_LE(eleven, first + 64 * 1024) << first << " bytes after one night";
  const RunResult json = Companion(dir.path, {"history", dir.path, "--json"});
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(Count(json.out, "\n"), 11u * 10000u);
  EXPECT_EQ(Count(json.out, "\"night\":\"2026-03-11\""), 10000u);
  EXPECT_EQ(Count(json.out, "\"change\":null"), 10000u);
  EXPECT_EQ(Count(json.out, "\"change\":0,"), 10u * 10000u);
}

// A player's standing is kept once for each run of nights in which it did
// not change: cash changed alone, the score the same, is a change, and the
// nights read back with the cash of each.
TEST(History, CashChangedAloneShowsFromTheNightItChanged) {
  ScratchDir dir;
  Record(dir, GameFile({Player("Ann", 100, 1000), Player("Bob", 50)}), "2026-01-10");
  Record(dir, GameFile({Player("Ann", 100, 999), Player("Bob", 50)}), "2026-01-11");
  Record(dir, GameFile({Player("Ann", 100, 999), Player("Bob", 50)}), "2026-01-12");
  const RunResult json = Companion(dir.path, {"history", dir.path, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(FirstFields(json.out),
            Line("2026-01-10", 1, "Ann", 1, 100, 1000, "null") + Line("2026-01-10", 2, "Bob", 2, 50, 1000, "null") +
                Line("2026-01-11", 1, "Ann", 1, 100, 999, "0") + Line("2026-01-11", 2, "Bob", 2, 50, 1000, "0") +
                Line("2026-01-12", 1, "Ann", 1, 100, 999, "0") + Line("2026-01-12", 2, "Bob", 2, 50, 1000, "0"));
}

#ifndef _WIN32
// A history whose runs of one player overlap, even by a single night, was
// made by no recording: every command that reads it says it is damaged.
TEST(History, RunsOverlappingByOneNightAreDamaged) {
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  // Ann: the same on the 10th and 11th, changed on the 12th.
  Record(dir, GameFile({Player("Ann", 1), Player("Bob", 5)}), "2026-01-10");
  Record(dir, GameFile({Player("Ann", 1), Player("Bob", 5)}), "2026-01-11");
  Record(dir, GameFile({Player("Ann", 2), Player("Bob", 5)}), "2026-01-12");
  const std::string history = dir / "history.sqlite";
  ASSERT_EQ(Companion(dir.path, {"history", dir.path}).status, 0);
  // Her second run made to begin on the night the first one ends.
  const RunResult crafted =
      RunIn(dir.path, {"sqlite3", history, "UPDATE runs SET first = '2026-01-11' WHERE record = 1 AND last = 'open'"});
  ASSERT_EQ(crafted.status, 0) << crafted.err;
  const std::string bytes = ReadFileBytes(history);
  const std::string damaged = history + ": damaged (runs of nights no history holds)";
  const RunResult shown = Companion(dir.path, {"history", dir.path, "--json"});
  EXPECT_EQ(shown.status, 2);
  EXPECT_EQ(shown.err, "cinderlattice: history: " + damaged + "\n");
  EXPECT_EQ(shown.out.find("2026-01-11"), std::string::npos) << shown.out;
  const RunResult page = Companion(dir.path, {"scores", "--format", "html", "--history", history});
  EXPECT_EQ(page.status, 2);
  EXPECT_EQ(page.err, "cinderlattice: scores: " + damaged + "\n");
  const RunResult check = Companion(dir.path, {"check", dir.path, "--history", history});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(damaged + "\n"), std::string::npos) << check.out;
  EXPECT_TRUE(ReadFileBytes(history) == bytes);
}

// A player's chain of runs that leads round in a loop was made by no
// recording: a command that walks it says the history is damaged, at once,
// and the check finds it.
TEST(History, AChainOfRunsLeadingRoundIsDamaged) {
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  // Ann: the same on the 10th and 11th, changed on the 12th and the 13th.
  for (const auto& night : std::vector<std::pair<int32_t, const char*>>{
           {1, "2026-01-10"}, {1, "2026-01-11"}, {2, "2026-01-12"}, {3, "2026-01-13"}})
    Record(dir, GameFile({Player("Ann", night.first), Player("Bob", 5)}), night.second);
  const std::string history = dir / "history.sqlite";
  ASSERT_EQ(Companion(dir.path, {"history", dir.path, "--player", "Ann"}).status, 0);
  // Her first run made to follow her second, which follows it.
  const RunResult crafted =
      RunIn(dir.path,
            {"sqlite3", history, "UPDATE runs SET before = '2026-01-12' WHERE record = 1 AND first = '2026-01-10'"});
  ASSERT_EQ(crafted.status, 0) << crafted.err;
  const std::string bytes = ReadFileBytes(history);
  const std::string damaged = history + ": damaged (runs of nights no history holds)";
  for (const bool json : {false, true}) {
    std::vector<std::string> command = {"history", dir.path, "--player", "Ann"};
    if (json) command.push_back("--json");
    const RunResult shown = Companion(dir.path, command);
    EXPECT_EQ(shown.status, 2) << json;
    EXPECT_EQ(shown.out, "") << json;
    EXPECT_EQ(shown.err, "cinderlattice: history: " + damaged + "\n") << json;
  }
  EXPECT_EQ(Companion(dir.path, {"history", dir.path, "--player", "Bob"}).status, 0);
  const RunResult check = Companion(dir.path, {"check", dir.path, "--history", history});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(damaged + "\n"), std::string::npos) << check.out;
  EXPECT_TRUE(ReadFileBytes(history) == bytes);
}
#endif

// Names reach SQL only bound, and pages and JSON only escaped.
TEST(History, HostileNamesStayText) {
  ScratchDir dir;
  Record(dir,
         GameFile(
             {Player("');DROP TABLE r", 20), Player("<b>&\"\x1b[2J\x82\xF0", 10), Player("a\\b\"", 5), Player("", 1)}),
         "2026-01-10");
  const RunResult json = Companion(dir.path, {"history", dir.path, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"name\":\"');DROP TABLE r\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"name\":\"\\u003cb\\u003e\\u0026\\\"\\u001b[2J\u00e9\u2261\""), std::string::npos);
  EXPECT_NE(json.out.find("\"name\":\"a\\\\b\\\"\""), std::string::npos);
  EXPECT_NE(json.out.find("\"record\":4,\"name\":\"\","), std::string::npos);
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(Companion(dir.path, {"history", dir.path}).out.find('\x1b'), std::string::npos);
  const RunResult page = Companion(dir.path, {"scores", "--format", "html", "--history", dir / "history.sqlite",
                                              "--title", "<i>Board</i> & \"Co\""});
  EXPECT_NE(page.out.find("<td>&lt;b&gt;&amp;&quot;&#xFFFD;[2J\u00e9\u2261</td>"), std::string::npos);
  EXPECT_NE(page.out.find("<h1>&lt;i&gt;Board&lt;/i&gt; &amp; &quot;Co&quot;</h1>"), std::string::npos);
  EXPECT_EQ(page.out.find("<b>"), std::string::npos);
  EXPECT_EQ(page.out.find("<i>"), std::string::npos);
  const RunResult ansi = Companion(dir.path, {"scores", "--format", "ansi", "--history", dir / "history.sqlite"});
  // Clear and home, each line's colour and its end, and each new player's
  // move in its colour and back: nothing from a name.
  EXPECT_EQ(Count(ansi.out, "\x1b["), 2 + 2 * CrLfLines(ansi.out).size() + 2 * 4);
}

// A file at the history's name that is not a good history is refused by
// every command with one line, and nothing is written to it.
TEST(History, WhatIsNotAHistoryIsRefusedAndLeftAlone) {
  ScratchDir good;
  for (const auto& night : FourNights()) Record(good, night.second, night.first);
  const std::string history = ReadFileBytes(good / "history.sqlite");
  // SQLite's header: the page size, big-endian at offset 16.
  const size_t page = static_cast<size_t>(static_cast<uint8_t>(history[16]) << 8 | static_cast<uint8_t>(history[17]));
  ASSERT_GE(page, 512u);
  ASSERT_GE(history.size(), 3 * page);
  const auto patched = [&](size_t at, const std::string& bytes) {
    std::string file = history;
    file.replace(at, bytes.size(), bytes);
    return file;
  };
  const struct {
    const char* name;
    std::string file;
    const char* reason;
  } cases[] = {
      {"text", "not a database at all, just some words that someone left here\n",
       "not a history (not an SQLite database)"},
      {"newer version", patched(60, std::string("\0\0\0\x06", 4)),
       "written by a newer cinderlattice (history version 6; this one reads up to 5)"},
      {"someone else's database", patched(68, "XXXX"), "not a history (an SQLite database of something else)"},
      {"zero version", patched(60, std::string(4, '\0')), "not a history (its tables are not a history's)"},
      {"a damaged page", patched(page, std::string(page, '\x55')), "damaged"},
      {"cut short", history.substr(0, history.size() - page), "damaged"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", FourNights()[0].second);
    WriteFileBytes(dir / "history.sqlite", c.file);
    const std::vector<std::vector<std::string>> commands = {
        {"record", dir.path, "--night", "2026-02-01"},
        {"history", dir.path},
        {"scores", "--format", "html", "--history", dir / "history.sqlite"},
        {"check", dir.path, "--history", dir / "history.sqlite"},
    };
    for (const auto& command : commands) {
      const RunResult result = Companion(dir.path, command);
      EXPECT_EQ(result.status, command[0] == "check" && std::string(c.reason) == "damaged" ? 1 : 2)
          << c.name << ": " << command[0];
      const std::string line = command[0] == "check" && result.status == 1 ? result.out : result.err;
      EXPECT_NE(line.find(dir / "history.sqlite" + ": " + c.reason), std::string::npos)
          << c.name << ": " << command[0] << ": " << line;
      EXPECT_EQ(Count(result.err, "\n"), result.status == 2 ? 1u : 0u) << c.name << ": " << command[0];
      EXPECT_TRUE(ReadFileBytes(dir / "history.sqlite") == c.file) << c.name << ": " << command[0];
      EXPECT_FALSE(FileExists(dir / "history.sqlite-journal")) << c.name;
    }
  }
}

TEST(History, WithoutAHistoryThePageNamesNoNightButTheWorlds) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", FourNights()[0].second);
  // Every command that needs the history says plainly there is none.
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"history"}, {"scores", "--format", "html", "--history", "history.sqlite"}}) {
    const RunResult result = Companion(dir.path, command);
    EXPECT_EQ(result.status, 2) << command[0];
    EXPECT_EQ(result.err, "cinderlattice: " + command[0] +
                              ": history.sqlite: no history there (no night has been "
                              "recorded)\n");
  }
  EXPECT_FALSE(FileExists(dir / "history.sqlite"));
  const RunResult top = Companion(dir.path, {"scores", "--format", "ansi", "--top", "2", "--title", "Caf\u00e9 BBS"});
  ASSERT_EQ(top.status, 0) << top.err;
  const std::vector<std::string> lines = CrLfLines(top.out);
  ASSERT_EQ(lines.size(), 8u);
  // The screen starts clear, at home; the title keeps its e acute as code
  // page 437 has it.
  EXPECT_EQ(lines[0].rfind("\x1b[2J\x1b[H\x1b[0;36m", 0), 0u);
  EXPECT_EQ(lines[1], "\x1b[1;33m  Caf\x82 BBS\x1b[0m");
  EXPECT_EQ(lines[2].rfind("\x1b[1;33m  Standings of 2", 0), 0u) << lines[2];
  EXPECT_EQ(lines[5], "\x1b[0;32m    1      Ann             001.002.003.004        1,000          100\x1b[0m");
  EXPECT_EQ(lines[6], "\x1b[0;32m    2      Bob             001.002.003.004        1,000           50\x1b[0m");
}

TEST(History, TopListFitsACallersScreen) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir.path, "--records", "300", "--humans", "80"}).status, 0);
  Record(dir, ReadFileBytes(dir / "User.dat"), "2026-01-10");
  for (const bool withHistory : {false, true}) {
    std::vector<std::string> args = {"scores", "--format", "ansi", "--top", "17"};
    if (withHistory) args.insert(args.end(), {"--history", dir / "history.sqlite"});
    const RunResult screen = Companion(dir.path, args);
    ASSERT_EQ(screen.status, 0) << screen.err;
    const std::vector<std::string> lines = CrLfLines(screen.out);
    // 23 lines: the cursor stays on the 24th, and nothing scrolls away.
    EXPECT_EQ(lines.size(), 23u);
    for (const std::string& line : lines) {
      std::string visible = line;
      for (size_t at; (at = visible.find("\x1b[")) != std::string::npos;)
        visible.erase(at, visible.find('m', at) - at + 1);
      EXPECT_LE(visible.size(), 79u) << line;
    }
  }
  const RunResult tooMany = Companion(dir.path, {"scores", "--format", "ansi", "--top", "18"});
  EXPECT_EQ(tooMany.status, 2);
  EXPECT_EQ(tooMany.err, "cinderlattice: scores: --top for ansi is at most 17, to fit an 80x24 screen\n");
}

// A journal planted beside the history names a file in another folder for
// SQLite to open and then remove: it is refused, by every command, and the
// file stays.
TEST(History, WhatAJournalNamesIsNeverOpenedNorRemoved) {
  ScratchDir dir, elsewhere;
  Record(dir, FourNights()[0].second, FourNights()[0].first);
  const std::string history = dir / "history.sqlite", named = elsewhere / "keep";
  WriteFileBytes(named, "not to be removed\n");
  const std::string journal = HotJournalNaming(ReadFileBytes(history), named);
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"record", dir.path, "--night", "2026-02-01"},
                                             {"history", dir.path},
                                             {"scores", "--format", "html", "--history", history},
                                             {"check", dir.path, "--history", history}}) {
    WriteFileBytes(history + "-journal", journal);
    const RunResult result = Companion(dir.path, command);
    EXPECT_EQ(result.status, 2) << command[0] << ": " << result.err;
    EXPECT_EQ(result.err,
              "cinderlattice: " + command[0] + ": " + history + ": refused: its journal names another file, " + named +
                  ", as no history's journal does (remove " + history + "-journal if no record is running)\n");
    EXPECT_EQ(ReadFileBytes(named), "not to be removed\n") << command[0];
  }
}

#ifndef _WIN32
// A history someone changed with SQL of their own: a trigger that would
// empty it, a view, an index, a table of another shape. Each is refused
// before anything of it runs, and the file is left as it was.
TEST(History, SchemaOfItsOwnIsRefused) {
  REQUIRE_TOOL("sqlite3");
  ScratchDir good;
  for (const auto& night : FourNights()) Record(good, night.second, night.first);
  const std::string history = ReadFileBytes(good / "history.sqlite");
  const char* const changes[] = {
      "CREATE TRIGGER wipe AFTER INSERT ON runs BEGIN DELETE FROM nights; END;",
      "CREATE TRIGGER wipe BEFORE DELETE ON runs BEGIN DELETE FROM nights; END;",
      "CREATE VIEW nights2 AS SELECT * FROM nights;",
      "CREATE INDEX byScore ON runs(score);",
      "CREATE TABLE extra(x);",
      "ALTER TABLE nights ADD COLUMN note TEXT;",
  };
  for (const char* change : changes) {
    ScratchDir dir;
    WriteFileBytes(dir / "history.sqlite", history);
    ASSERT_EQ(RunIn(dir.path, {"sqlite3", dir / "history.sqlite", change}).status, 0) << change;
    const std::string changed = ReadFileBytes(dir / "history.sqlite");
    WriteFileBytes(dir / "User.dat", FourNights()[3].second);
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"record", dir.path, "--night", "2026-01-13"}, {"history", dir.path}}) {
      const RunResult result = Companion(dir.path, command);
      EXPECT_EQ(result.status, 2) << change;
      EXPECT_EQ(result.err, "cinderlattice: " + command[0] + ": " + dir / "history.sqlite" +
                                ": not a history (its tables are not a history's)\n")
          << change;
    }
    EXPECT_TRUE(ReadFileBytes(dir / "history.sqlite") == changed) << change;
  }
}

// SQLite's own messages quote what a crafted file holds, here a schema
// entry named with escape sequences that would clear a terminal and write
// to its clipboard: every line shows them as \xNN, on stderr and in
// check's findings alike.
TEST(History, WordsFromAHistoryNeverReachTheTerminalRaw) {
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  Record(dir, FourNights()[0].second, FourNights()[0].first);
  const std::string history = dir / "history.sqlite";
  ASSERT_EQ(
      RunIn(dir.path, {"sqlite3", history,
                       "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema VALUES('table', "
                       "char(27)||'[2J'||char(27)||']52;c;aGk='||char(7)||char(127), 'x', 0, 'CREATE TABLE x(');"})
          .status,
      0);
  const std::string shown = "(\\x1b[2J\\x1b]52;c;aGk=\\x07\\x7f)";
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"record", dir.path, "--night", "2026-02-01"},
                                             {"history", dir.path},
                                             {"scores", "--format", "html", "--history", history},
                                             {"check", dir.path, "--history", history}}) {
    const RunResult result = Companion(dir.path, command);
    const std::string& line = command[0] == "check" ? result.out : result.err;
    EXPECT_EQ(result.status, command[0] == "check" ? 1 : 2) << command[0];
    EXPECT_NE(line.find(shown), std::string::npos) << command[0] << ": " << line;
    for (const std::string& text : {result.out, result.err})
      for (const char c : text)
        EXPECT_TRUE(c == '\n' || (static_cast<uint8_t>(c) >= 0x20 && c != 0x7f))
            << command[0] << ": byte " << static_cast<int>(static_cast<uint8_t>(c));
  }
}

// Counts as large as a history may hold (a crafted file's, up to
// INT64_MAX / 8): each bar of the page's chart is its share of the largest
// count, rounded down to a tenth of a percent, and every point of the
// counts over time lies on the chart.
TEST(History, HugeCountsStayOnTheCharts) {
  REQUIRE_TOOL("sqlite3");
  ScratchDir dir;
  Record(dir, FourNights()[0].second, FourNights()[0].first);
  Record(dir, FourNights()[1].second, FourNights()[1].first);
  // The largest, 2^60 - 1, and shares of it: half and a little, a third,
  // none, all but one, one.
  const std::string most = "1152921504606846975";
  const std::string change = "UPDATE nights SET humans = " + most + ", networks = 576460752303423488, isps = " + most +
                             " / 3, governments = 0, banks = " + most +
                             " - 1, hackers = 1 WHERE night = '2026-01-11';" + "UPDATE nights SET hackers = " + most +
                             " WHERE night = '2026-01-10';";
  ASSERT_EQ(RunIn(dir.path, {"sqlite3", dir / "history.sqlite", change}).status, 0);
  const RunResult page = Companion(dir.path, {"scores", "--history", dir / "history.sqlite", "--format", "html"});
  ASSERT_EQ(page.status, 0) << page.err;

  std::vector<std::string> widths;
  const std::string bar = "<div class=\"bar\" style=\"width:";
  for (size_t at = page.out.find(bar); at != std::string::npos; at = page.out.find(bar, at + 1)) {
    const size_t from = at + bar.size();
    widths.push_back(page.out.substr(from, page.out.find('"', from) - from));
  }
  EXPECT_EQ(widths, (std::vector<std::string>{"100.0%", "50.0%", "33.3%", "0.0%", "99.9%", "0.0%"}));

  // The players per night, 4 and then 2^60 - 1, drawn inside the chart.
  const size_t chart = page.out.find("<figure id=\"players-per-night\">");
  ASSERT_NE(chart, std::string::npos);
  const std::string svg = page.out.substr(chart, page.out.find("</svg>", chart) - chart);
  EXPECT_NE(svg.find("(0 to 1,152,921,504,606,846,975)"), std::string::npos) << svg;
  int points = 0;
  for (size_t at = svg.find("points=\""); at != std::string::npos; at = svg.find("points=\"", at + 1)) {
    std::istringstream line(svg.substr(at + 8, svg.find('"', at + 8) - at - 8));
    double x = 0, y = 0;
    char comma = 0;
    while (line >> x >> comma >> y) {
      EXPECT_TRUE(x >= 0 && x <= 300 && y >= 0 && y <= 80) << x << "," << y;
      ++points;
    }
  }
  EXPECT_EQ(points, 2);  // two nights
}

TEST(History, PageIsValidHtml) {
  REQUIRE_TOOL("tidy");
  ScratchDir dir;
  for (const auto& night : FourNights()) Record(dir, night.second, night.first);
  Record(dir, GameFile({Player("<b>&\"\x1b[2J\x82\xF0", 10), Player("Ann", 10)}), "2026-01-14");
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"--top", "1", "--title", "<My> \"BBS\" & Co"}}) {
    std::vector<std::string> args = {"scores",   "--format",       "html", "--history", dir / "history.sqlite",
                                     "--output", dir / "page.html"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(Companion(dir.path, args).status, 0);
    // tidy's status is 1 for a warning, 2 for an error.
    const RunResult tidy = RunIn(dir.path, {"tidy", "-q", "-e", dir / "page.html"});
    EXPECT_EQ(tidy.status, 0) << tidy.err;
  }
}

// The page as a browser lays it out on a phone, 360 pixels wide: rank, name
// and score of every listed player in view, nothing to scroll sideways; and
// its colours as the reader prefers them.
TEST(History, PageFitsAPhoneAndFollowsTheReadersColours) {
  REQUIRE_TOOL("chromium");
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir.path, "--records", "200", "--humans", "60"}).status, 0);
  std::string world = ReadFileBytes(dir / "User.dat");
  Record(dir, world, "2026-01-10");
  // The widest a row gets: the longest name and the largest numbers.
  world += RecordBytes(HumanRecord("01-01-1999", "WWWWWWWWWWWWWWW", "255.255.255.255", -999999999, 2147483647));
  Record(dir, world, "2026-01-11");
  for (const bool withHistory : {true, false}) {
    std::vector<std::string> args = {"scores", dir.path, "--format", "html", "--top", "30"};
    if (withHistory) args.insert(args.end(), {"--history", dir / "history.sqlite"});
    const RunResult page = Companion(dir.path, args);
    ASSERT_EQ(page.status, 0) << page.err;
    WriteFileBytes(dir / "page.html", page.out);
    for (const bool dark : {false, true}) {
      const std::string colour = dark ? "rgb(0, 0, 0)" : "rgb(255, 255, 255)";
      EXPECT_EQ(PhoneLayout(dir.path, "page.html", dark), "layout true true 0 " + colour)
          << (withHistory ? "with" : "without") << " a history";
    }
  }
}
#endif

// A forgotten night is gone from every command's view of the history: the
// listing, the JSON, the page and the screen read as if it had never been
// recorded, wherever it lay.
TEST(History, ForgottenNightIsAsIfNeverRecorded) {
  const auto& n = FourNights();
  for (size_t forgotten = 0; forgotten < n.size(); ++forgotten) {
    ScratchDir dir;
    for (size_t i = 0; i < n.size(); ++i) {
      Record(dir, n[i].second, n[i].first, "mended.sqlite");
      if (i != forgotten) Record(dir, n[i].second, n[i].first, "never.sqlite");
    }
    const RunResult forget =
        Companion(dir.path, {"forget", dir.path, "--history", dir / "mended.sqlite", "--night", n[forgotten].first});
    EXPECT_EQ(forget.status, 0) << n[forgotten].first << ": " << forget.err;
    EXPECT_EQ(forget.out + forget.err, "");
    for (const std::vector<std::string>& view : std::vector<std::vector<std::string>>{
             {"history", "--json"}, {"history"}, {"scores", "--format", "html"}, {"scores", "--format", "utf8"}}) {
      std::vector<std::string> mended = view, never = view;
      mended.insert(mended.end(), {"--history", dir / "mended.sqlite"});
      never.insert(never.end(), {"--history", dir / "never.sqlite"});
      const RunResult a = Companion(dir.path, mended), b = Companion(dir.path, never);
      EXPECT_EQ(a.status, 0) << a.err;
      EXPECT_EQ(a.out, b.out) << n[forgotten].first << " " << view[0] << " " << view.back();
    }
    EXPECT_EQ(Companion(dir.path, {"check", dir.path, "--history", dir / "mended.sqlite"}).out, "");
  }
}

// A night's ranks are kept only where they differ from the night before
// it, so a night recorded between two, or forgotten, changes what the one
// after it reads: each history below must read, in every view, as the same
// nights recorded in order.
TEST(History, RanksReadAsTheNightsInOrderAfterOneBetweenOrForgotten) {
  const std::string low = GameFile({Player("Ann", 10), Player("Bob", 20), Player("Cid", 30)});
  const std::string high = GameFile({Player("Ann", 15), Player("Bob", 25), Player("Cid", 35)});
  const struct {
    const char* name;
    std::vector<std::pair<const std::string*, const char*>> recorded;  // in this order
    const char* forgotten;                                             // then, where not null
    std::vector<std::pair<const std::string*, const char*>> inOrder;
  } cases[] = {
      {"a night recorded between two that rank alike",
       {{&low, "2026-01-01"}, {&low, "2026-01-03"}, {&high, "2026-01-02"}},
       nullptr,
       {{&low, "2026-01-01"}, {&high, "2026-01-02"}, {&low, "2026-01-03"}}},
      {"a night forgotten whose ranks the next one shared",
       {{&low, "2026-01-01"}, {&high, "2026-01-02"}, {&high, "2026-01-03"}},
       "2026-01-02",
       {{&low, "2026-01-01"}, {&high, "2026-01-03"}}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const auto& night : c.recorded) Record(dir, *night.first, night.second, "made.sqlite");
    if (c.forgotten) {
      ASSERT_EQ(
          Companion(dir.path, {"forget", dir.path, "--history", dir / "made.sqlite", "--night", c.forgotten}).status,
          0);
    }
    for (const auto& night : c.inOrder) Record(dir, *night.first, night.second, "in-order.sqlite");
    for (const std::vector<std::string>& view :
         std::vector<std::vector<std::string>>{{"history", "--json"},
                                               {"history"},
                                               {"history", "--json", "--night", "2026-01-03"},
                                               {"history", "--json", "--player", "Ann"},
                                               {"scores", "--format", "html"},
                                               {"scores", "--format", "utf8"},
                                               {"scores", "--format", "utf8", "--night", "2026-01-03"},
                                               {"scores", "--format", "utf8", "--list", "news"},
                                               {"check", dir.path}}) {
      std::vector<std::string> made = view, inOrder = view;
      made.insert(made.end(), {"--history", dir / "made.sqlite"});
      inOrder.insert(inOrder.end(), {"--history", dir / "in-order.sqlite"});
      const RunResult a = Companion(dir.path, made), b = Companion(dir.path, inOrder);
      EXPECT_EQ(a.status, b.status) << c.name << ": " << view[0] << " " << view.back() << ": " << a.err;
      EXPECT_EQ(a.out, b.out) << c.name << ": " << view[0] << " " << view.back();
      EXPECT_EQ(a.err, b.err) << c.name;
    }
  }
}

// What forget cannot do leaves the history as it was, with one line: a
// night not recorded (status 1, as for a search that finds nothing), and a
// history that is not there or no history (status 2, never made).
TEST(History, ForgetWhatIsNotThereSaysSoAndChangesNothing) {
  ScratchDir dir;
  Record(dir, FourNights()[0].second, FourNights()[0].first);
  Record(dir, FourNights()[2].second, FourNights()[2].first);
  const std::string history = dir / "history.sqlite";
  const std::string bytes = ReadFileBytes(history);
  WriteFileBytes(dir / "notes.txt", "not a history\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"forget", dir.path, "--night", "2026-01-11"}, 1, "forget: " + history + ": no night 2026-01-11 is recorded"},
      {{"forget", dir.path, "--night", "2026-01-13"}, 1, "forget: " + history + ": no night 2026-01-13 is recorded"},
      {{"forget", dir.path, "--history", dir / "none.sqlite", "--night", "2026-01-10"},
       2,
       "forget: " + dir / "none.sqlite" + ": no history there (no night has been recorded)"},
      {{"forget", dir.path, "--history", dir / "notes.txt", "--night", "2026-01-10"},
       2,
       "forget: " + dir / "notes.txt" + ": not a history (not an SQLite database)"},
      {{"forget", dir.path}, 2, "forget: --night is needed: the night to remove (see cinderlattice forget --help)"},
      {{"forget", dir.path, "--night", "2026-1-10"},
       2,
       "forget: bad value '2026-1-10' for --night (a date, YYYY-MM-DD)"},
  };
  for (const auto& c : cases) {
    const RunResult result = Companion(dir.path, c.args);
    EXPECT_EQ(result.status, c.status) << c.err;
    EXPECT_EQ(result.err, "cinderlattice: " + c.err + "\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(ReadFileBytes(history) == bytes);
  EXPECT_FALSE(FileExists(dir / "none.sqlite"));
  EXPECT_EQ(ReadFileBytes(dir / "notes.txt"), "not a history\n");
}

// Tomorrow's local date, by the C library's own calendar.
std::string Tomorrow() {
  const std::time_t now = std::time(nullptr);
  std::tm day = *std::localtime(&now);
  day.tm_mday += 1;
  day.tm_hour = 12;  // clear of any change of the clocks
  day.tm_isdst = -1;
  const std::time_t then = std::mktime(&day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&then));
  return text;
}

// A night later than tomorrow is a typing error until --force says it is
// meant; check names each one recorded, and forget takes it out again.
TEST(History, NightLaterThanTomorrowNeedsForceAndCheckNamesIt) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", FourNights()[0].second);
  const std::string history = dir / "history.sqlite";
  const std::string tomorrow = Tomorrow();
  for (const char* night : {"2062-12-24", "9999-12-31"}) {
    const RunResult refused = Companion(dir.path, {"record", dir.path, "--night", night});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "cinderlattice: record: the night " + std::string(night) + " is later than tomorrow (" +
                               tomorrow + "); give --force if it is meant\n");
    EXPECT_FALSE(FileExists(history));
  }
  Record(dir, FourNights()[0].second, tomorrow);
  EXPECT_EQ(Companion(dir.path, {"check", dir.path, "--history", history}).status, 0);
  const RunResult forced = Companion(dir.path, {"record", dir.path, "--night", "2062-12-24", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  const RunResult check = Companion(dir.path, {"check", dir.path, "--history", history});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, history + ": 2062-12-24: a night later than tomorrow (" + tomorrow +
                           "); 'cinderlattice forget --night 2062-12-24' removes it\n");
  ASSERT_EQ(Companion(dir.path, {"forget", dir.path, "--night", "2062-12-24"}).status, 0);
  EXPECT_EQ(Companion(dir.path, {"check", dir.path, "--history", history}).status, 0);
  const RunResult page = Companion(dir.path, {"scores", dir.path, "--format", "utf8", "--history", history});
  EXPECT_EQ(page.out.find("2062"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find(tomorrow), std::string::npos) << page.out;
}

// A night moved to another date reads, in every view, as the same worlds
// recorded under the dates they have afterwards, wherever it lands: among
// the others, before them, after them, and the latest moved back, as a
// night a clock set ahead recorded is mended.
TEST(History, RedatedNightIsAsIfRecordedOnItsNewDate) {
  const auto& n = FourNights();
  const std::vector<std::string> dates = {"2026-01-10", "2026-01-12", "2026-01-14", "2026-01-16"};
  const struct {
    size_t moved;
    const char* to;
  } cases[] = {{3, "2026-01-11"}, {0, "2026-01-15"}, {1, "2026-01-20"}, {2, "2026-01-01"}, {1, "2026-01-13"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::pair<std::string, const std::string*>> inOrder;
    for (size_t i = 0; i < n.size(); ++i) {
      Record(dir, n[i].second, dates[i], "made.sqlite");
      inOrder.push_back({i == c.moved ? std::string(c.to) : dates[i], &n[i].second});
    }
    std::sort(inOrder.begin(), inOrder.end());
    for (const auto& night : inOrder) Record(dir, *night.second, night.first, "in-order.sqlite");
    const RunResult redate = Companion(
        dir.path, {"redate", dir.path, "--history", dir / "made.sqlite", "--night", dates[c.moved], "--to", c.to});
    ASSERT_EQ(redate.status, 0) << c.to << ": " << redate.err;
    EXPECT_EQ(redate.out + redate.err, "");
    for (const std::vector<std::string>& view :
         std::vector<std::vector<std::string>>{{"history", "--json"},
                                               {"history"},
                                               {"history", "--last", "2"},
                                               {"history", "--json", "--night", c.to},
                                               {"history", "--json", "--player", "Dee"},
                                               {"scores", "--format", "html"},
                                               {"scores", "--format", "utf8"},
                                               {"scores", "--format", "utf8", "--night", c.to},
                                               {"scores", "--format", "ansi", "--list", "news"},
                                               {"scores", "--format", "utf8", "--list", "week"},
                                               {"check", dir.path}}) {
      std::vector<std::string> made = view, ordered = view;
      made.insert(made.end(), {"--history", dir / "made.sqlite"});
      ordered.insert(ordered.end(), {"--history", dir / "in-order.sqlite"});
      const RunResult a = Companion(dir.path, made), b = Companion(dir.path, ordered);
      EXPECT_EQ(a.status, b.status) << c.to << ": " << view[0] << " " << view.back() << ": " << a.err;
      EXPECT_EQ(a.out, b.out) << c.to << ": " << view[0] << " " << view.back();
      EXPECT_EQ(a.err, b.err) << c.to;
    }
  }
}

// What redate refuses leaves the history as it was, with one line: a night
// not recorded is status 1, as forget has it; a date taken, a date later
// than tomorrow without --force (which overrides only that), and what is
// not a history or not a date are status 2.
TEST(History, RedateRefusesWhatItCannotMoveAndChangesNothing) {
  ScratchDir dir;
  Record(dir, FourNights()[0].second, "2026-01-10");
  Record(dir, FourNights()[1].second, "2026-01-12");
  const std::string history = dir / "history.sqlite";
  const std::string bytes = ReadFileBytes(history);
  WriteFileBytes(dir / "notes.txt", "not a history\n");
  const std::string tomorrow = Tomorrow();
  const std::vector<std::string> move = {"redate", dir.path, "--night", "2026-01-12"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = move;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"redate", dir.path, "--night", "2026-01-11", "--to", "2026-01-09"},
       1,
       "redate: " + history + ": no night 2026-01-11 is recorded"},
      {with({"--to", "2026-01-10"}), 2,
       "redate: " + history + ": the night 2026-01-10 is recorded already; forget it first if it is wrong"},
      {with({"--to", "2026-01-10", "--force"}), 2,
       "redate: " + history + ": the night 2026-01-10 is recorded already; forget it first if it is wrong"},
      {with({"--to", "2026-01-12"}), 2,
       "redate: " + history + ": the night 2026-01-12 is recorded already; forget it first if it is wrong"},
      {with({"--to", "2062-12-24"}), 2,
       "redate: the night 2062-12-24 is later than tomorrow (" + tomorrow + "); give --force if it is meant"},
      {with({"--to", "2026-01-09", "--history", dir / "none.sqlite"}), 2,
       "redate: " + dir / "none.sqlite" + ": no history there (no night has been recorded)"},
      {with({"--to", "2026-01-09", "--history", dir / "notes.txt"}), 2,
       "redate: " + dir / "notes.txt" + ": not a history (not an SQLite database)"},
      {move, 2, "redate: --to is needed: its date (see cinderlattice redate --help)"},
      {{"redate", dir.path, "--to", "2026-01-09"},
       2,
       "redate: --night is needed: the night to move (see cinderlattice redate --help)"},
      {with({"--to", "2026-1-9"}), 2, "redate: bad value '2026-1-9' for --to (a date, YYYY-MM-DD)"},
      {{"redate", dir.path, "--night", "12/01/2026", "--to", "2026-01-09"},
       2,
       "redate: bad value '12/01/2026' for --night (a date, YYYY-MM-DD)"},
  };
  for (const auto& c : cases) {
    const RunResult result = Companion(dir.path, c.args);
    EXPECT_EQ(result.status, c.status) << c.err;
    EXPECT_EQ(result.err, "cinderlattice: " + c.err + "\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(ReadFileBytes(history) == bytes);
  EXPECT_FALSE(FileExists(dir / "none.sqlite"));
  EXPECT_EQ(ReadFileBytes(dir / "notes.txt"), "not a history\n");
  // --force takes a date later than tomorrow, as record does.
  const RunResult forced = Companion(dir.path, with({"--to", "2062-12-24", "--force"}));
  EXPECT_EQ(forced.status, 0) << forced.err;
  const RunResult listed = Companion(dir.path, {"history", dir.path, "--json", "--last", "1"});
  EXPECT_NE(listed.out.find("\"night\":\"2062-12-24\""), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("2026-01-12"), std::string::npos) << listed.out;
}

TEST(History, UsageErrors) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", FourNights()[0].second);
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"record", "--night", "2026-02-30"}, "record: bad value '2026-02-30' for --night (a date, YYYY-MM-DD)"},
      {{"record", "--night", "26-01-01"}, "record: bad value '26-01-01' for --night (a date, YYYY-MM-DD)"},
      {{"history", "--since", "yesterday"}, "history: bad value 'yesterday' for --since (a date, YYYY-MM-DD)"},
      {{"scores", "--format", "text", "--top", "3"},
       "scores: --history, --top and --title are for utf8, ansi and html; text is SCORES.TXT as it will be"},
      {{"scores", "--format", "html", "--top", "0"},
       "scores: bad value '0' for --top (a whole number from 1 to 1000000000)"},
  };
  for (const auto& c : cases) {
    const RunResult result = Companion(dir.path, c.args);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, "cinderlattice: " + std::string(c.err) + "\n");
  }
  EXPECT_FALSE(FileExists(dir / "history.sqlite"));
}

}  // namespace
