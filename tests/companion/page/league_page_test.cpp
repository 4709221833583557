// The league's page and screen, `scores --league FILE`, over league
// histories made by the store as import takes packets: the table, every
// byte escaped, the page's checks (tidy, chromium on a phone, light and
// dark, axe-core), the callers' screen in code page 437, and usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "league_nights.h"
#include "page_text.h"
#include "test_support.h"

namespace {

// Four boards: two that sent the newest night, 2026-01-11, and a night
// before it; one a night behind; one quiet for four days.
const std::vector<SentNight>& FourBoards() {
  static const std::vector<SentNight> nights = {
      {1, "2026-01-10", {{"Ann", 100, 1}, {"Bob", 50, 2}}, "Ember Board"},
      {2, "2026-01-10", {{"Dee", 150, 4}}, "Ash Hollow"},
      {3, "2026-01-07", {{"Eve", 300, 5}}, "Slag Pit"},
      {4, "2026-01-10", {{"Fay", 60, 6}}, "Late Board"},
      {1, "2026-01-11", {{"Ann", 100, 1}, {"Bob", 200, 2}, {"Cid", 10, 3}}, "Ember Board"},
      {2, "2026-01-11", {{"Dee", 150, 4}}, "Ash Hollow"},
  };
  return nights;
}

RunResult League(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"scores", "--league", dir / "league.sqlite"});
  return Companion(dir.path, args);
}

TEST(LeaguePage, RanksEveryBoardsPlayersAndSaysWhereEachBoardStands) {
  ScratchDir dir;
  TakeNights(dir / "league.sqlite", FourBoards());
  // Not to a terminal, the page.
  const RunResult page = League(dir, {});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "");
  EXPECT_EQ(page.out, League(dir, {"--format", "html"}).out);
  const std::string& p = page.out;
  EXPECT_TRUE(Has(p, "<h1>Cinder League</h1>")) << Section(p, "<header>", "</header>");
  EXPECT_TRUE(Has(p, "<p class=\"night\">Standings of 2026-01-11</p>"));
  EXPECT_TRUE(Has(p, "</time>; the latest night of 4 boards, the newest 2026-01-11.</p>"));
  // Against the table before: the two boards' nights before the newest,
  // and the others' latest, in which Eve leads, Bob is fifth.
  EXPECT_EQ(Rows(p, "players"), (std::vector<std::string>{
                                    "1|no move|Eve|Slag Pit|5|300",
                                    "2|up 3 places|Bob|Ember Board|2|200",
                                    "3|down 1 place|Dee|Ash Hollow|4|150",
                                    "4|down 1 place|Ann|Ember Board|1|100",
                                    "5|down 1 place|Fay|Late Board|6|60",
                                    "6|new player|Cid|Ember Board|3|10",
                                }));
  EXPECT_EQ(Rows(p, "boards"), (std::vector<std::string>{
                                   "Ember Board|1|3|Bob|200|2026-01-11|up to date",
                                   "Ash Hollow|2|1|Dee|150|2026-01-11|up to date",
                                   "Slag Pit|3|1|Eve|300|2026-01-07|quiet since 2026-01-07",
                                   "Late Board|4|1|Fay|60|2026-01-10|behind",
                               }));
  // --top lists the best only; every board stays.
  const RunResult top = League(dir, {"--top", "2"});
  ASSERT_EQ(top.status, 0) << top.err;
  EXPECT_EQ(Rows(top.out, "players").size(), 2u);
  EXPECT_EQ(Rows(top.out, "boards"), Rows(p, "boards"));

  // --output writes the same, whole, in place of what was there.
  WriteFileBytes(dir / "league.html", "old page");
  const RunResult written = League(dir, {"--output", dir / "league.html"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out + written.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "league.html"), p);
  EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"league.sqlite", "league.html"}));
}

