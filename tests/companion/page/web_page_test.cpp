// The web pages made from hand-made nights: the players' table with its
// moves and score lines, the cards and movers, the hall of fame, the
// charts' scales, the head and footer, and every name escaped.
#include "companion/page/web_page.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "page_text.h"
#include "shown_values.h"

namespace {

// Seconds since the epoch, fixed so that the time printed on a page is the same on each run and
// can be compared as text.
constexpr int64_t MadeAt20260113 = 1768280400;  // 2026-01-13 05:00 UTC

// Everything but the time keeps its default, and the tests lean on those defaults: a title of
// "Cinderlattice Scores", no link, not published. A test changes its own copy.
PageOptions Options() {
  PageOptions options;
  options.madeAt = MadeAt20260113;
  return options;
}

// The first `n` cells of each row: the rest hold the score lines.
std::vector<std::string> Leading(const std::vector<std::string>& rows, size_t n) {
  std::vector<std::string> out;
  for (const std::string& row : rows) {
    size_t at = 0;
    // Each turn moves to the next bar, so after n turns `at` is the bar that ends the nth cell.
    // The npos test has to stop the loop: npos + 1 wraps to 0, and the search would begin again at
    // the start of the row. A row with fewer bars leaves `at` at npos, and substr then keeps it
    // whole.
    for (size_t i = 0; i < n && at != std::string::npos; ++i) at = row.find('|', at + 1);
    out.push_back(row.substr(0, at));
  }
  return out;
}

// A previous rank of 0 means the player had none, so the cell says new. Otherwise the move is
// previous minus rank, and a smaller rank is better: 3 to 1 is up 2, 1 to 9 is down 8. One place
// is told in the singular.
TEST(PageParts, MoveCellHasAMarkAndWords) {
  const struct {
    int64_t previous, rank;
    const char* cls;
    const char* mark;
    const char* words;
  } cases[] = {
      {0, 3, "new", "new", "new player"},          {3, 1, "up", "&#9650;2", "up 2 places"},
      {2, 1, "up", "&#9650;1", "up 1 place"},      {1, 2, "down", "&#9660;1", "down 1 place"},
      {1, 9, "down", "&#9660;8", "down 8 places"}, {4, 4, "same", "=", "no move"},
  };
  for (const auto& c : cases) {
    const std::string cell = MoveCell(c.previous, c.rank);
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "begins with".
    EXPECT_EQ(cell.rfind(std::string("<td class=\"move ") + c.cls + "\">", 0), 0u) << cell;
    EXPECT_TRUE(Has(cell, std::string("<span aria-hidden=\"true\">") + c.mark + "</span>")) << cell;
    // The mark sits in an aria-hidden span and must not turn up in the text: what is left is the
    // words alone, as a screen reader would give them.
    EXPECT_EQ(CellText(cell), c.words) << cell;
  }
}

// The commas are counted from the right among the digits, the sign apart. INT64_MIN is the edge to
// keep: its magnitude is one more than INT64_MAX, so it cannot be negated as an int64_t.
TEST(PageParts, GroupedInThousands) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {-1000, "-1,000"},
               {1234567, "1,234,567"},
               {INT32_MIN, "-2,147,483,648"},
               {INT64_MAX, "9,223,372,036,854,775,807"},
               {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& c : cases) EXPECT_EQ(Grouped(c.value), c.text) << c.value;
}

// The points of the lines, and the dots, of an svg.
std::vector<std::string> Drawn(const std::string& svg, const std::string& open, const std::string& attribute) {
  std::vector<std::string> found;
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    // Skips the attribute's name and the two characters =" to reach the value: for cx that is 4
    // characters on. The search is not bounded by the end of the tag, so the elements asked for
    // must carry the attribute.
    const size_t from = svg.find(attribute + "=\"", at) + attribute.size() + 2;
    found.push_back(svg.substr(from, svg.find('"', from) - from));
  }
  return found;
}

