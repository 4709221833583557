// The feeds made from hand-made nights: standings.json's fields and its
// escaping, the Atom feed's entries newest first with their ids and links,
// and the sentence that says who leads.
#include "companion/page/feeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_text.h"
#include "shown_values.h"

namespace {

// Checks the text that StandingsJson, NewsFeed and LeaderSentence make, comparing literal pieces
// of it. The data is SmallNight(), or a copy that a test changes before rendering. Options fixes
// the time of making, so the "made" and "updated" stamps come out the same on each run. The
// sentence is tested alone first, then again as the opening of an entry's content in the feed.
// FeedNights is held to the same nights, in the same order, as the feed's entries.
constexpr int64_t MadeAt20260113 = 1768280400;  // 2026-01-13 05:00 UTC

PageOptions Options(const std::string& baseUrl = "") {
  PageOptions options;
  options.madeAt = MadeAt20260113;
  options.baseUrl = baseUrl;
  return options;
}

// standings.json's line of the player with `record`.
std::string PlayerLine(const std::string& json, int64_t record) {
  // The commas on both sides make the number match whole: a search for record 1 cannot stop at
  // record 12.
  const std::string key = ",\"record\":" + std::to_string(record) + ",";
  const size_t at = json.find(key);
  // An empty result fails the caller's prefix check, so a missing player shows up as a failure
  // there.
  if (at == std::string::npos) return "";
  // Searching backwards from the key finds the newline that opens this player's line. The text
  // returned starts after that newline and runs through the first closing brace past the key.
  const size_t from = json.rfind("\n{", at);
  return json.substr(from + 1, json.find('}', at) - from);
}

// One night has its own wording, and from two on the count is spelled out. Without a leader the
// name is ignored, an empty name gets a placeholder, and byte 0x89 of code page 437 comes out as
// UTF-8.
TEST(LeaderSentence, WhoLeadsAndForHowLong) {
  const struct {
    bool hasLeader;
    std::string name;  // code page 437
    int64_t nights;
    const char* sentence;
  } cases[] = {
      {false, "Ann", 0, "Nobody plays yet."},
      {true, "Ann", 1, "Ann leads, a first night at the top."},
      {true, "Ann", 2, "Ann leads, for 2 nights in a row."},
      {true, "", 5, "(no name) leads, for 5 nights in a row."},
      {true, "Zo\x89", 1, "Zo\u00eb leads, a first night at the top."},
  };
  for (const auto& c : cases) {
    NightNews news;
    news.hasLeader = c.hasLeader;
    news.leader = MadeStanding(1, c.name, 0);
    news.leaderNights = c.nights;
    EXPECT_EQ(LeaderSentence(news), c.sentence);
  }
}

TEST(StandingsJson, EveryPlayersRankMovesAndScores) {
  const std::string json = StandingsJson(SmallNight(), Options());
  // rfind with position 0 can match only at the very start, so this is a prefix check that doesn't
  // search the whole text.
  EXPECT_EQ(json.rfind("{\"format\":1,\"made\":\"2026-01-13T05:00:00Z\",\"night\":\"2026-01-12\","
                       "\"firstNight\":\"2026-01-10\",\"nights\":3,\"players\":[\n",
                       0),
            0u)
      << json;
  EXPECT_EQ(json.substr(json.size() - 4), "\n]}\n");
  EXPECT_EQ(Count(json, "\n{\"rank\":"), 4u);
  // The lines for records 9 and 12 stop before the closing brace, so what follows "change" is not
  // compared for them.
  const struct {
    int64_t record;
    const char* line;
  } cases[] = {
      {3,
       "{\"rank\":1,\"record\":3,\"name\":\"Ann\",\"move\":\"+1\",\"change\":1,\"change7\":3,\"change30\":null,"
       "\"score\":1234567,\"cash\":2500}"},
      {7,
       "{\"rank\":2,\"record\":7,\"name\":\"Bob\",\"move\":\"-1\",\"change\":-1,\"change7\":null,"
       "\"change30\":null,\"score\":1000,\"cash\":-40}"},
      {9, "{\"rank\":3,\"record\":9,\"name\":\"\",\"move\":\"new\",\"change\":null,"},
      // A name that would end the string, or a page it is pasted into.
      {12, "{\"rank\":4,\"record\":12,\"name\":\"\\u003cb\\u003e\\u0026\\\"'\\u001b[2J\",\"move\":\"=\",\"change\":0,"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayerLine(json, c.record).rfind(c.line, 0), 0u) << PlayerLine(json, c.record);
  EXPECT_EQ(json.find('<'), std::string::npos);
}

// With a history, a player without an earlier rank is "new", as record 9 is above. Without one
// nobody can be told to be new, so the move itself is null.
TEST(StandingsJson, WithoutAHistoryMovesAreNullNotNew) {
  ShownNight now = SmallNight();
  now.fromHistory = false;
  now.nights.clear();
  // Rank 0 stands for no rank on that earlier night, so each kind of change has nothing to count
  // from.
  for (ShownPlayer& p : now.listed) p.previousRank = p.rankBack7 = p.rankBack30 = 0;
  const std::string json = StandingsJson(now, Options());
  EXPECT_TRUE(Has(json, "\"firstNight\":null,\"nights\":0,")) << json;
  EXPECT_EQ(Count(json, "\"move\":null,\"change\":null,\"change7\":null,\"change30\":null,"), 4u) << json;
  // An empty list keeps the newline after the bracket, so the document ends the same way as one
  // with players.
  now.listed.clear();
  EXPECT_TRUE(Has(StandingsJson(now, Options()), "\"players\":[\n]}\n"));
}

TEST(NewsFeed, EntriesNewestFirstWithTheNightsNews) {
  const std::string feed = NewsFeed(SmallNight(), Options());
  EXPECT_EQ(feed.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n", 0),
            0u);
  EXPECT_TRUE(Has(feed, "<id>tag:localhost,2026-01-10:cinderlattice</id>")) << "named by the first night";
  EXPECT_TRUE(Has(feed, "<title>Cinderlattice Scores news</title>"));
  EXPECT_TRUE(Has(feed, "<updated>2026-01-13T05:00:00Z</updated>"));
  EXPECT_TRUE(Has(feed, "<link rel=\"alternate\" type=\"text/html\" href=\"scores.html\"/>"));
  EXPECT_FALSE(Has(feed, "rel=\"self\"")) << "no address to give without a base";
  // The history has three nights but the feed two entries: the first night, 2026-01-10, gets none.
  EXPECT_EQ(Count(feed, "<entry>"), 2u);
  EXPECT_LT(feed.find("<title>News of 2026-01-12</title>"), feed.find("<title>News of 2026-01-11</title>"));
  EXPECT_TRUE(Has(feed, "<id>tag:localhost,2026-01-12:cinderlattice/news</id>"));
  // An entry is stamped with midnight UTC of its own night, while the feed's own stamp is the time
  // of making.
  EXPECT_TRUE(Has(feed, "<updated>2026-01-12T00:00:00Z</updated>"));
  EXPECT_TRUE(Has(feed,
                  "<content type=\"text\">Ann leads, a first night at the top.\nClimbed: Ann +1 to 1.\n"
                  "Fell: Bob -1 to 2.\nJoined: (no name).\nLeft: Dee.\nPlayers: 4.</content>"))
      << feed;
  // A night on which nobody moved, joined or left drops those lines and keeps the leader and the
  // player count.
  EXPECT_TRUE(Has(feed, "<content type=\"text\">Bob leads, for 2 nights in a row.\nPlayers: 3.</content>"));
  EXPECT_EQ(feed.substr(feed.size() - 8), "</feed>\n");
  // Each entry opens its own night's page.
  for (const char* night : {"2026-01-11", "2026-01-12"})
    EXPECT_TRUE(Has(Section(feed, std::string("<title>News of ") + night, "</entry>"),
                    std::string("<link rel=\"alternate\" type=\"text/html\" href=\"night-") + night + ".html\"/>"))
        << night;
  EXPECT_EQ(FeedNights(SmallNight()), (std::vector<std::string>{"2026-01-12", "2026-01-11"}));
}

TEST(NewsFeed, AtMostThirtyNightsAndTheRestCounted) {
  ShownNight shown = SmallNight();
  // Copied by value, because the list it comes from is cleared below.
  NightNews news = shown.story.nights.back();
  // The counts exceed the names kept. One name is listed, so 8 joined reads as "and 7 more" and 3
  // left as "and 2 more".
  news.joinedCount = 8;
  news.leftCount = 3;
  shown.story.nights.clear();
  // Nights are stored oldest first. Of 35, the newest 30 remain, days 35 down to 6, so day 5 is
  // the first one dropped. Days past 28 are mere labels here.
  for (int day = 1; day <= 35; ++day) {
    news.night = "2026-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    shown.story.nights.push_back(news);
  }
  const std::string feed = NewsFeed(shown, Options());
  EXPECT_EQ(Count(feed, "<entry>"), MostFeedNights);
  EXPECT_TRUE(Has(feed, "News of 2026-02-35"));
  EXPECT_TRUE(Has(feed, "News of 2026-02-06"));
  EXPECT_FALSE(Has(feed, "News of 2026-02-05"));
  EXPECT_TRUE(Has(feed, "\nJoined: (no name) and 7 more.\nLeft: Dee and 2 more.\n"));
  const std::vector<std::string> listed = FeedNights(shown);
  EXPECT_EQ(listed.size(), MostFeedNights);
  EXPECT_EQ(listed.back(), "2026-02-06");
}

// The host goes into the tag ids in lower case and without its port. A host with an underscore, or
// a base without a scheme, falls back to localhost. Links keep the base as given, with a slash
// added where it lacks one and & escaped.
TEST(NewsFeed, BaseUrlNamesTheEntriesAndLinks) {
  const struct {
    const char* base;
    const char* authority;
    const char* page;
  } cases[] = {
      {"https://Board.Example.org:8080/scores/", "board.example.org",
       "https://Board.Example.org:8080/scores/scores.html"},
      {"https://example.org/bbs", "example.org", "https://example.org/bbs/scores.html"},
      {"https://ex_ample.org/", "localhost", "https://ex_ample.org/scores.html"},
      {"scores/", "localhost", "scores/scores.html"},
      {"https://example.org/a&b/", "example.org", "https://example.org/a&amp;b/scores.html"},
  };
  for (const auto& c : cases) {
    const std::string feed = NewsFeed(SmallNight(), Options(c.base));
    EXPECT_TRUE(Has(feed, std::string("<id>tag:") + c.authority + ",2026-01-10:cinderlattice</id>")) << c.base;
    EXPECT_TRUE(Has(feed, std::string("<link rel=\"alternate\" type=\"text/html\" href=\"") + c.page + "\"/>"))
        << c.base << "\n"
        << feed;
    // "scores.html" is 11 characters long, so replacing the last 11 swaps the file name and keeps
    // the base before it.
    EXPECT_TRUE(Has(feed, std::string("<link rel=\"self\" href=\"") +
                              std::string(c.page).replace(std::string(c.page).size() - 11, 11, "news.atom") + "\"/>"))
        << c.base;
    EXPECT_TRUE(Has(
        feed, std::string("href=\"") +
                  std::string(c.page).replace(std::string(c.page).size() - 11, 11, "night-2026-01-12.html") + "\"/>"))
        << c.base;
  }
}

TEST(NewsFeed, TitleAndNamesEscaped) {
  ShownNight shown = SmallNight();
  // The last night in the story is the newest, so this leader's name opens the first entry's
  // content.
  shown.story.nights.back().leader = MadeStanding(12, "<b>&\x1b", 0);
  PageOptions options = Options();
  options.title = "Ember & <Co>";
  const std::string feed = NewsFeed(shown, options);
  EXPECT_TRUE(Has(feed, "<title>Ember &amp; &lt;Co&gt; news</title>"));
  EXPECT_TRUE(Has(feed, "<author><name>Ember &amp; &lt;Co&gt;</name></author>"));
  EXPECT_TRUE(Has(feed, "<content type=\"text\">&lt;b&gt;&amp;&#xFFFD; leads,")) << feed;
  EXPECT_FALSE(Has(feed, "<b>"));
  EXPECT_FALSE(Has(feed, "\x1b"));
}

}  // namespace
