// Small nights made by hand, for the renderers' own tests: no world, no
// history, only the values a page or a screen is made from.
#pragma once

#include <string>
#include <vector>

#include "companion/page/shown_night.h"

inline Standing MadeStanding(int64_t record, const std::string& name, int32_t score, int32_t cash = 0,
                             const std::string& gameIp = "001.002.003.004") {
  return {record, name, gameIp, cash, score};
}

// Four players on the third recorded night: one up, one down, one new
// without a name, one that stayed with a name that would break a page or
// a terminal; a tie in the hall of fame; a story of two nights.
inline ShownNight SmallNight() {
  ShownNight shown;
  shown.night = "2026-01-12";
  shown.fromHistory = true;
  shown.totals = {4, 20, 10, 5, 1, 0, 2};
  const auto player = [](Standing s, int64_t rank, int64_t previous, std::vector<int64_t> recent) {
    ShownPlayer p;
    p.standing = s;
    p.rank = rank;
    p.previousRank = previous;
    p.recent = recent;
    return p;
  };
  shown.listed = {
      player(MadeStanding(3, "Ann", 1234567, 2500, "003.012.004.015"), 1, 2, {100, NoScore, 300}),
      player(MadeStanding(7, "Bob", 1000, -40), 2, 1, {NoScore, NoScore, 1000}),
      player(MadeStanding(9, "", 10), 3, 0, {NoScore, NoScore, NoScore}),
      player(MadeStanding(12, "<b>&\"'\x1b[2J", -5), 4, 4, {-5, -5, -5}),
  };
  shown.listed[0].rankBack7 = 4;
  shown.recentNights = {"2026-01-10", "2026-01-11", "2026-01-12"};
  shown.fame = {{3, "Ann", 2000000, "2026-01-10"}, {7, "Bob", 2000000, "2026-01-11"}, {9, "Cid", 5, "2026-01-10"}};
  shown.nights = {{"2026-01-10", {2, 20, 10, 5, 1, 0, 2}},
                  {"2026-01-11", {3, 20, 10, 5, 1, 0, 2}},
                  {"2026-01-12", {4, 20, 10, 5, 1, 0, 2}}};
  NightNews before;
  before.night = "2026-01-11";
  before.players = 3;
  before.hasLeader = true;
  before.leader = MadeStanding(7, "Bob", 900);
  before.leaderNights = 2;
  NightNews news;
  news.night = "2026-01-12";
  news.players = 4;
  news.totalScore = 1235572;
  news.medianScore = 505;
  news.hasLeader = true;
  news.leader = shown.listed[0].standing;
  news.leaderNights = 1;
  news.climbers = {{shown.listed[0].standing, 1, 2}};
  news.fallers = {{shown.listed[1].standing, 2, 1}};
  news.joined = {shown.listed[2].standing};
  news.joinedCount = 1;
  news.left = {{MadeStanding(5, "Dee", 70), 3, "2026-01-11"}};
  news.leftCount = 1;
  shown.story.nights = {before, news};
  shown.story.climbers7 = {{shown.listed[0].standing, 1, 4}};
  shown.story.joined7 = {shown.listed[2].standing};
  shown.story.joined7Count = 3;
  shown.story.left7 = news.left;
  shown.story.left7Count = 1;
  return shown;
}
