// A player's own page made from a hand-made story: its name, the cards
// of the player's best, the rank line drawn best at the top, the recent
// nights newest first, every night summed by month (then by year), a size
// that does not grow with the history, and the names by which our pages
// are known in a folder.
#include "companion/page/player_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_text.h"
#include "shown_values.h"

namespace {

PageOptions Options() {
  PageOptions options;
  options.madeAt = 1768280400;
  return options;
}

PlayerStory Story(const std::string& name, const std::vector<std::string>& nights, const std::vector<int64_t>& ranks,
                  const std::vector<int64_t>& scores) {
  PlayerStory story;
  story.standing = MadeStanding(12, name, 0);
  for (size_t i = 0; i < nights.size(); ++i) AddPlayerNight(story, nights[i], ranks[i], scores[i]);
  return story;
}

// The heights of a chart's line's points, in order.
std::vector<double> Heights(const std::string& figure) {
  const std::string points = Section(figure, "points=\"", "\"/>").substr(8);
  std::vector<double> y;
  for (size_t comma = points.find(','); comma != std::string::npos; comma = points.find(',', comma + 1))
    y.push_back(std::stod(points.substr(comma + 1)));
  return y;
}

TEST(PlayerPageName, OnlyOurOwnNamesAreKnown) {
  EXPECT_EQ(PlayerPageName(12), "player-12.html");
  for (const int64_t record : {1, 9, 10, 32767, 1234567}) EXPECT_TRUE(IsPlayerPageName(PlayerPageName(record)));
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"player-1.html", true},    {"player-0.html", false},
      {"player-012.html", false}, {"player-.html", false},
      {"player-1a.html", false},  {"player--1.html", false},
      {"player-12.htm", false},   {"player-12.html.bak", false},
      {"Player-12.html", false},  {"xplayer-12.html", false},
      {"scores.html", false},     {"player-.html.html", false},
      {"player-1 .html", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlayerPageName(c.name), c.ours) << c.name;
}

TEST(PlayerPage, CardsOfTheBestAndEveryNightNewestFirst) {
  // The best score twice: the first night it was reached is named.
  const PlayerStory story =
      Story("Ann", {"2026-01-10", "2026-01-11", "2026-01-12", "2026-01-13"}, {5, 2, 3, 4}, {100, 2500, 2500, 1200});
  const std::string page = PlayerPage(story, SmallNight(), Options());
  const std::string cards = Section(page, "<ul class=\"cards\">", "</ul>");
  for (const char* card :
       {"<span class=\"figure\">4</span> rank tonight", "<span class=\"figure\">1,200</span> score tonight",
        "<span class=\"figure\">2,500</span> best score, on 2026-01-11", "<span class=\"figure\">2</span> best rank",
        "<span class=\"figure\">4</span> nights played, 2026-01-10 to 2026-01-13"})
    EXPECT_TRUE(Has(cards, card)) << card << "\n" << cards;
  EXPECT_EQ(Rows(page, "nights"), (std::vector<std::string>{"2026-01-13|4|1,200", "2026-01-12|3|2,500",
                                                            "2026-01-11|2|2,500", "2026-01-10|5|100"}));
  EXPECT_TRUE(Has(page, "<a href=\"scores.html#p12\">Back to the standings</a>"));
  EXPECT_TRUE(Has(page, "<figcaption>Score (100 to 2,500)</figcaption>"));
  EXPECT_TRUE(Has(page, "aria-label=\"score on 4 nights, first 100, last 1,200\""));
  EXPECT_TRUE(Has(page, "<figcaption>Rank (2 to 5, the best at the top)</figcaption>"));
  EXPECT_TRUE(Has(page, "aria-label=\"rank on 4 nights, first 5, last 4\""));
  // Beside each chart its top and bottom, under it the first and last night.
  const struct {
    const char* figure;
    const char* scale;
  } charts[] = {{"score-over-time", "<span>2,500</span><span>100</span>"},
                {"rank-over-time", "<span>1</span><span>5</span>"}};
  for (const auto& c : charts) {
    const std::string figure = Section(page, std::string("<figure id=\"") + c.figure + "\">", "</figure>");
    EXPECT_TRUE(Has(figure, std::string("<p class=\"scale\" aria-hidden=\"true\">") + c.scale + "</p><svg ")) << figure;
    EXPECT_TRUE(Has(figure, "</svg><p class=\"axis\"><span>2026-01-10</span> <span>2026-01-13</span></p>")) << figure;
  }
  // Drawn turned over: the worst rank (5) at the bottom, each better one higher.
  const std::vector<double> y = Heights(Section(page, "<figure id=\"rank-over-time\">", "</figure>"));
  ASSERT_EQ(y.size(), 4u);
  EXPECT_EQ(y[0], 78.0);
  EXPECT_LT(y[1], y[2]);  // ranks 2, 3, 4
  EXPECT_LT(y[2], y[3]);
  EXPECT_LT(y[3], y[0]);
  EXPECT_TRUE(Has(page, "<p class=\"night\">Standings of 2026-01-12</p>"));
}

