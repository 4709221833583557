#include "companion/night/reading.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "companion/league/store.h"
#include "companion/night/series.h"
#include "companion/night/story.h"
#include "companion/page/feeds.h"
#include "companion/page/ranking.h"

bool ReadShownNight(History& history, int64_t top, ShownNight& shown, std::string& error, const std::string& night,
                    std::string* latest) {
  shown.fromHistory = true;
  std::vector<Standing> players;
  bool read = ReadNightTotals(history, shown.nights, error);
  if (read && shown.nights.empty()) {
    error = "no night has been recorded";
    read = false;
  }
  if (read && latest) *latest = shown.nights.back().night;
  if (read && !night.empty()) {
    while (!shown.nights.empty() && shown.nights.back().night > night) shown.nights.pop_back();
    if (shown.nights.empty() || shown.nights.back().night != night) {
      error = "no night " + night + " is recorded";
      read = false;
    }
  }
  // A history that keeps each night's ranks gives tonight's players from
  // the moves of the nights read below, and the listed players' scores
  // from their own runs; an older one reads tonight's players first.
  const bool keepsRanks = read && HoldsRanks(history);
  if (read) {
    shown.night = shown.nights.back().night;
    shown.totals = shown.nights.back().totals;
    if (!keepsRanks)
      read = VisitNights(
          history, shown.night, shown.night, [&](const std::string&, const std::vector<Standing>& p) { players = p; },
          error);
  }
  if (!read) return false;
  const size_t count = shown.nights.size();
  const size_t to = count - 1;
  const size_t from = count > TrendNights ? count - TrendNights : 0;
  for (size_t n = from; n <= to; ++n) shown.recentNights.push_back(shown.nights[n].night);
  // Players come in record order, so their places order ties as their
  // record indexes would.
  std::vector<RankedPlayer> ranked;
  RankInListOrder(players, ranked);
  const size_t listed = top > 0 ? std::min(ranked.size(), static_cast<size_t>(top)) : ranked.size();
  // Only the listed players' lines are kept.
  // A night has one player a record: looked up by the record, the name
  // then compared, which is cheaper than hashing every name every night.
  std::unordered_map<int64_t, size_t> place;
  for (size_t i = 0; i < listed; ++i) {
    ShownPlayer player;
    player.standing = players[static_cast<size_t>(ranked[i].index)];
    player.rank = ranked[i].rank;
    player.recent.assign(count - from, NoScore);
    place[player.standing.record] = i;
    shown.listed.push_back(player);
  }
  // One pass over the recent nights, and the one before them for who left
  // on the first: the score lines, tonight's moves and the story.
  const size_t base = from > 0 ? from - 1 : 0;
  size_t at = base;
  StoryTeller teller;
  teller.fromFirstNight = from == 0;
  int32_t floor = INT32_MIN;
  std::vector<std::pair<int64_t, std::string>> reaching;  // tonight's players at the floor or above
  // Tonight's tenth best score is a floor for the ten best ever: those ten
  // players' bests reach it at least.
  constexpr size_t FameSize = 10;
  if (ranked.size() >= FameSize) floor = static_cast<int32_t>(ranked[FameSize - 1].score);
  read = VisitNightMoves(
      history, shown.nights, base, to,
      [&](const std::string& n, const std::vector<PlayerMoves>& on) {
        while (at < to && shown.nights[at].night < n) ++at;
        if (keepsRanks && at == to) {
          // Tonight's players, best first, as they stand and moved.
          const size_t kept = top > 0 ? std::min(on.size(), static_cast<size_t>(top)) : on.size();
          for (size_t i = 0; i < kept; ++i) {
            ShownPlayer player;
            player.standing = on[i].standing;
            player.rank = on[i].rank;
            player.recent.assign(count - from, NoScore);
            player.previousRank = on[i].seenBefore ? on[i].previousRank : 0;
            player.rankBack7 = on[i].rankBack7;
            player.rankBack30 = on[i].rankBack30;
            shown.listed.push_back(player);
          }
          if (on.size() >= FameSize) floor = on[FameSize - 1].standing.score;
          for (size_t i = 0; i < on.size() && on[i].standing.score >= floor; ++i)
            reaching.push_back({on[i].standing.record, on[i].standing.name});
        } else if (at >= from) {
          for (const PlayerMoves& p : on) {
            const auto found = place.find(p.standing.record);
            if (found == place.end() || shown.listed[found->second].standing.name != p.standing.name) continue;
            ShownPlayer& player = shown.listed[found->second];
            player.recent[at - from] = p.standing.score;
            if (at != to) continue;
            player.previousRank = p.seenBefore ? p.previousRank : 0;
            player.rankBack7 = p.rankBack7;
            player.rankBack30 = p.rankBack30;
          }
        }
        TellNight(teller, n, on, at >= from);
      },
      error, BackLastNightOnly);
  // The listed players' recent scores, from their own runs.
  for (size_t i = 0; read && keepsRanks && i < shown.listed.size(); ++i) {
    ShownPlayer& player = shown.listed[i];
    read = VisitPlayerRuns(
        history, player.standing.record, player.standing.name, shown.nights[from].night, shown.night,
        [&](const std::string& first, const std::string& last, const Standing& standing) {
          const auto begin = shown.nights.begin() + static_cast<std::ptrdiff_t>(from);
          auto night = std::lower_bound(begin, shown.nights.end(), first,
                                        [](const NightTotals& t, const std::string& d) { return t.night < d; });
          for (; night != shown.nights.end() && night->night <= last; ++night)
            player.recent[static_cast<size_t>(night - begin)] = standing.score;
        },
        error);
  }
  if (read) read = EndStory(teller, history, shown.nights, from, error);
  shown.story = std::move(teller.story);
  if (read)
    read = ReadHallOfFame(history, static_cast<int>(FameSize), shown.fame, error, shown.night, floor,
                          keepsRanks ? &reaching : nullptr);
  return read;
}