// In a box of 90 by 18 the nights are spread from x 1 to 89, and values run from y 16 at the low
// to y 2 at the high. A missed night keeps its place: five nights are 22 apart, so the fourth
// stays at 67. The value 20 between 10 and 40 is a third of the way up, 16 - 14/3 = 11.3. With no
// score at all, low lies above high, as a search for the least and greatest leaves them when it
// finds nothing, and nothing may be drawn.
TEST(PageParts, ValuesSvgBreaksAtMissedNightsAndScalesBetweenLowAndHigh) {
  const struct {
    const char* what;
    std::vector<int64_t> values;
    int64_t low, high;
    std::vector<std::string> lines, dots;  // polyline points, circles' cx
  } cases[] = {
      {"low at the bottom, high at the top", {0, 50, 100}, 0, 100, {"1.0,16.0 45.0,9.0 89.0,2.0"}, {}},
      {"a missed night breaks the line",
       {10, 20, NoScore, 30, 40},
       10,
       40,
       {"1.0,16.0 23.0,11.3", "67.0,6.7 89.0,2.0"},
       {}},
      {"a lone night is a dot", {NoScore, 5, NoScore, 7, 8}, 5, 8, {"67.0,6.7 89.0,2.0"}, {"23.0"}},
      {"one night, in the middle", {42}, 42, 42, {}, {"45.0"}},
      {"none at all", {NoScore, NoScore}, INT64_MAX, INT64_MIN, {}, {}},
  };
  for (const auto& c : cases) {
    const std::string svg = ValuesSvg(c.values, c.low, c.high, 90, 18, "own", "a label");
    EXPECT_EQ(Drawn(svg, "<polyline", "points"), c.lines) << c.what << ": " << svg;
    // A night with no scored neighbour on either side has no line to belong to, so it must appear
    // as a circle; a night already on a line must not get one as well.
    EXPECT_EQ(Drawn(svg, "<circle", "cx"), c.dots) << c.what << ": " << svg;
    EXPECT_EQ(svg.rfind("<svg class=\"own\" width=\"90\" height=\"18\" viewBox=\"0 0 90.0 18.0\"", 0), 0u) << svg;
  }
  // The label goes into an attribute as well as into the title element, so the quotes have to be
  // escaped along with the angle brackets and the ampersand.
  const std::string svg = ValuesSvg({1, 2}, 1, 2, 300, 80, "chart", "Ann's <b>\"best\"</b> & more");
  const std::string escaped = "Ann&#39;s &lt;b&gt;&quot;best&quot;&lt;/b&gt; &amp; more";
  EXPECT_TRUE(Has(svg, "role=\"img\" aria-label=\"" + escaped + "\"><title>" + escaped + "</title>")) << svg;
}

TEST(PageParts, HeadTitleAndFooterLinksAreEscaped) {
  PageOptions options = Options();
  options.title = "<b>Ember & 'Co'</b>";
  options.link = "https://example.org/?a=1&b=\"2\"";
  const std::string board = "&lt;b&gt;Ember &amp; &#39;Co&#39;&lt;/b&gt;";
  // With an empty heading the board's title serves as the h1 too. With a heading given, as below,
  // the heading takes the h1 and comes first in the title, and the board's name moves to a
  // paragraph under it.
  const std::string head = PageHead(options, "", "2026-01-12");
  EXPECT_TRUE(Has(head, "<title>" + board + "</title>")) << head;
  EXPECT_TRUE(Has(head, "<h1>" + board + "</h1>"));
  EXPECT_TRUE(Has(head, "<p class=\"night\">Standings of 2026-01-12</p>"));
  // Looks over the whole head, so a raw copy of the title in a place the checks above do not name
  // is caught as well.
  EXPECT_FALSE(Has(head, "<b>"));
  EXPECT_FALSE(Has(head, "news.atom")) << "a page not published links no feed";
  const std::string titled = PageHead(options, "Top of the week", "2026-01-12");
  EXPECT_TRUE(Has(titled, "<title>Top of the week - " + board + "</title>"));
  EXPECT_TRUE(Has(titled, "<h1>Top of the week</h1>\n<p>" + board + "</p>"));
  EXPECT_TRUE(Has(PageHead(Options(), "", "x"), "<title>Cinderlattice Scores</title>"));

  const std::string footer = PageFooter(options);
  const std::string link = "https://example.org/?a=1&amp;b=&quot;2&quot;";
  EXPECT_TRUE(Has(footer, "<p>" + board + " &#183; <a href=\"" + link + "\">" + link + "</a>")) << footer;
  EXPECT_FALSE(Has(footer, "standings.json"));
  EXPECT_TRUE(Has(footer, "</html>\n"));
  EXPECT_EQ(Count(PageFooter(Options()), "<a "), 0u) << "no link given, none made";

  // Set after the head and footer above were made, since those must show what an unpublished page
  // leaves out. From here the same options must bring the links to the feed and the standings
  // file.
  options.published = true;
  EXPECT_TRUE(Has(PageHead(options, "", "x"),
                  "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"News\" href=\"news.atom\">"));
  const std::string published = PageFooter(options);
  EXPECT_TRUE(Has(published, "<a href=\"standings.json\">standings.json</a>"));
  EXPECT_TRUE(Has(published, "<a href=\"news.atom\">news feed</a>"));
}

