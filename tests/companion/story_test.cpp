// The story the page, the feeds and the news bulletin tell: ten nights of
// a small world with a climber, fallers, joiners and a leaver, each known
// beforehand, and every page form checked by tidy and chromium.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Slot by slot, each player's score on each of ten nights, 0 for absent.
struct Slot {
  const char* name;
  std::vector<int32_t> scores;
};
const std::vector<Slot>& TenNights() {
  static const std::vector<Slot> slots = {
      {"Ann", {500, 500, 500, 500, 500, 500, 500, 500, 500, 500}},
      // Climbs from the bottom and leads from the sixth night on.
      {"Bob", {50, 50, 50, 250, 450, 650, 850, 1050, 1250, 1450}},
      {"Cid", {300, 300, 300, 300, 300, 300, 300, 300, 300, 300}},
      {"Dee", {200, 200, 200, 200, 200, 200, 200, 200, 200, 360}},
      // Joins on the ninth night.
      {"Eve", {0, 0, 0, 0, 0, 0, 0, 0, 350, 350}},
      // Leaves after the seventh.
      {"Fay", {100, 100, 100, 100, 100, 100, 100, 0, 0, 0}},
      // Falls on the seventh.
      {"Gus", {400, 400, 400, 400, 400, 400, 40, 40, 40, 40}},
      // Joins on the last night.
      {"Hal", {0, 0, 0, 0, 0, 0, 0, 0, 0, 600}},
  };
  return slots;
}

std::string NightOf(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-%02d-%02d", n < 31 ? 3 : 4, n < 31 ? n + 1 : n - 30);
  return text;
}

std::string WorldOn(const std::vector<Slot>& slots, size_t night) {
  std::vector<EntityRecord> records;
  for (const Slot& s : slots)
    records.push_back(s.scores[night] ? HumanRecord("01-01-1999", s.name, "001.002.003.004", 1000, s.scores[night])
                                      : FilledRecord(KindEmpty, 0));
  records.push_back(FilledRecord(KindBank, 1));
  return GameFile(records);
}

// The history of `nights` nights of `slots` in `dir`.
void RecordNights(const ScratchDir& dir, const std::vector<Slot>& slots, size_t nights) {
  for (size_t n = 0; n < nights; ++n) {
    WriteFileBytes(dir / "User.dat", WorldOn(slots, n));
    const RunResult r = Companion(dir.path, {"record", dir.path, "--night", NightOf(static_cast<int>(n))});
    ASSERT_EQ(r.status, 0) << r.err;
  }
}

RunResult Scores(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"scores", dir.path, "--history", dir / "history.sqlite"});
  return Companion(dir.path, args);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Section(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? "" : text.substr(at, text.find(to, at) - at);
}

TEST(Story, CardsAndMoversAreThoseOfTheNights) {
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  const RunResult page = Scores(dir, {"--format", "html"});
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string& p = page.out;
  // Tonight: Bob 1, Hal 2, Ann 3, Dee 4, Eve 5, Cid 6, Gus 7; seven nights
  // back: Ann 1, Gus 2, Cid 3, Dee 4, Fay 5, Bob 6.
  for (const char* card : {"<li><span class=\"figure\">7</span> players tonight</li>",
                           "<li><span class=\"figure\">2</span> new players this week</li>",
                           "<li><span class=\"figure\">Bob</span> leads, for 5 nights in a row</li>",
                           "<li><span class=\"figure\">Bob</span> climbed most this week, +5 places to 1</li>"})
    EXPECT_TRUE(Has(p, card)) << card;
  const struct {
    const char* heading;
    const char* list;
  } groups[] = {
      {"Climbers, 7 nights", "<li>Bob +5, 6 &#8594; 1</li></ol>"},
      {"Fallers, 7 nights",
       "<li>Gus -5, 2 &#8594; 7</li><li>Cid -3, 3 &#8594; 6</li><li>Ann -2, 1 &#8594; 3</li></ol>"},
      // Not 30 nights yet: the moves since the first.
      {"Climbers, the 10 nights recorded", "<li>Bob +5, 6 &#8594; 1</li></ol>"},
      {"Fallers, the 10 nights recorded",
       "<li>Gus -5, 2 &#8594; 7</li><li>Cid -3, 3 &#8594; 6</li><li>Ann -2, 1 &#8594; 3</li></ol>"},
      {"Joined, 7 nights", "<li>Hal</li><li>Eve</li></ul>"},
      {"Left, 7 nights", "<li>Fay, last seen 2026-03-07 at 5</li></ul>"},
  };
  for (const auto& g : groups)
    EXPECT_EQ(Section(p, std::string("<h3>") + g.heading + "</h3>", "</div>"),
              std::string("<h3>") + g.heading + "</h3>" + (g.list[4] == '>' ? "" : "") +
                  (Has(g.heading, "Joined") || Has(g.heading, "Left") ? "<ul>" : "<ol>") + g.list)
        << g.heading;
  EXPECT_TRUE(Has(p, "; 10 recorded nights, 2026-03-01 to 2026-03-10.</p>"));
}