TEST(LeaguePage, EveryNameAndTheTitleAreEscaped) {
  ScratchDir dir;
  TakeNights(dir / "league.sqlite",
             {{7, "2026-01-11", {{"<b>&\"'", 10, 1}, {"</td><td>", 5, 1}}, "<i>\"Ember\" & 'Co'</i>"}},
             "<s>League</s>");
  const RunResult page = League(dir, {"--title", "<My> \"BBS\" & Co"});
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string& p = page.out;
  for (const char* raw : {"<b>", "<i>", "<s>", "<My>", "\"BBS\"", "'Co'"}) EXPECT_FALSE(Has(p, raw)) << raw;
  for (const char* escaped :
       {"&lt;b&gt;&amp;&quot;&#39;", "&lt;/td&gt;&lt;td&gt;", "&lt;i&gt;&quot;Ember&quot; &amp; &#39;Co&#39;&lt;/i&gt;",
        "<h1>&lt;s&gt;League&lt;/s&gt;</h1>",
        "<title>&lt;s&gt;League&lt;/s&gt; - &lt;My&gt; &quot;BBS&quot; &amp; Co</title>"})
    EXPECT_TRUE(Has(p, escaped)) << escaped;
  // Each name stays in its cell: six a player, seven a board.
  EXPECT_EQ(Rows(p, "players"), (std::vector<std::string>{
                                    "1|new player|&lt;b&gt;&amp;&quot;&#39;|&lt;i&gt;&quot;Ember&quot; &amp; "
                                    "&#39;Co&#39;&lt;/i&gt;|1|10",
                                    "2|new player|&lt;/td&gt;&lt;td&gt;|&lt;i&gt;&quot;Ember&quot; &amp; "
                                    "&#39;Co&#39;&lt;/i&gt;|1|5",
                                }));
}

// Published: the league's page of the best, linking each board's page by
// its node number, and each board's page with every one of its players
// ranked among its own, linking back; no file is named by a board's name.
TEST(LeaguePages, TheBestLinkEachBoardsPageOfEveryPlayer) {
  ScratchDir dir;
  std::vector<SentNight> nights = FourBoards();
  nights.push_back({12, "2026-01-11", {{"<b>&\"'", 120, 7}, {"Gus", 120, 8}}, "../<i>x</i>.html"});
  TakeNights(dir / "league.sqlite", nights);
  std::filesystem::create_directory(dir / "web");
  const RunResult published = League(dir, {"--publish", dir / "web", "--top", "3", "--title", "<My> BBS"});
  ASSERT_EQ(published.status, 0) << published.err;
  EXPECT_EQ(published.out + published.err, "");
  EXPECT_EQ(NamesIn(dir / "web"),
            (std::set<std::string>{"league.html", "league-board-1.html", "league-board-2.html", "league-board-3.html",
                                   "league-board-4.html", "league-board-12.html"}));
  const std::string league = ReadFileBytes(dir / "web/league.html");
  EXPECT_EQ(Rows(league, "players"),
            (std::vector<std::string>{"1|no move|Eve|Slag Pit|5|300", "2|up 3 places|Bob|Ember Board|2|200",
                                      "3|down 1 place|Dee|Ash Hollow|4|150"}));
  EXPECT_TRUE(Has(league, "<p>The best 3 of 8 players;"));
  for (const char* node : {"1", "2", "3", "4", "12"})
    EXPECT_TRUE(Has(Section(league, "<table id=\"boards\">", "</table>"),
                    "<a href=\"league-board-" + std::string(node) + ".html\">"))
        << node;
  EXPECT_TRUE(Has(league, "<a href=\"league-board-12.html\">../&lt;i&gt;x&lt;/i&gt;.html</a>"));
  // Each board's own: all its players, ranked among the board's own with
  // moves against its night before, the names escaped.
  const struct {
    const char* node;
    std::vector<std::string> rows;
  } boards[] = {
      {"1", {"1|up 1 place|Bob|2|200", "2|down 1 place|Ann|1|100", "3|new player|Cid|3|10"}},
      {"3", {"1|new player|Eve|5|300"}},
      {"12", {"1|new player|&lt;b&gt;&amp;&quot;&#39;|7|120", "1|new player|Gus|8|120"}},
  };
  for (const auto& b : boards) {
    const std::string page = ReadFileBytes(dir / ("web/league-board-" + std::string(b.node) + ".html"));
    EXPECT_EQ(Rows(page, "players"), b.rows) << b.node;
    EXPECT_TRUE(Has(page, "<a href=\"league.html\">The league&#39;s table</a>")) << b.node;
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n") << b.node;
    for (const char* raw : {"<b>", "<i>", "<My>"}) EXPECT_FALSE(Has(page, raw)) << b.node << ": " << raw;
  }
  EXPECT_TRUE(Has(ReadFileBytes(dir / "web/league-board-3.html"), "<span class=\"quiet\">quiet since 2026-01-07"));
  EXPECT_TRUE(Has(ReadFileBytes(dir / "web/league-board-12.html"), "<h1>../&lt;i&gt;x&lt;/i&gt;.html</h1>"));
#ifndef _WIN32
  // Published again from the same league, every page is left as it was:
  // the same file, its time (set back a day, so that a rewrite shows) kept.
  std::map<std::string, struct stat> before;
  for (const std::string& name : NamesIn(dir / "web")) {
    const std::string path = dir / ("web/" + name);
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec - 86400, info.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(::stat(path.c_str(), &before[name]), 0);
  }
  const RunResult again = League(dir, {"--publish", dir / "web", "--top", "3", "--title", "<My> BBS"});
  ASSERT_EQ(again.status, 0) << again.err;
  for (const auto& [name, old] : before) {
    struct stat now = {};
    ASSERT_EQ(::stat((dir / ("web/" + name)).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino) << name;
    EXPECT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec) << name;
  }
#endif
}