TEST(PageParts, MadeLineGivesTheFixedTimeInUtc) {
  // Compared whole, so the full stop right after the time is checked too: an empty note adds
  // nothing, while a note is joined to the time by a semicolon.
  EXPECT_EQ(MadeLine(Options(), ""),
            "<p class=\"made\">Made <time datetime=\"2026-01-13T05:00:00Z\">2026-01-13 05:00 UTC</time>.</p>\n");
  EXPECT_TRUE(Has(MadeLine(Options(), "3 recorded nights"), "</time>; 3 recorded nights.</p>"));
}

TEST(HistoryPage, PlayersTableWithRanksMovesAndEscapedNames) {
  PageOptions options = Options();
  // A page for Ann; none for a player of Bob's name on another record.
  options.paged = {{3, "Ann"}, {8, "Bob"}};
  const std::string page = HistoryPage(SmallNight(), options);
  // The six cells kept are rank, move, name, address, cash and score; the score line after them
  // has a test of its own.
  const std::vector<std::string> rows = Leading(Rows(page, "players"), 6);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "1|up 1 place|Ann|003.012.004.015|2,500|1,234,567");
  EXPECT_EQ(rows[1], "2|down 1 place|Bob|001.002.003.004|-40|1,000");
  EXPECT_EQ(rows[2].rfind("3|new player|", 0), 0u) << rows[2];
  // The escape byte in the name comes out as the replacement character, and the harmless "[2J"
  // after it stays as text. The markup characters before it become entities.
  EXPECT_EQ(rows[3], "4|no move|&lt;b&gt;&amp;&quot;&#39;&#xFFFD;[2J|001.002.003.004|0|-5");
  // The row's id and the player's page are named by record number, not by rank: Ann is first
  // tonight but has record 3. Links made from a rank would point to someone else.
  EXPECT_TRUE(Has(page, "<tr id=\"p3\"><td class=\"n\">1</td>"));
  EXPECT_TRUE(Has(page, "<td><a href=\"player-3.html\">Ann</a></td>"));
  EXPECT_TRUE(Has(page, "<td>Bob</td>")) << "Bob's record has no page";
  EXPECT_FALSE(Has(page, "<b>&")) << "a name never becomes markup";
  EXPECT_FALSE(Has(page, "\x1b")) << "nor a control byte";
  EXPECT_TRUE(Has(page, "<th class=\"trend\">Score, last 3 nights</th>"));
  EXPECT_TRUE(Has(page, "<p class=\"night\">Standings of 2026-01-12</p>"));
  EXPECT_TRUE(Has(page, "</time>; 3 recorded nights, 2026-01-10 to 2026-01-12.</p>"));
}