TEST(Story, NewsTellsLastNightAndTheFeedEachNight) {
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  const RunResult news = Scores(dir, {"--format", "utf8", "--list", "news"});
  ASSERT_EQ(news.status, 0) << news.err;
  const std::vector<std::string> lines = CrLfLines(news.out);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end() - 1),
            (std::vector<std::string>{"  News of 2026-03-10", "", "  Bob leads, for 5 nights in a row.",
                                      "  Climbed: Dee +1 to 4",
                                      "  Fell:    Eve -2 to 5, Cid -2 to 6, Ann -1 to 3, Gus -1 to 7", "  Joined:  Hal",
                                      "", "  Players tonight: 7"}));

  ScratchDir web;
  const FixedMadeAt made(1773187200);  // 2026-03-11 00:00 UTC
  const RunResult published = Scores(dir, {"--publish", web.path, "--base-url", "https://Bbs.Example.org/scores/"});
  ASSERT_EQ(published.status, 0) << published.err;
  const std::string feed = ReadFileBytes(web / "news.atom");
  // Ten nights, the latest first, each named by a tag: URI of the site.
  std::vector<std::string> ids;
  for (size_t at = feed.find("<entry>\n<id>"); at != std::string::npos; at = feed.find("<entry>\n<id>", at + 1))
    ids.push_back(feed.substr(at + 12, feed.find("</id>", at) - at - 12));
  ASSERT_EQ(ids.size(), 10u);
  EXPECT_EQ(ids.front(), "tag:bbs.example.org,2026-03-10:cinderlattice/news");
  EXPECT_EQ(ids.back(), "tag:bbs.example.org,2026-03-01:cinderlattice/news");
  EXPECT_TRUE(Has(feed, "<updated>2026-03-11T00:00:00Z</updated>"));
  EXPECT_TRUE(Has(feed, "href=\"https://Bbs.Example.org/scores/scores.html\""));
  const struct {
    const char* night;
    const char* content;
  } entries[] = {
      {"2026-03-10",
       "Bob leads, for 5 nights in a row.\nClimbed: Dee +1 to 4.\nFell: Eve -2 to 5, Cid -2 to 6, Ann -1 to 3, Gus "
       "-1 to 7.\nJoined: Hal.\nPlayers: 7."},
      {"2026-03-08", "Bob leads, for 3 nights in a row.\nClimbed: Gus +1 to 5.\nLeft: Fay.\nPlayers: 5."},
      {"2026-03-06", "Bob leads, a first night at the top.\nClimbed: Bob +1 to 1.\nFell: Ann -1 to 2.\nPlayers: 6."},
      {"2026-03-01", "Ann leads, a first night at the top.\nJoined: Ann, Gus, Cid, Dee, Fay and 1 more.\nPlayers: 6."},
  };
  for (const auto& e : entries)
    EXPECT_TRUE(Has(feed, std::string("<title>News of ") + e.night + "</title>") &&
                Has(Section(feed, std::string("<title>News of ") + e.night, "</entry>"),
                    std::string("<content type=\"text\">") + e.content + "</content>"))
        << e.night << "\n"
        << Section(feed, std::string("<title>News of ") + e.night, "</entry>");

  const std::string json = ReadFileBytes(web / "standings.json");
  EXPECT_EQ(json.rfind("{\"format\":1,\"made\":\"2026-03-11T00:00:00Z\",\"night\":\"2026-03-10\",", 0), 0u) << json;
  EXPECT_TRUE(Has(json,
                  "{\"rank\":1,\"record\":2,\"name\":\"Bob\",\"move\":\"=\",\"change\":0,\"change7\":5,"
                  "\"change30\":null,\"score\":1450,\"cash\":1000}"));
  EXPECT_TRUE(Has(json,
                  "{\"rank\":2,\"record\":8,\"name\":\"Hal\",\"move\":\"new\",\"change\":null,\"change7\":null,"
                  "\"change30\":null,\"score\":600,\"cash\":1000}"));
}