#ifndef _WIN32
// A page cut short by a full disk (here the limit on a file's size) is
// never left behind: the pages written before it stay whole, the rest and
// the league's page are not written, and nothing half-written is left.
TEST(LeaguePages, APageThatCannotBeWrittenWholeIsNotLeftHalfWritten) {
  REQUIRE_TOOL("prlimit");
  ScratchDir dir;
  std::vector<SentNight> nights = {{1, "2026-01-11", {{"Ann", 10, 1}}}, {2, "2026-01-11", {}}};
  for (int i = 0; i < 400; ++i) nights.back().players.push_back({"P" + std::to_string(i), i, 1});
  TakeNights(dir / "league.sqlite", nights);
  std::filesystem::create_directory(dir / "web");
  WriteFileBytes(dir / "web/league.html", "old page");
  const RunResult cut = Companion(dir.path, {"scores", "--league", dir / "league.sqlite", "--publish", dir / "web"},
                                  {"prlimit", "--fsize=20000"});
  EXPECT_EQ(cut.status, 2);
  EXPECT_EQ(cut.err, "cinderlattice: scores: cannot write " + dir / "web/league-board-2.html" + ": File too large\n");
  EXPECT_EQ(NamesIn(dir / "web"), (std::set<std::string>{"league.html", "league-board-1.html"}));
  EXPECT_EQ(ReadFileBytes(dir / "web/league.html"), "old page");
  const std::string first = ReadFileBytes(dir / "web/league-board-1.html");
  EXPECT_EQ(first.substr(first.size() - 8), "</html>\n");
}
#endif

