// The story of the recent nights, as the cards, the movers, the feed and
// the news bulletin tell it: who leads and for how long, who climbed and
// fell, who joined and who left, and the night's players and scores.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "companion/history/store.h"
#include "companion/page/night_series.h"

// The most movers, joiners or leavers a list names.
constexpr size_t MostMovers = 5;

struct Mover {
  Standing standing;
  int64_t rank = 0;      // on the night told
  int64_t fromRank = 0;  // where the move started
};
inline int64_t PlacesMoved(const Mover& m) { return m.fromRank - m.rank; }

// A player's score gained over some recorded nights, ranked by it.
struct Gainer {
  Standing standing;
  int64_t score = 0;  // gained: tonight's less the score then
  int64_t rank = 0;   // by the score gained
};
constexpr size_t MostGainers = 100;

struct Leaver {
  Standing standing;
  int64_t lastRank = 0;
  std::string lastNight;
};

// One recorded night's news, against the recorded night before it.
struct NightNews {
  std::string night;
  int64_t players = 0;
  int64_t totalScore = 0, medianScore = 0;
  bool hasLeader = false;
  Standing leader;
  int64_t leaderNights = 0;              // recorded nights in a row, this one included
  std::vector<Mover> climbers, fallers;  // the biggest first
  std::vector<Standing> joined;          // recorded for the first time
  std::vector<Leaver> left;              // on the night before, not on this one
  size_t joinedCount = 0, leftCount = 0;
};

struct NightStory {
  std::vector<NightNews> nights;  // the last few recorded, oldest first
  // Tonight's players moved most in rank over the last 7 and 30 recorded
  // nights, and those who joined, or left and are not back, in the last 7.
  std::vector<Mover> climbers7, fallers7, climbers30, fallers30;
  // Where 30 nights or fewer are recorded, the moves "over 30 nights" are
  // those since the first, over this many nights (0: 30 nights back).
  size_t nights30 = 0;
  std::vector<Standing> joined7;
  std::vector<Leaver> left7;
  size_t joined7Count = 0, left7Count = 0;
  // The most score gained over the last 7 and 30 recorded nights, by those
  // recorded then and tonight, at most MostGainers.
  std::vector<Gainer> gained7, gained30;
};

// Tells the story a night at a time, as VisitNightMoves gives them.
struct StoryTeller {
  NightStory story;
  std::vector<PlayerMoves> before;  // the night before the one being told
  bool hasBefore = false;
  std::string beforeNight;
  // The first night told is the first recorded: its ranks are kept, for
  // the moves since it.
  bool fromFirstNight = false;
  std::unordered_map<PlayerKey, int64_t, PlayerKeyHash> firstRanks;
  // The night's players by record, kept from night to night for its room.
  std::vector<const Standing*> here;
};

// Adds `night` (players best first); `told` false keeps it only as the
// night before the next.
void TellNight(StoryTeller& teller, const std::string& night, const std::vector<PlayerMoves>& players, bool told);

// Ends the story at its last night, from the nights told: the moves over
// 7 and 30 nights, and the joiners and leavers of the last 7.
void FinishStory(StoryTeller& teller);

// Adds to the first night's leader's nights in a row, and to those of the
// nights after it that it still led, the `earlier` nights in a row it led
// before the first night told.
void AddEarlierLeaderNights(NightStory& story, int64_t earlier);