TEST(HistoryPage, ScoreLineSaysWhatASightedReaderSees) {
  const std::string page = HistoryPage(SmallNight(), Options());
  const std::string ann = Section(page, "<tr id=\"p3\">", "</tr>");
  // The closing quote right after 300 matters: the line on the shared scale has a label that
  // begins the same and goes on, so this matches the line on Ann's own scale alone.
  EXPECT_TRUE(Has(ann, "aria-label=\"score on 2 of the last 3 nights, first 100, last 300\"")) << ann;
  EXPECT_TRUE(Has(ann, "aria-label=\"score on 2 of the last 3 nights, first 100, last 300, on the scale all share\""));
  EXPECT_TRUE(Has(ann, "<span class=\"ends\">100 &#8594; 300</span>"));
  // On its own scale Ann's two nights span the line; on the shared one, from
  // the lowest listed score (-5) to the highest (1,000), they sit lower.
  EXPECT_TRUE(Has(ann, "<circle cx=\"1.0\" cy=\"16.0\""));
  // Ann missed the night in the middle, so her two nights have no neighbours and are dots at the
  // two ends, not a line.
  EXPECT_TRUE(Has(ann, "<circle cx=\"89.0\" cy=\"2.0\""));
  // The shared scale spans 1,005, from -5 to 1,000. A score of 100 is 105 above the bottom, 16 -
  // 14 * 105 / 1005 = 14.5, and 300 is 305 above it, which gives 11.8.
  EXPECT_TRUE(Has(ann, "<circle cx=\"1.0\" cy=\"14.5\""));
  EXPECT_TRUE(Has(ann, "<circle cx=\"89.0\" cy=\"11.8\"")) << ann;
  EXPECT_EQ(Section(page, "<tr id=\"p9\">", "</tr>").find("<svg"), std::string::npos) << "no night, no line";
  // Shows that the row is there with an empty cell; the check before it would also pass on an
  // empty text.
  EXPECT_TRUE(Has(Section(page, "<tr id=\"p9\">", "</tr>"), "<td class=\"trend\"></td>"));

  ShownNight first = SmallNight();
  // Keeps the earliest night, 2026-01-10. Both lists are cut, so that the table's heading and the
  // made line tell of the same single night.
  first.recentNights.resize(1);
  first.nights.resize(1);
  const std::string one = HistoryPage(first, Options());
  EXPECT_TRUE(Has(one, "<th class=\"trend\">Score, first night</th>"));
  EXPECT_TRUE(Has(one, "</time>; the first recorded night, 2026-01-10.</p>"));
}

TEST(HistoryPage, CardsAndMoversCountInWords) {
  const std::string page = HistoryPage(SmallNight(), Options());
  const std::string cards = Section(page, "<ul class=\"cards\">", "</ul>");
  EXPECT_TRUE(Has(cards, "<span class=\"figure\">4</span> players tonight"));
  EXPECT_TRUE(Has(cards, "<span class=\"figure\">3</span> new in the 2 nights recorded"));
  EXPECT_TRUE(Has(cards, "<span class=\"figure\">Ann</span> leads, a first night at the top"));
  EXPECT_TRUE(Has(cards, "<span class=\"figure\">Ann</span> climbed most this week, +3 places to 1")) << cards;
  // Section keeps its opening marker and drops its closing one. The outer call cuts the page down
  // to the climbers' group, so that the inner one cannot pick up a list from another group.
  EXPECT_EQ(Section(Section(page, "Climbers, 7 nights", "</ol>"), "<ol>", "</ol>"), "<ol><li>Ann +3, 4 &#8594; 1</li>");
  EXPECT_EQ(Section(page, "Fallers, 7 nights", "</div>"), "Fallers, 7 nights</h3><p>None.</p>") << "not a numbered 1.";
  // The list names some of those who joined and counts the rest; the card above gives the full
  // number, 3.
  EXPECT_TRUE(Has(Section(page, "Joined, 7 nights", "</ul>"), "<li>and 2 more</li>"));
  EXPECT_TRUE(Has(Section(page, "Left, 7 nights", "</ul>"), "<li>Dee, last seen 2026-01-11 at 3</li>"));

  // The words for new players follow the number of nights known: one night is "the first recorded
  // night", 7 or 40 are "this week", and the 2 nights of the page above are counted out. Zero
  // takes the plural, one the singular.
  const struct {
    const char* what;
    size_t nights;
    int64_t players, leaderNights;
    size_t joined;
    const char* texts[3];
  } cases[] = {
      {"one player, one night",
       1,
       1,
       1,
       3,
       {"1</span> player tonight", "new on the first recorded night", "a first night"}},
      {"a week", 7, 2, 7, 3, {"2</span> players tonight", "new players this week", "leads, for 7 nights in a row"}},
      {"longer", 40, 2, 2, 3, {"2</span> players tonight", "new players this week", "leads, for 2 nights in a row"}},
      {"one new", 7, 2, 2, 1, {"2</span> players tonight", "1</span> new player this week", "for 2 nights"}},
      {"none new", 7, 2, 2, 0, {"2</span> players tonight", "0</span> new players this week", "for 2 nights"}},
  };
  for (const auto& c : cases) {
    ShownNight shown = SmallNight();
    // A copy, not a reference: assign below replaces the vector's elements and may not be given
    // one of them as its value.
    NightNews news = shown.story.nights.back();
    news.players = c.players;
    news.leaderNights = c.leaderNights;
    // The nights are all alike, so what differs between the cases is how many there are and the
    // figures set above.
    shown.story.nights.assign(c.nights, news);
    shown.story.joined7Count = c.joined;
    // With no climber left, the last card must fall back to its own sentence, which is checked for
    // each case below.
    shown.story.climbers7.clear();
    const std::string p = Section(HistoryPage(shown, Options()), "<ul class=\"cards\">", "</ul>");
    for (const char* t : c.texts) EXPECT_TRUE(Has(p, t)) << c.what << ": " << t << "\n" << p;
    EXPECT_TRUE(Has(p, "no climber over 7 nights yet")) << c.what;
  }
}