#ifndef _WIN32
// The forms of the page the checks below look at: the table, its best
// one under a title of markup, names of markup, the widest row a phone
// must show, and boards that sent nights without players.
std::vector<std::string> EveryLeaguePage(const ScratchDir& dir) {
  std::vector<std::string> pages;
  const auto add = [&](const std::string& name, const std::vector<SentNight>& nights, const std::string& league,
                       const std::vector<std::string>& options) {
    const std::string path = dir / name;
    TakeNights(path, nights, league);
    std::vector<std::string> args = {"scores", "--league", path, "--format", "html"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult page = Companion(dir.path, args);
    EXPECT_EQ(page.status, 0) << name << ": " << page.err;
    pages.push_back(page.out);
  };
  add("four.sqlite", FourBoards(), TestLeague, {});
  pages.push_back(
      Companion(dir.path, {"scores", "--league", dir / "four.sqlite", "--top", "1", "--title", "<My> \"BBS\" & Co"})
          .out);
  add("markup.sqlite", {{7, "2026-01-11", {{"<b>&\"'", 10, 1}}, "<i>\"Ember\" & 'Co'</i>"}}, "<s>League</s>", {});
  std::vector<SentNight> wide = FourBoards();
  wide.push_back({9, "2026-01-11", {{"WWWWWWWWWWWWWWW", 2147483647, -999999999}}, std::string(60, 'W')});
  add("wide.sqlite", wide, std::string(60, 'W'), {"--link", "https://bbs.example.org/"});
  // Published: the league's page linking each board's, and those pages,
  // the widest row, markup and a board without players among them.
  std::vector<SentNight> boards = wide;
  boards.push_back({10, "2026-01-11", {}, "<i>\"Empty\" & 'Co'</i>"});
  boards.push_back({11, "2026-01-11", {{"<b>&\"'", 10, 1}}, std::string(60, 'W')});
  TakeNights(dir / "published.sqlite", boards, std::string(60, 'W'));
  std::filesystem::create_directory(dir / "web");
  const RunResult published = Companion(dir.path, {"scores", "--league", dir / "published.sqlite", "--publish",
                                                   dir / "web", "--link", "https://bbs.example.org/"});
  EXPECT_EQ(published.status, 0) << published.err;
  for (const std::string& name : NamesIn(dir / "web")) pages.push_back(ReadFileBytes(dir / ("web/" + name)));
  EXPECT_EQ(pages.size(), 12u);
  add("empty.sqlite", {{1, "2026-01-11", {}}, {2, "2026-01-05", {}}}, TestLeague, {});
  return pages;
}

TEST(LeaguePage, EveryFormIsValidHtmlAndAsksForNothingElsewhere) {
  REQUIRE_TOOL("tidy");
  ScratchDir dir;
  const std::vector<std::string> pages = EveryLeaguePage(dir);
  for (size_t i = 0; i < pages.size(); ++i) {
    WriteFileBytes(dir / "form.html", pages[i]);
    // tidy's status is 1 for a warning, 2 for an error.
    const RunResult tidy = RunIn(dir.path, {"tidy", "-q", "-e", dir / "form.html"});
    EXPECT_EQ(tidy.status, 0) << "form " << i << ": " << tidy.err;
    EXPECT_FALSE(Has(pages[i], "<script")) << "form " << i;
    EXPECT_FALSE(Has(pages[i], " src=")) << "form " << i;
    // The one address a page names is the board's own site, a link.
    std::string page = pages[i];
    for (size_t at; (at = page.find("https://bbs.example.org/")) != std::string::npos;) page.erase(at, 24);
    EXPECT_FALSE(Has(page, "http")) << "form " << i;
  }
  EXPECT_TRUE(Has(pages.back(), "<td colspan=\"6\">No players yet.</td>"));
}

// On a phone, 360 pixels wide, every listed player's rank, name and score
// in view and nothing to scroll sideways, the widest row too; and the
// colours as the reader prefers them.
TEST(LeaguePage, FitsAPhoneAndFollowsTheReadersColours) {
  REQUIRE_TOOL("chromium");
  ScratchDir dir;
  const std::vector<std::string> pages = EveryLeaguePage(dir);
  for (size_t i = 0; i < pages.size(); ++i) {
    WriteFileBytes(dir / "page.html", pages[i]);
    for (const bool dark : {false, true}) {
      const std::string colour = dark ? "rgb(0, 0, 0)" : "rgb(255, 255, 255)";
      EXPECT_EQ(PhoneLayout(dir.path, "page.html", dark), "layout true true 0 " + colour) << "form " << i;
    }
  }
}

// On a phone, 390 pixels wide, no text of the league's page or a board's
// runs past the screen's edge, inside the tables' frames too, and every
// player's board is there, a long name cut with the whole in its title.
TEST(LeaguePage, EveryFormFitsAPhoneWithNothingCutAndKeepsTheBoard) {
  REQUIRE_AXE();
  ScratchDir dir;
  const std::vector<std::string> pages = EveryLeaguePage(dir);
  const RunResult fit = PhoneFitOf(dir.path, pages);
  EXPECT_EQ(fit.status, 0) << fit.out << fit.err;
  EXPECT_EQ(fit.out, "");
  EXPECT_TRUE(Has(pages[3], "<td class=\"wrap\"><span class=\"cut\" title=\"" + std::string(60, 'W') + "\">"));
}

TEST(LeaguePage, EveryFormPassesTheAccessibilityRules) {
  REQUIRE_AXE();
  ScratchDir dir;
  const RunResult axe = AxeCheckOf(dir.path, EveryLeaguePage(dir));
  EXPECT_EQ(axe.status, 0) << axe.out << axe.err;
  EXPECT_EQ(axe.out, "");
}

TEST(LeaguePage, TheDefaultOnATerminalIsTheScreenInUtf8) {
  REQUIRE_TOOL("script");
  ScratchDir dir;
  TakeNights(dir / "league.sqlite", FourBoards());
  const RunResult terminal =
      RunIn(dir.path,
            {"script", "-qec", "'" + CompanionPath() + "' scores --league " + (dir / "league.sqlite"), "/dev/null"});
  ASSERT_EQ(terminal.status, 0);
  EXPECT_TRUE(Has(terminal.out, "Standings of 2026-01-11 in Cinder League")) << terminal.out;
  EXPECT_FALSE(Has(terminal.out, "<!DOCTYPE")) << terminal.out;
}
#endif

// The callers' LEAGUE.ANS: cleared, at most 17 players in 23 lines of at
// most 79 columns, each move in its colour, every name in code page 437,
// and no byte from a name that could drive the caller's terminal.
TEST(LeagueScreen, IsCodePage437WithNoControlByteFromANameAndFitsTheScreen) {
  ScratchDir dir;
  std::vector<SentNight> nights = {
      {1, "2026-01-10", {{"Zoë", 500, 1}}, "Café Noir"},
      {1, "2026-01-11", {{"Zoë", 500, 1}, {"Ünal", 400, 1}, {"☺←♪\u00a0", 300, 1}}, "Café Noir"},
      {2, "2026-01-11", {}, "←Board␛"},
  };
  for (int i = 0; i < 20; ++i) nights.back().players.push_back({"P" + std::to_string(i), 200 - i, 1});
  TakeNights(dir / "league.sqlite", nights, "Liga Ñ");
  const RunResult screen = League(dir, {"--format", "ansi", "--title", "Café BBS", "--output", dir / "LEAGUE.ANS"});
  ASSERT_EQ(screen.status, 0) << screen.err;
  const std::string bytes = ReadFileBytes(dir / "LEAGUE.ANS");
  const std::string clear = "\x1b[2J\x1b[H";
  ASSERT_EQ(bytes.rfind(clear, 0), 0u);
  // Our colours out, what is left is the text.
  std::string text;
  for (size_t at = clear.size(); at < bytes.size();) {
    if (bytes[at] == '\x1b') {
      const size_t end = bytes.find('m', at);
      ASSERT_NE(end, std::string::npos);
      const std::string colour = bytes.substr(at, end + 1 - at);
      EXPECT_EQ(colour.find_first_not_of("\x1b[0123456789;m"), std::string::npos) << colour;
      at = end + 1;
    } else {
      text += bytes[at++];
    }
  }
  const std::vector<std::string> lines = CrLfLines(text);
  ASSERT_EQ(lines.size(), 23u) << text;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    for (const char c : line) EXPECT_FALSE(IsControlByte(static_cast<uint8_t>(c))) << line;
  }
  EXPECT_EQ(lines[1], "  Caf\x82 BBS");
  EXPECT_EQ(lines[2], "  Standings of 2026-01-11 in Liga \xA5");
  EXPECT_EQ(lines[5], "    1    = Zo\x89             Caf\x82 Noir                             1          500");
  EXPECT_EQ(lines[6],
            "    2  new \x9A"
            "nal            Caf\x82 Noir                             1          400");
  EXPECT_EQ(lines[7], "    3  new ???\xFF            Caf\x82 Noir                             1          300");
  EXPECT_EQ(lines[8], "    4  new P0              ?Board?                               1          200");
  EXPECT_EQ(lines[21], "   17  new P13             ?Board?                               1          187");
  EXPECT_TRUE(Has(lines[22], "=\xF0[ By ")) << "the frame's bottom: " << lines[22];
  // Zoë held her place, the others are new, each move in its colour.
  EXPECT_TRUE(Has(bytes, "\x1b[1;33m new\x1b[0;32m")) << "a new player's move in yellow on a player's line";
  // The sysop's own screen, in UTF-8, without colours.
  const RunResult utf8 = League(dir, {"--format", "utf8"});
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_TRUE(Has(utf8.out, "Zoë")) << utf8.out;
  EXPECT_FALSE(Has(utf8.out, "\x1b"));
}

