#include "companion/page/shown_night.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "common/os_file_info.h"
#include "companion/cli/cp437.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "data/entity_record.h"

bool ReadShownNight(const std::string& path, int64_t top, ShownNight& shown, std::string& error,
                    const std::string& night) {
  const HistoryHandle history = OpenHistory(path, HistoryReading, error);
  if (!history) return false;
  shown.fromHistory = true;
  std::vector<Standing> players;
  bool read = ReadNightTotals(*history, shown.nights, error);
  if (read && shown.nights.empty()) {
    error = "no night has been recorded";
    read = false;
  }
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
  const bool keepsRanks = read && HoldsRanks(*history);
  if (read) {
    shown.night = shown.nights.back().night;
    shown.totals = shown.nights.back().totals;
    if (!keepsRanks)
      read = VisitNights(
          *history, shown.night, shown.night, [&](const std::string&, const std::vector<Standing>& p) { players = p; },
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
  int32_t floor = INT32_MIN;
  std::vector<std::pair<int64_t, std::string>> reaching;  // tonight's players at the floor or above
  // Tonight's tenth best score is a floor for the ten best ever: those ten
  // players' bests reach it at least.
  constexpr size_t FameSize = 10;
  if (ranked.size() >= FameSize) floor = static_cast<int32_t>(ranked[FameSize - 1].score);
  read = VisitNightMoves(
      *history, shown.nights, base, to,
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
        *history, player.standing.record, player.standing.name, shown.nights[from].night, shown.night,
        [&](const std::string& first, const std::string& last, const Standing& standing) {
          const auto begin = shown.nights.begin() + static_cast<std::ptrdiff_t>(from);
          auto night = std::lower_bound(begin, shown.nights.end(), first,
                                        [](const NightTotals& t, const std::string& d) { return t.night < d; });
          for (; night != shown.nights.end() && night->night <= last; ++night)
            player.recent[static_cast<size_t>(night - begin)] = standing.score;
        },
        error);
  }
  if (read) read = EndStory(teller, *history, shown.nights, from, error);
  shown.story = std::move(teller.story);
  if (read)
    read = ReadHallOfFame(*history, static_cast<int>(FameSize), shown.fame, error, shown.night, floor,
                          keepsRanks ? &reaching : nullptr);
  return read;
}

bool RankWorld(const World& world, std::string& night, KindTotals& totals, std::vector<RankedPlayer>& ranked,
               std::string& error) {
  int64_t changed = 0;
  const int osError = OsFileModified(world.handle, &changed);
  if (osError) {
    error = "cannot read " + ShownPath(world.path) + ": " + SystemReason(osError);
    return false;
  }
  if (!LocalDateAt(changed, night)) {
    error = ShownPath(world.path) + ": its last change (" + std::to_string(changed) +
            " s since 1970) has no local date to name the night by";
    return false;
  }
  const bool read = VisitRecords(
      world, FirstVisitedRecord,
      [&](int64_t index, const EntityRecord& record) {
        const uint16_t kind = Get(record.Kind);
        CountKind(totals, kind);
        if (kind == KindHuman) ranked.push_back({Get(record.Score), index, 0});
      },
      error);
  if (read) RankPlayers(ranked);
  return read;
}

bool ReadWorldNight(const World& world, int64_t top, ShownNight& shown, std::string& error) {
  std::vector<RankedPlayer> ranked;
  if (!RankWorld(world, shown.night, shown.totals, ranked, error)) return false;
  const size_t listed = top > 0 ? std::min(ranked.size(), static_cast<size_t>(top)) : ranked.size();
  std::string bytes;
  for (size_t i = 0; i < listed; ++i) {
    if (!ReadRecordChunk(world, ranked[i].index, 1, bytes, error)) return false;
    const EntityRecord r = DecodeRecord(bytes.data(), 0);
    ShownPlayer player;
    player.standing = {ranked[i].index, TextOf(r.Name), TextOf(r.GameIp), Get(r.Cash), Get(r.Score)};
    player.rank = ranked[i].rank;
    shown.listed.push_back(player);
  }
  return true;
}