// Each trend chart names the values at its top and bottom beside the line
// and its first and last night right under it.
TEST(HistoryPage, ChartsNameTheirScaleAndTheirNights) {
  // The tops come from tonight's scores. The total of 1,235,572 less the three scores seen in the
  // players' table leaves 10 for the third player; the median of four is the mean of the middle
  // two, (10 + 1,000) / 2 = 505. The scale starts at 0 even though one score is negative.
  const std::string page = HistoryPage(SmallNight(), Options());
  const struct {
    const char* figure;
    const char* top;
    const char* bottom;
    const char* first;
  } cases[] = {
      {"players-per-night", "4", "0", "2026-01-10"},
      {"total-score", "1,235,572", "0", "2026-01-11"},
      {"median-score", "505", "0", "2026-01-11"},
  };
  for (const auto& c : cases) {
    const std::string figure = Section(page, std::string("<figure id=\"") + c.figure + "\">", "</figure>");
    // One unbroken string from the caption to the svg, so the order of the parts is checked too:
    // nothing may come between the scale and the line it belongs to.
    EXPECT_TRUE(Has(figure, std::string("</figcaption><p class=\"scale\" aria-hidden=\"true\"><span>") + c.top +
                                "</span><span>" + c.bottom + "</span></p><svg "))
        << figure;
    EXPECT_TRUE(
        Has(figure, std::string("</svg><p class=\"axis\"><span>") + c.first + "</span> <span>2026-01-12</span></p>"))
        << figure;
  }
}