TEST(Story, TopListsRankTheScoreGained) {
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  const RunResult week = Scores(dir, {"--format", "html", "--list", "week"});
  ASSERT_EQ(week.status, 0) << week.err;
  // Gained since 2026-03-03 by those recorded then and now; equal gains in
  // tonight's order, sharing a rank.
  std::vector<std::string> rows;
  const std::string body = Section(week.out, "<tbody>", "</tbody>");
  for (size_t at = body.find("<tr>"); at != std::string::npos; at = body.find("<tr>", at + 1)) {
    const size_t name = body.find("</td><td>", at) + 9;
    const size_t gained = body.find("<td class=\"n\">", body.find("class=\"opt\"", at)) + 14;
    rows.push_back(body.substr(at + 18, body.find('<', at + 18) - at - 18) + " " +
                   body.substr(name, body.find('<', name) - name) + " " +
                   body.substr(gained, body.find('<', gained) - gained));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1 Bob 1,400", "2 Dee 160", "3 Ann 0", "3 Cid 0", "5 Gus -360"}));
  const RunResult month = Scores(dir, {"--format", "ansi", "--list", "month"});
  ASSERT_EQ(month.status, 0) << month.err;
  EXPECT_TRUE(Has(month.out, "the history needs 31 recorded nights"));
}

// A leader for longer than the nights the page reads is counted back to
// the first night of the run: a night away, another player ahead or level
// ahead in record order ends it, a level player after it in record order
// does not; from the ranks the history keeps, and from an older history
// that keeps none.
TEST(Story, LongLeadIsCountedBackThroughEveryNight) {
  const auto lead = [](std::vector<int32_t> ann, std::vector<int32_t> other, bool otherFirst) {
    std::vector<Slot> slots = {{"Ann", std::move(ann)}, {"Bob", std::move(other)}};
    if (otherFirst) std::swap(slots[0], slots[1]);
    return slots;
  };
  const auto with = [](std::vector<int32_t> scores, size_t night, int32_t score) {
    scores[night] = score;
    return scores;
  };
  const std::vector<int32_t> ann(40, 900), bob(40, 100);
  const struct {
    const char* name;
    std::vector<Slot> slots;
    const char* line;
  } cases[] = {
      {"Bob ahead on the first night", lead(ann, with(bob, 0, 950), false), "  Ann leads, for 39 nights in a row."},
      {"Bob level and first in record order", lead(ann, with(bob, 5, 900), true),
       "  Ann leads, for 34 nights in a row."},
      {"Bob level and after Ann", lead(ann, with(bob, 5, 900), false), "  Ann leads, for 40 nights in a row."},
      {"Ann away for a night", lead(with(ann, 3, 0), bob, false), "  Ann leads, for 36 nights in a row."},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    RecordNights(dir, c.slots, 40);
    const RunResult news = Scores(dir, {"--format", "utf8", "--list", "news"});
    ASSERT_EQ(news.status, 0) << c.name << ": " << news.err;
    EXPECT_EQ(CrLfLines(news.out).at(4), c.line) << c.name;
#ifndef _WIN32  // the sqlite3 tool is the Linux build's
    REQUIRE_TOOL("sqlite3");
    ASSERT_EQ(RunIn(dir.path, {"sqlite3", dir / "history.sqlite",
                               std::string(ClosedRunsSql) + "DROP TABLE ranks; PRAGMA user_version = 2"})
                  .status,
              0);
    const RunResult older = Scores(dir, {"--format", "utf8", "--list", "news"});
    EXPECT_EQ(older.out, news.out) << c.name;
#endif
  }
}

TEST(Story, PlayerPagesAreNamedByRecordAndOnlyOursAreRemoved) {
  ScratchDir dir, web;
  RecordNights(dir, TenNights(), 10);
  // Left from an earlier night: a page of ours and names that are not.
  for (const char* name : {"player-6.html", "player-06.html", "player-x.html", "notes.html"})
    WriteFileBytes(web / name, "kept?");
  const RunResult published = Scores(dir, {"--publish", web.path, "--top", "3"});
  ASSERT_EQ(published.status, 0) << published.err;
  std::set<std::string> names = {"news.atom",     "notes.html",    "player-06.html", "player-1.html", "player-2.html",
                                 "player-8.html", "player-x.html", "scores.html",    "standings.json"};
  for (int n = 0; n < 10; ++n) names.insert("night-" + NightOf(n) + ".html");
  EXPECT_EQ(NamesIn(web.path), names);
  const std::string bob = ReadFileBytes(web / "player-2.html");
  EXPECT_TRUE(Has(bob, "<span class=\"figure\">1,450</span> best score, on 2026-03-10</li>"));
  EXPECT_TRUE(Has(bob, "<span class=\"figure\">10</span> nights played, 2026-03-01 to 2026-03-10</li>"));
  EXPECT_TRUE(Has(bob, "<tr><td>2026-03-01</td><td class=\"n\">6</td><td class=\"n\">50</td></tr>"));
  // Only players with a page link to one: Gus falls most, but is not listed.
  const std::string page = ReadFileBytes(web / "scores.html");
  EXPECT_TRUE(Has(page, "<a href=\"player-8.html\">Hal</a>"));
  EXPECT_TRUE(Has(page, "<li>Gus -5, 2 &#8594; 7</li>"));
  EXPECT_FALSE(Has(page, "player-7.html"));
}

// A best score is dated by the first night it stood, on the player's page
// and in the hall of fame: held for nights before a fall (also while the
// cash changes under it), or reached again after a lower one.
TEST(Story, BestScoreIsDatedByTheFirstNightItStood) {
  const struct {
    const char* name;
    std::vector<int32_t> scores, cash;
    const char* best;
    const char* night;
  } cases[] = {
      {"Ann", {100, 300, 300, 300, 200}, {1, 1, 1, 1, 1}, "300", "2026-03-02"},
      {"Bob", {100, 400, 200, 400, 150}, {1, 1, 1, 1, 1}, "400", "2026-03-02"},
      {"Cid", {500, 500, 500, 500, 500}, {1, 1, 1, 1, 1}, "500", "2026-03-01"},
      {"Dee", {100, 200, 300, 400, 600}, {1, 1, 1, 1, 1}, "600", "2026-03-05"},
      {"Eve", {100, 350, 350, 350, 100}, {1, 1, 7, 9, 9}, "350", "2026-03-02"},
  };
  ScratchDir dir, web;
  for (int n = 0; n < 5; ++n) {
    std::vector<EntityRecord> records;
    for (const auto& c : cases)
      records.push_back(HumanRecord("01-01-1999", c.name, "001.002.003.004", c.cash.at(static_cast<size_t>(n)),
                                    c.scores.at(static_cast<size_t>(n))));
    WriteFileBytes(dir / "User.dat", GameFile(records));
    const RunResult r = Companion(dir.path, {"record", dir.path, "--night", NightOf(n)});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const RunResult published = Scores(dir, {"--publish", web.path});
  ASSERT_EQ(published.status, 0) << published.err;
  const std::string fame = Section(ReadFileBytes(web / "scores.html"), "<table id=\"fame\">", "</table>");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string page = ReadFileBytes(web / ("player-" + std::to_string(i + 1) + ".html"));
    EXPECT_TRUE(
        Has(page, std::string("<span class=\"figure\">") + c.best + "</span> best score, on " + c.night + "</li>"))
        << c.name << "\n"
        << Section(page, "<ul class=\"cards\">", "</ul>");
    EXPECT_TRUE(Has(
        fame, std::string("<td>") + c.name + "</td><td class=\"n\">" + c.best + "</td><td>" + c.night + "</td></tr>"))
        << c.name << "\n"
        << fame;
  }
}

// Each link of a published page or feed, as written: href and src
// attribute values, their &amp; undone.
std::vector<std::string> LinksIn(const std::string& text) {
  std::vector<std::string> links;
  for (const char* attribute : {" href=\"", " src=\""}) {
    const size_t length = std::strlen(attribute);
    for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
      std::string link = text.substr(at + length, text.find('"', at + length) - at - length);
      for (size_t amp; (amp = link.find("&amp;")) != std::string::npos;) link.erase(amp + 1, 4);
      links.push_back(link);
    }
  }
  return links;
}