TEST(PlayerPage, OneNightAndNoneInWords) {
  const std::string one = PlayerPage(Story("Ann", {"2026-01-12"}, {1}, {7}), SmallNight(), Options());
  EXPECT_TRUE(Has(one, "<span class=\"figure\">1</span> night played, 2026-01-12 to 2026-01-12")) << one;
  EXPECT_TRUE(Has(one, "<circle cx=\"150.0\" cy=\"40.0\"")) << "a lone night is a dot in the middle";

  const std::string none = PlayerPage(Story("Ann", {}, {}, {}), SmallNight(), Options());
  EXPECT_TRUE(Has(none, "<p>No night recorded.</p>"));
  EXPECT_FALSE(Has(none, "<table"));
  EXPECT_TRUE(Has(none, "</html>\n"));
}

TEST(PlayerPage, NameEscapedAndNeverEmpty) {
  const struct {
    std::string name;  // code page 437
    const char* shown;
  } cases[] = {
      {"", "(no name)"},
      {"<b>&\"'\x1b", "&lt;b&gt;&amp;&quot;&#39;&#xFFFD;"},
      {"Zo\x89", "Zo\u00eb"},
  };
  PageOptions options = Options();
  options.title = "Ember";
  for (const auto& c : cases) {
    const std::string page = PlayerPage(Story(c.name, {"2026-01-12"}, {1}, {7}), SmallNight(), options);
    EXPECT_TRUE(Has(page, std::string("<title>") + c.shown + " - Ember</title>")) << page;
    EXPECT_TRUE(Has(page, std::string("<h1>") + c.shown + "</h1>"));
    EXPECT_FALSE(Has(page, "<b>"));
  }
}

TEST(PlayerPage, MonthsSummedNewestFirst) {
  const PlayerStory story =
      Story("Ann", {"2026-01-30", "2026-01-31", "2026-02-01", "2026-02-02", "2026-02-03", "2026-03-01"},
            {5, 3, 4, 2, 6, 1}, {100, 300, 250, 400, 350, 500});
  const std::string page = PlayerPage(story, SmallNight(), Options());
  // When, nights, best score, last score, best rank.
  EXPECT_EQ(Rows(page, "months"),
            (std::vector<std::string>{"2026-03|1|500|500|1", "2026-02|3|400|350|2", "2026-01|2|300|300|3"}));
  EXPECT_TRUE(Has(page, "<caption>Every night by month</caption>"));
  EXPECT_TRUE(Has(page, "<caption>Every recorded night</caption>"));
  EXPECT_EQ(Rows(page, "nights").size(), 6u);
}

// Forty years of nights, 28 a month: the page keeps the last nights in
// full and sums the rest, the latest 24 months one by one, the 20 years
// before them, then all before those, and stays small.
TEST(PlayerPage, ALongHistoryStaysSmallAndSummed) {
  PlayerStory story;
  story.standing = MadeStanding(12, "Ann", 0);
  int64_t score = 0;
  for (int year = 1986; year < 2026; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 28; ++day) {
        char night[16];
        std::snprintf(night, sizeof night, "%04d-%02d-%02d", year, month, day);
        // The best rank, 1, on each month's 10th; the score climbs but on the 20th.
        const int64_t rank = day == 10 ? 1 : 2 + day % 5;
        score += day == 20 ? -50 : 100;
        AddPlayerNight(story, night, rank, score);
      }
  ASSERT_EQ(story.nights, 40 * 12 * 28);
  EXPECT_EQ(story.recent.size(), RecentNights);
  const std::string page = PlayerPage(story, SmallNight(), Options());
  EXPECT_LT(page.size(), 64u * 1024) << "a page of " << page.size() << " bytes";

  const std::vector<std::string> nights = Rows(page, "nights");
  ASSERT_EQ(nights.size(), RecentNights);
  EXPECT_EQ(nights.front(), "2025-12-28|5|" + Grouped(score));
  EXPECT_EQ(nights.back(), "2025-11-27|4|" + Grouped(score - 29 * 100 + 150));
  EXPECT_TRUE(Has(page, "<caption>The last 30 nights</caption>"));
  EXPECT_TRUE(Has(page, "<span class=\"figure\">13440</span> nights played, 1986-01-01 to 2025-12-28"));
  EXPECT_TRUE(Has(page, "aria-label=\"score on 30 nights, first "));

  // A month: 28 nights; 19 climbs of 100, a fall of 50 on the 20th, 8 more.
  const int64_t perMonth = 27 * 100 - 50;
  const std::vector<std::string> months = Rows(page, "months");
  ASSERT_EQ(months.size(), 24u + 20u + 1u);
  EXPECT_EQ(months[0], "2025-12|28|" + Grouped(score) + "|" + Grouped(score) + "|1");
  EXPECT_EQ(months[23], "2024-01|28|" + Grouped(score - 23 * perMonth) + "|" + Grouped(score - 23 * perMonth) + "|1");
  // A year before them: 12 months of 28 nights, its best and last its last night's.
  EXPECT_EQ(months[24], "2023|336|" + Grouped(score - 24 * perMonth) + "|" + Grouped(score - 24 * perMonth) + "|1");
  EXPECT_EQ(months[43], "2004|336|" + Grouped(score - 252 * perMonth) + "|" + Grouped(score - 252 * perMonth) + "|1");
  // All before 2004: the 18 years from 1986.
  EXPECT_EQ(months[44], "before 2004|" + std::to_string(18 * 336) + "|" + Grouped(score - 264 * perMonth) + "|" +
                            Grouped(score - 264 * perMonth) + "|1");
  EXPECT_TRUE(Has(page, "<caption>Every night by month, earlier by year</caption>"));
}

}  // namespace