bool ReadPlayerStories(History& history, const ShownNight& shown, size_t most, std::vector<PlayerStory>& stories,
                       std::string& error) {
  std::map<std::pair<int64_t, std::string>, size_t> place;
  stories.clear();
  for (size_t i = 0; i < shown.listed.size() && i < most; ++i) {
    const ShownPlayer& p = shown.listed[i];
    place[{p.standing.record, p.standing.name}] = stories.size();
    stories.push_back({});
    stories.back().standing = p.standing;
  }
  // Where the history keeps each night's ranks, the players are read alone.
  if (HoldsRanks(history) && !shown.nights.empty()) {
    std::vector<PlayerKey> keys;
    for (const PlayerStory& story : stories) keys.push_back({story.standing.record, story.standing.name});
    return VisitPlayerNights(
        history, shown.nights, shown.nights.size() - 1, keys,
        [&](size_t player, size_t night, int64_t rank, const Standing& standing) {
          AddPlayerNight(stories[player], shown.nights[night].night, rank, standing.score);
        },
        error);
  }
  // Otherwise each night ranked whole, as every list ranks it; players
  // come in record order, which breaks the ties.
  std::vector<RankedPlayer> ranked;
  return VisitNights(
      history, "", shown.night,
      [&](const std::string& night, const std::vector<Standing>& players) {
        RankInListOrder(players, ranked);
        for (const RankedPlayer& r : ranked) {
          const Standing& p = players[static_cast<size_t>(r.index)];
          const auto found = place.find({p.record, p.name});
          if (found != place.end()) AddPlayerNight(stories[found->second], night, r.rank, p.score);
        }
      },
      error);
}

bool ReadLeagueTable(History& history, int64_t wanted, LeagueTable& table, std::string& error,
                     const LeagueBoardVisit& eachBoard) {
  std::vector<LeagueNode> nodes;
  if (!ReadLeagueNodeNights(history, nodes, error)) return false;
  if (nodes.empty()) {
    error = "no board has sent a night yet";
    return false;
  }
  LeagueTableMaking making;
  StartLeagueTable(making, nodes, wanted);
  const std::string newest = making.table.newest;
  const auto before = [&](const LeagueNode& n, const LeagueNight& night) {
    return LeagueNightBefore(n, newest) == &night;
  };
  // Each board's players, then once more its scores before, for the moves
  // of the rows kept.
  const bool read = VisitLeagueNodes(
                        history, nodes,
                        [&](const LeagueNode& n, const LeagueNight& night) {
                          return &night == &n.latest || eachBoard || before(n, night);
                        },
                        [&](const LeagueNode& n) {
                          AddLeagueBoard(making, n);
                          return !eachBoard || eachBoard(n, making.table);
                        },
                        error) &&
                    VisitLeagueNodes(
                        history, nodes, before,
                        [&](const LeagueNode& n) {
                          CountLeagueBefore(making, n);
                          return true;
                        },
                        error);
  if (!read) return false;
  table = EndLeagueTable(making);
  return true;
}

bool ReadHistoryNight(const std::string& path, const HistoryNightWanted& wanted, HistoryNight& read,
                      std::string& error) {
  const HistoryHandle history = OpenHistory(path, HistoryReading, error);
  if (!history) return false;
  bool good = ReadShownNight(*history, wanted.top, read.shown, error, wanted.night, &read.latest);
  // A night's own page, once made, is kept: only those still missing are read.
  if (good && wanted.earlier)
    for (const std::string& night : FeedNights(read.shown)) {
      if (!good) break;
      if (night == read.shown.night || wanted.paged.count(night)) continue;
      read.earlier.emplace_back();
      good = ReadShownNight(*history, wanted.top, read.earlier.back(), error, night);
    }
  if (good && wanted.stories) good = ReadPlayerStories(*history, read.shown, MostPlayerPages, read.stories, error);
  if (good && wanted.standings)
    good = VisitNights(
        *history, read.shown.night, read.shown.night,
        [&](const std::string&, const std::vector<Standing>& players) {
          read.hasStandings = true;
          read.standings = players;
        },
        error);
  EndReading(*history);
  return good;
}

bool ReadLeagueTableAt(const std::string& path, int64_t wanted, LeagueTable& table, std::string& error,
                       const LeagueBoardVisit& eachBoard) {
  const HistoryHandle history = OpenLeagueHistory(path, HistoryReading, error);
  if (!history) return false;
  const bool read = ReadLeagueTable(*history, wanted, table, error, eachBoard);
  EndReading(*history);
  return read;
}