TEST(LeagueScreen, UsageErrorsAreOneLineAndWriteNothing) {
  ScratchDir dir;
  TakeNights(dir / "league.sqlite", FourBoards());
  const std::string league = dir / "league.sqlite";
  const std::string unfit = "scores: --league shows the league's table from its file alone; ";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{dir.path}, unfit + "DIR is not for it"},
      {{"--history", dir / "history.sqlite"}, unfit + "--history is not for it"},
      {{"--night", "2026-01-11"}, unfit + "--night is not for it"},
      {{"--list", "news", "--format", "ansi"}, unfit + "--list is not for it"},
      {{"--publish", dir.path},
       "scores: --publish writes the page and what goes beside it; --output, --format and --list are not for it"},
      {{"--wait", "5"}, unfit + "--wait is not for it"},
      {{"--base-url", "https://bbs.example.org/"}, unfit + "--base-url is not for it"},
      {{"--format", "text"}, "scores: --league is for utf8, ansi and html; text is SCORES.TXT as it will be"},
      {{"--format", "pdf"}, "scores: unknown format 'pdf' (text, utf8, ansi or html)"},
      {{"--format", "ansi", "--top", "18"}, "scores: --top for ansi is at most 17, to fit an 80x24 screen"},
      {{"--top", "0"}, "scores: bad value '0' for --top (a whole number from 1 to 1000000000)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"scores", "--league", league, "--output", dir / "out.html"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = Companion(dir.path, args);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(result.err, "cinderlattice: " + c.err + "\n");
  }
  const RunResult empty = Companion(dir.path, {"scores", "--league="});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "cinderlattice: scores: --league needs a value\n");
  EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"league.sqlite"}));
}

