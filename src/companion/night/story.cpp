#include "companion/night/story.h"

#include <string>
#include <utility>
#include <vector>

namespace {

PlayerKey keyOf(const Standing& s) { return {s.record, s.name}; }

// The leader of a night in record order: the first of the highest score.
const Standing* leaderOf(const std::vector<Standing>& players) {
  const Standing* best = nullptr;
  for (const Standing& p : players)
    if (!best || p.score > best->score) best = &p;
  return best;
}

// The nights in a row before `firstTold` that `leader` led, counted back
// through the leader's own runs and each night's ranks: a night is led
// where the leader's score is that night's best and no other player has it.
// Only where it is shared is the night read whole, to find whose it is.
bool ledBefore(History& history, const std::vector<NightTotals>& nights, size_t firstTold, const Standing& leader,
               int64_t& earlier, std::string& error) {
  std::vector<std::pair<std::string, std::string>> runs;  // first and last night
  std::vector<int32_t> scores;
  if (!VisitPlayerRuns(
          history, leader.record, leader.name, "", nights[firstTold - 1].night,
          [&](const std::string& first, const std::string& last, const Standing& standing) {
            runs.push_back({first, last});
            scores.push_back(standing.score);
          },
          error))
    return false;
  std::vector<int32_t> best;
  size_t run = runs.size();
  for (size_t n = firstTold; n-- > 0;) {
    const std::string& night = nights[n].night;
    while (run > 0 && runs[run - 1].first > night) --run;
    if (run == 0 || runs[run - 1].second < night) return true;  // not there that night
    const int32_t score = scores[run - 1];
    if (!ReadRanks(history, night, best, error)) return false;
    if (best.empty() || best[0] != score) return true;
    if (best.size() > 1 && best[1] == score) {
      bool led = false;
      if (!VisitNights(
              history, night, night,
              [&](const std::string&, const std::vector<Standing>& players) {
                const Standing* first = leaderOf(players);
                led = first && keyOf(*first) == keyOf(leader);
              },
              error))
        return false;
      if (!led) return true;
    }
    ++earlier;
  }
  return true;
}

}  // namespace

bool EndStory(StoryTeller& teller, History& history, const std::vector<NightTotals>& nights, size_t firstTold,
              std::string& error) {
  FinishStory(teller);
  NightStory& story = teller.story;
  if (story.nights.empty()) return true;
  // The first night's leader may have led for long before it: counted back
  // through the earlier nights, a few at a time, until another led.
  NightNews& first = story.nights.front();
  if (!first.hasLeader || firstTold == 0) return true;
  int64_t earlier = 0;
  bool broken = false;
  if (HoldsRanks(history) && !ledBefore(history, nights, firstTold, first.leader, earlier, error)) return false;
  for (size_t end = HoldsRanks(history) ? 0 : firstTold; end > 0 && !broken;) {
    const size_t begin = end > 30 ? end - 30 : 0;
    std::vector<bool> led;
    if (!VisitNights(
            history, nights[begin].night, nights[end - 1].night,
            [&](const std::string&, const std::vector<Standing>& players) {
              const Standing* leader = leaderOf(players);
              led.push_back(leader && keyOf(*leader) == keyOf(first.leader));
            },
            error))
      return false;
    for (size_t i = led.size(); i-- > 0;) {
      if (!led[i]) {
        broken = true;
        break;
      }
      ++earlier;
    }
    end = begin;
  }
  AddEarlierLeaderNights(story, earlier);
  return true;
}
