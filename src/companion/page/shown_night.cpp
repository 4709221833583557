#include "companion/page/shown_night.h"

#include <algorithm>
#include <map>

#include "common/os_file_info.h"
#include "companion/cli/cp437.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "data/entity_record.h"

namespace {

using PlayerKey = std::pair<int64_t, std::string>;

}  // namespace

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
  if (read) {
    shown.night = shown.nights.back().night;
    shown.totals = shown.nights.back().totals;
    read = VisitNights(
        *history, shown.night, shown.night, [&](const std::string&, const std::vector<Standing>& p) { players = p; },
        error);
  }
  if (!read) return false;
  const size_t count = shown.nights.size();
  const size_t from = count > TrendNights ? count - TrendNights : 0;
  for (size_t n = from; n < count; ++n) shown.recentNights.push_back(shown.nights[n].night);
  // Players come in record order, so their places order ties as their
  // record indexes would.
  std::vector<RankedPlayer> ranked;
  const auto rankNight = [&ranked](const std::vector<Standing>& on) { RankInListOrder(on, ranked); };
  rankNight(players);
  const size_t listed = top > 0 ? std::min(ranked.size(), static_cast<size_t>(top)) : ranked.size();
  // Only the listed players' moves and lines are looked up.
  std::map<PlayerKey, size_t> place;
  for (size_t i = 0; i < listed; ++i) {
    ShownPlayer player;
    player.standing = players[static_cast<size_t>(ranked[i].index)];
    player.rank = ranked[i].rank;
    player.recent.assign(count - from, NoScore);
    place[{player.standing.record, player.standing.name}] = i;
    shown.listed.push_back(player);
  }
  std::vector<bool> placed(listed, false);
  // Ranks on a night for the listed players among its players; nights come
  // oldest first, so each ends with its latest night's rank.
  const auto rankListed = [&](const std::string& night, const std::vector<Standing>& on, size_t column,
                              const std::vector<bool>& keep) {
    rankNight(on);
    for (const RankedPlayer& r : ranked) {
      const Standing& p = on[static_cast<size_t>(r.index)];
      const auto found = place.find({p.record, p.name});
      if (found == place.end() || keep[found->second]) continue;
      ShownPlayer& player = shown.listed[found->second];
      if (column != SIZE_MAX) player.recent[column] = p.score;
      if (night < shown.night) {
        player.previousRank = r.rank;
        placed[found->second] = true;
      }
    }
  };
  size_t column = 0;
  const std::vector<bool> none(listed, false);
  read = VisitNights(
      *history, shown.recentNights.front(), shown.night,
      [&](const std::string& night, const std::vector<Standing>& on) { rankListed(night, on, column++, none); }, error);
  // Players last recorded before the recent nights: their last night then.
  std::map<std::string, bool> earlier;
  if (read && from > 0 && std::find(placed.begin(), placed.end(), false) != placed.end()) {
    read = VisitLastNightsBefore(
        *history, shown.recentNights.front(),
        [&](int64_t record, const std::string& name, const std::string& night) {
          const auto found = place.find({record, name});
          if (found != place.end() && !placed[found->second]) earlier[night] = true;
        },
        error);
  }
  const std::vector<bool> placedRecently = placed;
  for (const auto& night : earlier) {
    if (!read) break;
    read = VisitNights(
        *history, night.first, night.first,
        [&](const std::string& n, const std::vector<Standing>& on) { rankListed(n, on, SIZE_MAX, placedRecently); },
        error);
  }
  if (read) read = ReadHallOfFame(*history, 10, shown.fame, error, shown.night);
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