// More players than get a page, over three nights with moves, a joiner
// and a leaver: every relative link of every published page and of the
// feed names a published file, and an anchor an id in it; every player
// page is linked from the standings.
TEST(Story, EveryPublishedLinkNamesAPublishedFile) {
  constexpr int Players = 130;
  std::vector<std::string> names;
  for (int i = 0; i < Players; ++i) names.push_back("P" + std::to_string(i + 1));
  std::vector<Slot> slots;
  for (int i = 0; i < Players; ++i) {
    std::vector<int32_t> scores;
    for (int n = 0; n < 3; ++n) scores.push_back(1000 + 10 * ((i * 37 + n * 53) % Players));
    slots.push_back({names[static_cast<size_t>(i)].c_str(), scores});
  }
  slots[0].scores[0] = slots[0].scores[1] = 0;
  slots[Players - 1].scores[2] = 0;
  const struct {
    const char* name;
    std::vector<std::string> args;  // DIR and --publish come after the first
    size_t pages;
  } cases[] = {
      {"every player listed", {"scores", "--history", "history.sqlite"}, 100},
      {"the best 120", {"scores", "--history", "history.sqlite", "--top", "120"}, 100},
      {"the best 20", {"scores", "--history", "history.sqlite", "--top", "20"}, 20},
      {"an earlier night", {"scores", "--night", NightOf(1)}, 100},
      {"the night's own", {"nightly"}, 100},
  };
  for (const auto& c : cases) {
    ScratchDir dir, web;
    RecordNights(dir, slots, 3);
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {dir.path, "--publish", web.path});
    const RunResult published = Companion(dir.path, args);
    ASSERT_EQ(published.status, 0) << c.name << ": " << published.err;
    const std::set<std::string> files = NamesIn(web.path);
    size_t pages = 0, pagesLinked = 0, checked = 0;
    std::set<std::string> linked;
    for (const std::string& file : files) {
      if (file.rfind("player-", 0) == 0) ++pages;
      if (file.size() < 5 || (file.substr(file.size() - 5) != ".html" && file.substr(file.size() - 5) != ".atom"))
        continue;
      for (const std::string& link : LinksIn(ReadFileBytes(web / file))) {
        const std::string what = std::string(c.name) + ": " + file + " links " + link;
        if (link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0 || link.rfind("data:", 0) == 0) continue;
        const size_t hash = link.find('#');
        const std::string target = hash == 0 ? file : link.substr(0, hash);
        const std::string anchor = hash == std::string::npos ? "" : link.substr(hash + 1);
        ++checked;
        if (!files.count(target)) {
          ADD_FAILURE() << what << ", which is not published";
          continue;
        }
        if (file == "scores.html") linked.insert(target);
        if (!anchor.empty()) {
          EXPECT_TRUE(Has(ReadFileBytes(web / target), " id=\"" + anchor + "\"")) << what << ", an id it lacks";
        }
      }
    }
    for (const std::string& file : files)
      if (file.rfind("player-", 0) == 0 && linked.count(file)) ++pagesLinked;
    EXPECT_EQ(pages, c.pages) << c.name;
    EXPECT_EQ(pagesLinked, pages) << c.name << ": a player page not linked";
    EXPECT_GT(checked, 3 * pages) << c.name;
  }
}