TEST(HistoryPage, FameTiesShareARankAndChartsScaleFromNothing) {
  const std::string page = HistoryPage(SmallNight(), Options());
  // Two players share rank 1, and the next is 3, not 2: a rank is one more than the number of
  // players with a better score.
  EXPECT_EQ(Rows(page, "fame"), (std::vector<std::string>{"1|Ann|2,000,000|2026-01-10", "1|Bob|2,000,000|2026-01-11",
                                                          "3|Cid|5|2026-01-10"}));
  const std::string players = Section(page, "<figure id=\"players-per-night\">", "</figure>");
  EXPECT_TRUE(Has(players, "<figcaption>Players per night (0 to 4)</figcaption>")) << players;
  EXPECT_TRUE(Has(players, "Players per night on 3 nights, from 2 on 2026-01-10 to 4 on 2026-01-12"));
  // The kinds' bars against the largest count, humans' 4 of 10 networks.
  const std::string kinds = Section(page, "<table id=\"kinds\">", "</table>");
  EXPECT_TRUE(Has(kinds,
                  "Human players</th><td class=\"n\">4</td><td class=\"chart\"><div class=\"bar\" "
                  "style=\"width:40.0%\">"))
      << kinds;
  EXPECT_TRUE(Has(kinds,
                  "Networks</th><td class=\"n\">10</td><td class=\"chart\"><div class=\"bar\" "
                  "style=\"width:100.0%\">"));
  // A kind with a count of zero keeps its row and its bar, at no width, rather than being left
  // out.
  EXPECT_TRUE(Has(kinds,
                  "Banks</th><td class=\"n\">0</td><td class=\"chart\"><div class=\"bar\" "
                  "style=\"width:0.0%\">"));
  EXPECT_TRUE(Has(Section(page, "<pre id=\"totals\">", "</pre>"), "Total Human Players (This could be you!) : 4"));

  // A history with no players and no nights: the page must come out without reading a first or
  // last night or a largest count that is not there.
  ShownNight empty;
  empty.night = "2026-01-12";
  empty.fromHistory = true;
  const std::string none = HistoryPage(empty, Options());
  EXPECT_EQ(Rows(none, "players"), std::vector<std::string>{"No players yet."});
  EXPECT_EQ(Rows(none, "fame"), std::vector<std::string>{"No players yet."});
  // Seven columns are the six cells before the score line and the score line itself; a column
  // added to the table must be added to this span too.
  EXPECT_TRUE(Has(none, "<td colspan=\"7\">No players yet.</td>"));
  EXPECT_FALSE(Has(none, "<figure")) << "no night, no chart";
}

TEST(GainedPage, BestByGainAndTheNightsItNeeds) {
  ShownNight shown = SmallNight();
  // Each entry is a standing, the score gained and the rank. The ranks are given here, ties
  // included, and the page prints them as they are; the gain comes before tonight's score in the
  // row.
  shown.story.gained7 = {{MadeStanding(3, "Ann", 1234567), 4000, 1},
                         {MadeStanding(7, "Bob", 1000), 4000, 1},
                         {MadeStanding(12, "<i>x</i>", -5), -200, 3}};
  PageOptions options = Options();
  options.paged = {{7, "Bob"}};
  // The flag chooses the week or the month, and the last argument limits the rows: 0 lists all
  // three, 2 below lists two.
  const std::string week = GainedPage(shown, options, true, 0);
  EXPECT_TRUE(Has(week, "<h1>Top of the week</h1>"));
  EXPECT_TRUE(Has(week, "<p>By score gained over the last 7 recorded nights.</p>"));
  EXPECT_EQ(Rows(week, "players"),
            (std::vector<std::string>{"1|Ann|001.002.003.004|4,000|1,234,567", "1|Bob|001.002.003.004|4,000|1,000",
                                      "3|&lt;i&gt;x&lt;/i&gt;|001.002.003.004|-200|-5"}));
  // Bob's record 7 is the one with a page, so his name is a link here, while in the table made
  // from the small night it was not.
  EXPECT_TRUE(Has(week, "<td><a href=\"player-7.html\">Bob</a></td>"));
  EXPECT_EQ(Rows(GainedPage(shown, options, true, 2), "players").size(), 2u);

  const std::string month = GainedPage(shown, options, false, 0);
  EXPECT_TRUE(Has(month, "<h1>Top of the month</h1>"));
  // A gain over 30 nights is measured from the night before them, so it takes 31; the week's 7
  // take 8 in the same way.
  EXPECT_EQ(Rows(month, "players"),
            std::vector<std::string>{"Not yet: the history needs 31 recorded nights for this list."});
  // An empty list is what the page takes for a history still too short, so emptying the week's
  // list is enough to bring its message.
  shown.story.gained7.clear();
  EXPECT_EQ(Rows(GainedPage(shown, options, true, 0), "players"),
            std::vector<std::string>{"Not yet: the history needs 8 recorded nights for this list."});
}

}  // namespace