// Where there is no table to show, one line and status 2, as for a night
// history without a night; the old page stays and the file is only read.
TEST(LeagueScreen, NoTableIsOneLineAndTheOldPageStays) {
  ScratchDir dir;
  {
    std::string error;
    const HistoryHandle history = OpenLeagueHistory(dir / "empty.sqlite", HistoryWriting, error);
    ASSERT_TRUE(history) << error;
    ASSERT_TRUE(TakePackets(*history, {}, 1767225600, error)) << error;
  }
  WriteFileBytes(dir / "not-a-league.sqlite", "SQLite format 3");
  WriteFileBytes(dir / "LEAGUE.ANS", "old screen");
  const std::string emptyBytes = ReadFileBytes(dir / "empty.sqlite");
  const struct {
    std::string file, err;
  } cases[] = {
      {dir / "empty.sqlite", dir / "empty.sqlite" + ": no board has sent a night yet"},
      {dir / "missing.sqlite", dir / "missing.sqlite" + ": "},
      {dir / "not-a-league.sqlite", dir / "not-a-league.sqlite" + ": "},
  };
  for (const auto& c : cases) {
    const RunResult result =
        Companion(dir.path, {"scores", "--league", c.file, "--format", "ansi", "--output", dir / "LEAGUE.ANS"});
    EXPECT_EQ(result.status, 2) << c.file;
    EXPECT_EQ(result.out, "") << c.file;
    EXPECT_EQ(result.err.rfind("cinderlattice: scores: " + c.err, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  EXPECT_EQ(ReadFileBytes(dir / "LEAGUE.ANS"), "old screen");
  EXPECT_EQ(ReadFileBytes(dir / "empty.sqlite"), emptyBytes);
  EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"empty.sqlite", "not-a-league.sqlite", "LEAGUE.ANS"}));
}

}  // namespace
