/*
 * Turns the world's records into a ranked night, a page or a plain score list. For the first two,
 * one pass over the visited records counts their kinds and keeps a score and an index for each
 * human player; once these are ranked, the listed players' records are read again by index, one at
 * a time. The list needs no ranks, so it writes each human's row during its only pass, in record
 * order. The counts are complete only after a pass, which is why the tail comes last.
 */
#include "companion/night/world_night.h"

#include <algorithm>

#include "bulletins/list_layout.h"
#include "bulletins/player_line.h"
#include "common/os_file_info.h"
#include "companion/cli/cp437.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "data/entity_record.h"

// Players are appended to `ranked` without clearing it, so the caller passes it empty.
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
        // The rank stays 0 until RankPlayers fills it in, which has to wait for the last score.
        if (kind == KindHuman) ranked.push_back({Get(record.Score), index, 0});
      },
      error);
  if (read) RankPlayers(ranked);
  return read;
}

bool ReadWorldNight(const World& world, int64_t top, ShownNight& shown, std::string& error) {
  std::vector<RankedPlayer> ranked;
  if (!RankWorld(world, shown.night, shown.totals, ranked, error)) return false;
  // A `top` of 0 or less lists everyone; a `top` of 10 with 4 players lists 4.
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

bool WriteWorldPage(const World& world, int64_t top, const PageOptions& options, const PutText& put,
                    std::string& error) {
  std::string night;
  KindTotals totals;
  std::vector<RankedPlayer> players;
  if (!RankWorld(world, night, totals, players, error)) return false;
  // Nothing is put until the ranking has succeeded. A row that cannot be read later leaves a page
  // already begun, and the false result is the sign of it.
  put(WorldPageHead(night, options));
  std::string bytes;
  const size_t listed = top > 0 ? std::min(players.size(), static_cast<size_t>(top)) : players.size();
  for (size_t i = 0; i < listed; ++i) {
    if (!ReadRecordChunk(world, players[i].index, 1, bytes, error)) return false;
    put(WorldPageRow(players[i].rank, DecodeRecord(bytes.data(), 0)));
  }
  put(WorldPageTail(players.empty(), totals, options));
  return true;
}

bool WriteWorldList(const World& world, Format format, const PutText& put, std::string& error) {
  const auto putBlock = [&](const ListBlock& block) {
    for (int i = 0; i < block.count; ++i) put(FormattedLine(format, block.lines[i]));
  };
  KindTotals totals;
  putBlock(ScoreHead());
  const bool read = VisitRecords(
      world, FirstVisitedRecord,
      [&](int64_t, const EntityRecord& record) {
        const uint16_t kind = Get(record.Kind);
        CountKind(totals, kind);
        if (kind == KindHuman) put(FormattedLine(format, PlayerRow(record)));
      },
      error);
  // After a failed read the list ends without its tail, and the result is false.
  if (read) putBlock(ScoreTail(totals));
  return read;
}
