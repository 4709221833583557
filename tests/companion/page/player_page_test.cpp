// A player's own page made from a hand-made story: its name, the cards
// of the player's best, the rank line drawn best at the top, every night
// newest first, and the names by which our pages are known in a folder.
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

PlayerStory Story(const std::string& name, std::vector<std::string> nights, std::vector<int64_t> ranks,
                  std::vector<int64_t> scores) {
  return {MadeStanding(12, name, 0), nights, ranks, scores};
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

}  // namespace
