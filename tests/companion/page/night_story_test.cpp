// The story of the recent nights told from hand-made players: each
// night's players, scores, leader and movers, who joined and who left,
// and the moves, gains, joiners and leavers of the last 7 and 30 nights.
#include "companion/page/night_story.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shown_values.h"

namespace {

// A player on a night: `previous` 0 for one never recorded before.
PlayerMoves On(int64_t record, const std::string& name, int64_t rank, int32_t score, int64_t previous = 0) {
  // The rank before alone decides whether the player was seen before, so a test can't make one who
  // was seen but has no rank. The ranks and scores of 7 and 30 nights back are left as they are by
  // default, and a test that needs them sets them afterwards.
  PlayerMoves p;
  p.standing = MadeStanding(record, name, score);
  p.rank = rank;
  p.seenBefore = previous != 0;
  p.previousRank = previous;
  return p;
}

// Each mover becomes "NAME FROM>TO", so one comparison checks the order, the old rank and the new
// one.
std::vector<std::string> Names(const std::vector<Mover>& movers) {
  std::vector<std::string> names;
  for (const Mover& m : movers)
    names.push_back(m.standing.name + " " + std::to_string(m.fromRank) + ">" + std::to_string(m.rank));
  return names;
}

std::vector<std::string> Names(const std::vector<Standing>& players) {
  std::vector<std::string> names;
  for (const Standing& s : players) names.push_back(s.name);
  return names;
}

// The night after the @ is the last one the player was on, not the one they were first missing
// from.
std::vector<std::string> Names(const std::vector<Leaver>& leavers) {
  std::vector<std::string> names;
  for (const Leaver& l : leavers) names.push_back(l.standing.name + "@" + l.lastNight);
  return names;
}

TEST(NightStory, PlayersTotalAndMedianOfANight) {
  // The median rounds down, not toward zero: the middle two of the negative case are -1 and -2,
  // whose mean of -1.5 must give -2, where a plain integer division of -3 by 2 gives -1. In the
  // even case above it, 61 and 40 make 101 and so 50. The last case needs both the total and the
  // sum of the middle two in 64 bits.
  const struct {
    const char* what;
    std::vector<int32_t> scores;  // best first
    int64_t total, median;
  } cases[] = {
      {"none", {}, 0, 0},
      {"one", {7}, 7, 7},
      {"odd: the middle one", {90, 50, 10}, 150, 50},
      {"even: the middle two's mean", {90, 60, 40, 10}, 200, 50},
      {"even, rounded down", {90, 61, 40, 10}, 201, 50},
      {"negative, rounded down", {0, -1, -2, -9}, -12, -2},
      {"extremes do not overflow", {INT32_MAX, INT32_MAX}, 2 * static_cast<int64_t>(INT32_MAX), INT32_MAX},
  };
  for (const auto& c : cases) {
    std::vector<PlayerMoves> players;
    for (size_t i = 0; i < c.scores.size(); ++i)
      players.push_back(
          On(static_cast<int64_t>(i + 1), "P" + std::to_string(i), static_cast<int64_t>(i + 1), c.scores[i]));
    StoryTeller teller;
    TellNight(teller, "2026-01-10", players, true);
    // Stops here if no night was told, since the next line takes the first one.
    ASSERT_EQ(teller.story.nights.size(), 1u);
    const NightNews& n = teller.story.nights[0];
    EXPECT_EQ(n.players, static_cast<int64_t>(c.scores.size())) << c.what;
    EXPECT_EQ(n.totalScore, c.total) << c.what;
    EXPECT_EQ(n.medianScore, c.median) << c.what;
    EXPECT_EQ(n.hasLeader, !c.scores.empty()) << c.what;
  }
}

TEST(NightStory, LeaderNightsInARowAreOfTheSamePlayer) {
  StoryTeller teller;
  // The count goes on only while the night just before had the same leader. A night with nobody
  // ends it, so Ann starts again at 1 though she led earlier, and Amy does not take over Ann's
  // count by having her record number.
  const struct {
    std::vector<PlayerMoves> players;
    int64_t leaderNights;
  } nights[] = {
      {{On(1, "Ann", 1, 50)}, 1},
      {{On(1, "Ann", 1, 60, 1)}, 2},
      {{On(1, "Ann", 1, 70, 1), On(2, "Bob", 2, 10)}, 3},
      {{}, 0},  // nobody that night
      {{On(1, "Ann", 1, 70, 1)}, 1},
      {{On(1, "Amy", 1, 70)}, 1},  // the same record, another player
      {{On(2, "Bob", 1, 90, 2), On(1, "Amy", 2, 70, 1)}, 1},
  };
  for (const auto& n : nights) TellNight(teller, "night", n.players, true);
  ASSERT_EQ(teller.story.nights.size(), std::size(nights));
  for (size_t i = 0; i < std::size(nights); ++i)
    EXPECT_EQ(teller.story.nights[i].leaderNights, nights[i].leaderNights) << "night " << i;
  EXPECT_FALSE(teller.story.nights[3].hasLeader);

  // A night not told is the one before the next, never a night of the story.
  StoryTeller from;
  // Ann leads on this night too, but it is not told, so her count in the story starts at 1 on the
  // next. The nights before the story are added afterwards: 1 and 4 make 5.
  TellNight(from, "2026-01-09", {On(1, "Ann", 1, 50)}, false);
  TellNight(from, "2026-01-10", {On(1, "Ann", 1, 50, 1)}, true);
  ASSERT_EQ(from.story.nights.size(), 1u);
  EXPECT_EQ(from.story.nights[0].leaderNights, 1);
  AddEarlierLeaderNights(from.story, 4);
  EXPECT_EQ(from.story.nights[0].leaderNights, 5) << "the four nights before the story";
}

TEST(NightStory, EarlierLeaderNightsOnlyWhileTheFirstLeaderLeads) {
  NightStory story;
  const struct {
    bool hasLeader;
    // The first leader's run is the first two nights, which become 11 and 12. The third night's
    // count is back at 1, so another run starts there, and it and the fourth stay as they are,
    // though their counts equal those of the first two.
    int64_t leaderNights, after;
  } cases[] = {{true, 1, 11}, {true, 2, 12}, {true, 1, 1}, {true, 2, 2}};
  for (const auto& c : cases) {
    NightNews n;
    n.hasLeader = c.hasLeader;
    n.leaderNights = c.leaderNights;
    story.nights.push_back(n);
  }
  AddEarlierLeaderNights(story, 10);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(story.nights[i].leaderNights, cases[i].after) << i;
}

TEST(NightStory, MoversJoinersAndLeaversOfANight) {
  StoryTeller teller;
  std::vector<PlayerMoves> before;
  // Ranks 1 to 9 on records 1 to 9, the night that tonight's leavers are found against.
  for (int i = 1; i <= 9; ++i) before.push_back(On(i, "P" + std::to_string(i), i, 1000 - i));
  TellNight(teller, "2026-01-10", before, true);
  // Climbs of 6, 5, 3, 3, 3 and 1; falls of 7 and 2; Q4 on P4's record,
  // so P4 left, as did P9, whose record has another name; seven joiners.
  const std::vector<PlayerMoves> tonight = {
      On(9, "P9x", 1, 990),   On(8, "P8", 2, 980, 8), On(1, "P1", 3, 970, 1),  On(7, "P7", 4, 960, 7),
      On(5, "P5", 5, 950, 8), On(6, "P6", 6, 940, 9), On(4, "Q4", 7, 930),     On(3, "P3", 8, 920, 9),
      On(2, "P2", 9, 910, 2), On(20, "J1", 10, 1),    On(21, "J2", 11, 1),     On(22, "J3", 12, 1),
      On(23, "J4", 13, 1),    On(24, "J5", 14, 1),    On(25, "J6", 15, 1, 20),
  };
  TellNight(teller, "2026-01-11", tonight, true);
  const NightNews& n = teller.story.nights.back();
  // Climbs are counted from the rank before that each player carries, not from the list of the
  // night before: P5 was fifth there but carries 8, so the climb is 3. P3's climb of 1 is the
  // sixth and is cut.
  EXPECT_EQ(Names(n.climbers), (std::vector<std::string>{"P8 8>2", "J6 20>15", "P7 7>4", "P5 8>5", "P6 9>6"}))
      << "the biggest five, equal climbs by the better rank";
  EXPECT_EQ(Names(n.fallers), (std::vector<std::string>{"P2 2>9", "P1 1>3"}));
  // J6 was not there the night before either, but has a rank before and so is no joiner. The list
  // stops at five names while the count has all seven.
  EXPECT_EQ(Names(n.joined), (std::vector<std::string>{"P9x", "Q4", "J1", "J2", "J3"}));
  EXPECT_EQ(n.joinedCount, 7u);
  EXPECT_EQ(Names(n.left), (std::vector<std::string>{"P4@2026-01-10", "P9@2026-01-10"}));
  EXPECT_EQ(n.leftCount, 2u);
  // The rank on the last night played, 4 for P4, as a leaver has none tonight.
  EXPECT_EQ(n.left[0].lastRank, 4);
  EXPECT_EQ(n.leader.name, "P9x");
  EXPECT_EQ(n.leaderNights, 1);
}

TEST(NightStory, WeekAndMonthFromTheLastNightsPlayers) {
  StoryTeller teller;
  // Nine nights: a joiner on the first, then one a night; Old leaves on
  // the second and Gone on the fifth, Back leaves on the third and returns.
  TellNight(teller, "2026-01-01", {On(1, "Old", 1, 10), On(2, "Back", 2, 5), On(3, "Gone", 3, 1)}, true);
  std::vector<PlayerMoves> last;
  for (int day = 2; day <= 9; ++day) {
    std::vector<PlayerMoves> players;
    // Back is missing on nights 3 and 4 only. The rank before of 2 makes the return on night 5 no
    // joining.
    if (day != 3 && day != 4) players.push_back(On(2, "Back", 1, 5, 2));
    if (day < 5) players.push_back(On(3, "Gone", 2, 1, 3));
    // Only the night's own J has no rank before, so each night from the second has exactly one
    // joiner.
    for (int j = 2; j <= day; ++j) players.push_back(On(100 + j, "J" + std::to_string(j), 3, 1, j < day ? 3 : 0));
    TellNight(teller, "2026-01-0" + std::to_string(day), players, true);
    last = players;
  }
  // The lists of 7 and 30 nights are checked only after this call, which comes once the last night
  // is told.
  FinishStory(teller);
  const NightStory& s = teller.story;
  // The last seven of nine nights are 3 to 9, with J3 to J9 joining. J2 joined and Old left on
  // night 2, just outside.
  EXPECT_EQ(s.joined7Count, 7u) << "the joiners of the last seven nights only";
  EXPECT_EQ(Names(s.joined7), (std::vector<std::string>{"J9", "J8", "J7", "J6", "J5"})) << "the latest first";
  EXPECT_EQ(Names(s.left7), (std::vector<std::string>{"Gone@2026-01-04"})) << "Back is back, Old left before";
  EXPECT_EQ(s.left7Count, 1u);
}

// Before 30 nights are recorded, the moves over 30 nights are those since
// the first; with nights before the first told, 30 nights back alone.
TEST(NightStory, ThirtyNightMovesBeforeThirtyNightsAreThoseSinceTheFirst) {
  const std::vector<PlayerMoves> first = {On(1, "Ann", 1, 900), On(2, "Bob", 2, 800), On(3, "Cid", 3, 700)};
  // New takes rank 2 and has no rank on the first night to compare with, so is in neither list,
  // yet still pushes Bob down to 4. Ann and Bob both fall by 2, and Ann comes first by the better
  // rank.
  const std::vector<PlayerMoves> tonight = {On(3, "Cid", 1, 990, 3), On(4, "New", 2, 950), On(1, "Ann", 3, 900, 1),
                                            On(2, "Bob", 4, 800, 2)};
  const struct {
    const char* what;
    bool fromFirstNight;
    size_t nights;
    // How many nights the moves reach over, 0 when there is nothing to compare with.
    size_t nights30;
    std::vector<std::string> climbers, fallers;
  } cases[] = {
      {"three nights", true, 3, 3, {"Cid 3>1"}, {"Ann 1>3", "Bob 2>4"}},
      {"thirty nights", true, 30, 30, {"Cid 3>1"}, {"Ann 1>3", "Bob 2>4"}},
      {"nights before the first told", false, 3, 0, {}, {}},
  };
  for (const auto& c : cases) {
    StoryTeller teller;
    teller.fromFirstNight = c.fromFirstNight;
    TellNight(teller, "2026-01-01", first, true);
    // The first night and tonight are told outside the loop, so it adds two fewer than the case's
    // count: one for 3 nights, 28 for 30.
    for (size_t n = 2; n < c.nights; ++n) TellNight(teller, "2026-01-02", first, true);
    TellNight(teller, "2026-01-31", tonight, true);
    FinishStory(teller);
    const NightStory& s = teller.story;
    EXPECT_EQ(s.nights30, c.nights30) << c.what;
    EXPECT_EQ(Names(s.climbers30), c.climbers) << c.what;
    EXPECT_EQ(Names(s.fallers30), c.fallers) << c.what;
  }
}

TEST(NightStory, MovesAndGainsOverSevenAndThirtyNights) {
  std::vector<PlayerMoves> tonight = {On(1, "Ann", 1, 900, 1), On(2, "Bob", 2, 800, 2), On(3, "Cid", 3, 700, 3),
                                      On(4, "Dee", 4, 600, 4)};
  const struct {
    // A rank of 0 means the player was not there that many nights back, and the score beside it is
    // then not used. Bob's score of 0 a week back counts, because the rank there is 1, while Dee's
    // does not.
    int64_t back7, back30;
    int32_t score7, score30;
  } back[] = {{5, 9, 100, 0}, {1, 0, 0, 0}, {3, 1, 600, 300}, {0, 2, 0, 700}};
  for (size_t i = 0; i < tonight.size(); ++i) {
    tonight[i].rankBack7 = back[i].back7;
    tonight[i].rankBack30 = back[i].back30;
    tonight[i].scoreBack7 = back[i].score7;
    tonight[i].scoreBack30 = back[i].score30;
  }
  StoryTeller teller;
  TellNight(teller, "2026-01-31", tonight, true);
  FinishStory(teller);
  const NightStory& s = teller.story;
  EXPECT_EQ(Names(s.climbers7), (std::vector<std::string>{"Ann 5>1"}));
  EXPECT_EQ(Names(s.fallers7), (std::vector<std::string>{"Bob 1>2"})) << "Cid did not move, Dee has no week";
  EXPECT_EQ(Names(s.climbers30), (std::vector<std::string>{"Ann 9>1"}));
  EXPECT_EQ(Names(s.fallers30), (std::vector<std::string>{"Cid 1>3", "Dee 2>4"})) << "equal falls by the better rank";
  // Gains: Ann 800, Bob 800 (a tie in tonight's order), Cid 100; Dee none.
  ASSERT_EQ(s.gained7.size(), 3u);
  // For a gain, score holds the points gained and rank the place among the gains, not tonight's.
  // Ann's 900 - 100 and Bob's 800 - 0 are both 800 and share rank 1, so Cid's 700 - 600 is third.
  const struct {
    const char* name;
    int64_t gained, rank;
  } gains[] = {{"Ann", 800, 1}, {"Bob", 800, 1}, {"Cid", 100, 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.gained7[i].standing.name, gains[i].name);
    EXPECT_EQ(s.gained7[i].score, gains[i].gained) << gains[i].name;
    EXPECT_EQ(s.gained7[i].rank, gains[i].rank) << gains[i].name;
  }
  ASSERT_EQ(s.gained30.size(), 3u);
  EXPECT_EQ(s.gained30[0].standing.name, "Ann");
  EXPECT_EQ(s.gained30[2].standing.name, "Dee");
  // Dee went from 700 to 600. A player who lost points stays in the list, after those who gained.
  EXPECT_EQ(s.gained30[2].score, -100) << "a loss is a negative gain";

  // Finishing a story with no night told must leave it empty, though there is no last night to
  // take players from.
  StoryTeller none;
  FinishStory(none);
  EXPECT_TRUE(none.story.nights.empty());
  EXPECT_TRUE(none.story.gained7.empty());
}

}  // namespace