// Published from the world as it is, without a history: the standings
// have no moves, the feed no nights, and no player has a page.
TEST(Story, WithoutAHistoryThePublishedFilesTellNoMoves) {
  ScratchDir dir, web;
  WriteFileBytes(dir / "User.dat", WorldOn(TenNights(), 9));
  WriteFileBytes(web / "player-2.html", "from an earlier night");
  const RunResult r = Companion(dir.path, {"scores", dir.path, "--publish", web.path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(NamesIn(web.path), (std::set<std::string>{"news.atom", "scores.html", "standings.json"}));
  const std::string json = ReadFileBytes(web / "standings.json");
  EXPECT_TRUE(Has(json, "\"firstNight\":null,\"nights\":0,"));
  EXPECT_TRUE(Has(json, "{\"rank\":1,\"record\":2,\"name\":\"Bob\",\"move\":null,\"change\":null,"));
  EXPECT_FALSE(Has(ReadFileBytes(web / "news.atom"), "<entry>"));
}

// The hall of fame of a night with more players than it names: a best
// from long ago is there, a best below the tenth is not.
TEST(Story, HallOfFameKeepsTheBestEverWhateverTonight) {
  std::vector<Slot> slots;
  for (int i = 0; i < 12; ++i) {
    static const char* const names[] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11"};
    slots.push_back({names[i], {100 * (i + 1), 100 * (i + 1), 100 * (i + 1)}});
  }
  slots[0].scores = {5000, 7, 7};  // the best once, the last since
  ScratchDir dir;
  RecordNights(dir, slots, 3);
  const RunResult page = Scores(dir, {"--format", "html"});
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string fame = Section(page.out, "<table id=\"fame\">", "</table>");
  EXPECT_EQ(fame.find("<tr><td class=\"n\">1</td><td>P0</td><td class=\"n\">5,000</td><td>2026-03-01</td></tr>"),
            fame.find("<tr><td class=\"n\">1</td>"));
  EXPECT_TRUE(Has(fame, "<tr><td class=\"n\">10</td><td>P3</td><td class=\"n\">400</td>"));
  EXPECT_FALSE(Has(fame, "<td>P2</td>"));
  size_t rows = 0;
  for (size_t at = fame.find("<tr><td"); at != std::string::npos; at = fame.find("<tr><td", at + 1)) ++rows;
  EXPECT_EQ(rows, 10u);
}

// A title keeps what code page 437 has on callers' screens, and is kept as
// given where the output is UTF-8.
TEST(Story, TitleKeepsItsCharacters) {
  ScratchDir dir;
  RecordNights(dir, TenNights(), 2);
  const std::string title = "Caf\u00e9 \u2591\u2592 \U0001F409";
  const struct {
    const char* format;
    std::string line;
  } cases[] = {
      {"ansi", "\x1b[1;33m  Caf\x82 \xB0\xB1 ?\x1b[0m"},
      {"utf8", "  " + title},
  };
  for (const auto& c : cases) {
    const RunResult r = Scores(dir, {"--format", c.format, "--title", title});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(CrLfLines(r.out).at(1), c.line) << c.format;
  }
  const RunResult page = Scores(dir, {"--format", "html", "--title", title});
  EXPECT_TRUE(Has(page.out, "<h1>" + title + "</h1>"));
}

#ifndef _WIN32
// The page of a player recorded over more nights than it lists and more
// months than it sums one by one: a night a month from 2023-06 to 2026-02,
// then 12 nights in a row; the widest a name and a score get.
std::string LongHistoryPlayerPage(std::string* tonight = nullptr) {
  ScratchDir dir, web;
  for (int n = 0; n < 45; ++n) {
    char night[16];
    if (n < 33)
      std::snprintf(night, sizeof night, "%04d-%02d-01", 2023 + (n + 5) / 12, (n + 5) % 12 + 1);
    else
      std::snprintf(night, sizeof night, "2026-03-%02d", n - 31);
    WriteFileBytes(dir / "User.dat",
                   GameFile({HumanRecord("01-01-1999", "WWWWWWWWWWWWWWW", "001.002.003.004", 1000, 2147483000 + n),
                             HumanRecord("01-01-1999", "Bob", "001.002.003.004", 1000, 2147483020)}));
    const RunResult r = Companion(dir.path, {"record", dir.path, "--night", night});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(
      Companion(dir.path, {"scores", dir.path, "--history", dir / "history.sqlite", "--publish", web.path}).status, 0);
  const std::string page = ReadFileBytes(web / "player-1.html");
  EXPECT_TRUE(Has(page, "<caption>The last 30 nights</caption>"));
  EXPECT_TRUE(Has(page, "<caption>Every night by month, earlier by year</caption>"));
  if (tonight) *tonight = ReadFileBytes(web / "scores.html");
  return page;
}

// A player page of a long history on a phone: nothing to scroll sideways
// but inside its tables' own frames, in the reader's colours.
TEST(Story, LongPlayerPageFitsAPhoneAndFollowsTheReadersColours) {
  REQUIRE_TOOL("chromium");
  ScratchDir dir;
  WriteFileBytes(dir / "player.html", LongHistoryPlayerPage());
  for (const bool dark : {false, true})
    EXPECT_EQ(PhoneLayout(dir.path, "player.html", dark),
              std::string("layout true true 0 ") + (dark ? "rgb(0, 0, 0)" : "rgb(255, 255, 255)"));
}

// Every page form: from the history, on its first night, published with
// its player pages, the top list, and the world without a history.
std::vector<std::string> EveryPageForm(const ScratchDir& dir) {
  std::vector<std::string> pages;
  ScratchDir first;
  RecordNights(first, TenNights(), 1);
  const std::vector<std::vector<std::string>> forms = {
      {"scores", dir.path, "--format", "html", "--history", dir / "history.sqlite", "--title",
       "Caf\u00e9 \u2591\u2592"},
      {"scores", first.path, "--format", "html", "--history", first / "history.sqlite"},
      {"scores", dir.path, "--format", "html", "--history", dir / "history.sqlite", "--list", "week"},
      {"scores", dir.path, "--format", "html", "--link", "https://bbs.example.org/"},
  };
  for (const auto& args : forms) {
    const RunResult r = Companion(dir.path, args);
    EXPECT_EQ(r.status, 0) << r.err;
    pages.push_back(r.out);
  }
  const std::string web = dir / "web";
  ::mkdir(web.c_str(), 0755);
  EXPECT_EQ(Companion(dir.path, {"scores", dir.path, "--history", dir / "history.sqlite", "--publish", web}).status, 0);
  for (const char* name : {"scores.html", "player-2.html", "player-8.html"})
    pages.push_back(ReadFileBytes(web + "/" + name));
  pages.push_back(LongHistoryPlayerPage());
  return pages;
}

TEST(Story, EveryPageFormIsValidHtml) {
  REQUIRE_TOOL("tidy");
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  const std::vector<std::string> pages = EveryPageForm(dir);
  for (size_t i = 0; i < pages.size(); ++i) {
    WriteFileBytes(dir / "form.html", pages[i]);
    const RunResult tidy = RunIn(dir.path, {"tidy", "-q", "-e", dir / "form.html"});
    EXPECT_EQ(tidy.status, 0) << "form " << i << ": " << tidy.err;
    EXPECT_EQ(pages[i].find("<script"), std::string::npos);
  }
}

TEST(Story, EveryPageFormRendersInChromium) {
  REQUIRE_TOOL("chromium");
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  const std::vector<std::string> pages = EveryPageForm(dir);
  for (size_t i = 0; i < pages.size(); ++i) {
    WriteFileBytes(dir / "form.html", pages[i]);
    std::vector<std::string> argv = HeadlessChromium(dir / "profile");
    argv.insert(argv.end(), {"--dump-dom", "file://" + (dir / "form.html")});
    const RunResult dom = RunIn(dir.path, argv);
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_TRUE(Has(dom.out, "</footer>")) << "form " << i;
  }
}

// On a phone, 390 pixels wide, no text of any page form runs past the
// screen's edge, not even inside a table that scrolls sideways: a score
// line's numbers cut there read as other numbers. The widest names and
// scores too, tonight's and a player's.
TEST(Story, EveryPageFormFitsAPhoneWithNothingCut) {
  REQUIRE_AXE();
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  std::vector<std::string> pages = EveryPageForm(dir);
  pages.push_back("");
  LongHistoryPlayerPage(&pages.back());
  const RunResult fit = PhoneFitOf(dir.path, pages);
  EXPECT_EQ(fit.status, 0) << fit.out << fit.err;
  EXPECT_EQ(fit.out, "");
}

// Every page form has no violation of the WCAG 2 A and AA rules that
// axe-core checks, in the dark and the light scheme, inside Debian's
// chromium (puppeteer-core drives it; no browser is downloaded). The two
// come from the npm registry into the build tree, once.
TEST(Story, EveryPageFormPassesTheAccessibilityRules) {
  REQUIRE_AXE();
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  const RunResult axe = AxeCheckOf(dir.path, EveryPageForm(dir));
  EXPECT_EQ(axe.status, 0) << axe.out << axe.err;
  EXPECT_EQ(axe.out, "");
}

// The callers' screens as a terminal of 80x24 shows them (tmux, read back
// with capture-pane): cleared, from the top, nothing scrolled away, and
// each move in its colour.
TEST(Story, ScreensFillAnEightyByTwentyFourTerminal) {
  REQUIRE_TOOL("tmux");
  ScratchDir dir;
  RecordNights(dir, TenNights(), 10);
  const struct {
    const char* name;
    std::vector<std::string> args;
    size_t lines;
  } screens[] = {
      {"TOP.ANS", {"--format", "ansi", "--top", "17"}, 13},
      {"NEWS.ANS", {"--format", "ansi", "--list", "news"}, 11},
      {"WEEK.ANS", {"--format", "ansi", "--list", "week"}, 11},
  };
  for (const auto& screen : screens) {
    std::vector<std::string> args = screen.args;
    args.insert(args.end(), {"--output", dir / screen.name});
    ASSERT_EQ(Scores(dir, args).status, 0) << screen.name;
    const std::string socket = dir / "tmux.socket";
    // Something on the screen before: the clear must take it away.
    const RunResult started =
        RunIn(dir.path, {"tmux", "-S", socket, "new-session", "-d", "-x", "80", "-y", "24",
                         std::string("printf 'old line\\n'; sleep 0.2; cat ") + screen.name + "; sleep 30"});
    ASSERT_EQ(started.status, 0) << started.err;
    std::string plain, coloured;
    for (int tries = 0; tries < 50 && !Has(plain, "=[ By "); ++tries) {
      RunIn(dir.path, {"sleep", "0.1"});
      plain = RunIn(dir.path, {"tmux", "-S", socket, "capture-pane", "-p"}).out;
    }
    coloured = RunIn(dir.path, {"tmux", "-S", socket, "capture-pane", "-p", "-e"}).out;
    RunIn(dir.path, {"tmux", "-S", socket, "kill-server"});
    std::vector<std::string> rows;
    for (size_t at = 0; at < plain.size();) {
      const size_t end = plain.find('\n', at);
      rows.push_back(plain.substr(at, end - at));
      at = end == std::string::npos ? plain.size() : end + 1;
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    ASSERT_EQ(rows.size(), screen.lines) << screen.name << "\n" << plain;
    EXPECT_EQ(rows[0].rfind("-=[ ", 0), 0u) << screen.name << ": the top line is the frame\n" << plain;
    EXPECT_FALSE(Has(plain, "old line")) << screen.name;
    for (const std::string& row : rows) EXPECT_LE(row.size(), 79u) << screen.name << ": " << row;
    if (screen.name == std::string("TOP.ANS")) {
      // Dee +1 in bright green on his green line, Eve -2 in red, Hal new in
      // yellow (tmux gives only what changes), each back to the line after.
      for (const char* move :
           {"\x1b[1m  +1\x1b[0m\x1b[32m", "\x1b[1m\x1b[31m  -2\x1b[0m\x1b[32m", "\x1b[1m\x1b[33m new\x1b[0m\x1b[32m"})
        EXPECT_TRUE(Has(coloured, move)) << move << "\n" << coloured;
    }
  }
}
#endif

}  // namespace
