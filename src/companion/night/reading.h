// Reading what a night shows from the stores, each command's reads in one
// snapshot: the shown night with its series, story and hall of fame, the
// players' own nights, the night's standings as recorded, and the league's
// table. What is read are values; the pages and screens are made from them
// once the snapshot has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "companion/history/store.h"
#include "companion/page/league_table.h"
#include "companion/page/player_page.h"
#include "companion/page/shown_night.h"

// The latest recorded night of `history`, its best `top` (0: all) with
// their moves and recent scores, the hall of fame and the counts of every
// night. With `night` given, that recorded night instead, made again as it
// was shown then: the nights after it are left out; `latest`, where given,
// is the latest recorded night all the same.
bool ReadShownNight(History& history, int64_t top, ShownNight& shown, std::string& error, const std::string& night = "",
                    std::string* latest = nullptr);

// The whole history of each of the first `most` listed players of `shown`,
// in the order listed. One pass over every recorded night.
bool ReadPlayerStories(History& history, const ShownNight& shown, size_t most, std::vector<PlayerStory>& stories,
                       std::string& error);

// The league's table of the league history, its best `wanted` rows (0:
// all), read a board at a time: what it holds grows with the rows wanted,
// not with the league. `error` says why not, also where no board has sent
// a night yet. With `eachBoard`, each board's nights are handed to it as
// they are read, both with their players, with the table as far as it is
// made (its newest night, its league, the boards so far); one that returns
// false ends the reading, `error` as it left it.
using LeagueBoardVisit = std::function<bool(const LeagueNode& node, const LeagueTable& table)>;
bool ReadLeagueTable(History& history, int64_t wanted, LeagueTable& table, std::string& error,
                     const LeagueBoardVisit& eachBoard = nullptr);

// What a night from the history shows, read in one snapshot.
struct HistoryNight {
  ShownNight shown;
  std::vector<PlayerStory> stories;  // of the best MostPlayerPages listed, where asked for
  bool hasStandings = false;
  std::vector<Standing> standings;  // the night's players in record order, where asked for
  std::string latest;               // the latest recorded night, which a night asked for may not be
  // The nights before it that the feed lists and that have no page yet,
  // each as `scores --night` shows it, where asked for.
  std::vector<ShownNight> earlier;
};
struct HistoryNightWanted {
  std::string night;  // "" the latest recorded
  int64_t top = 0;    // 0: every player listed
  bool stories = false, standings = false;
  bool earlier = false;
  std::set<std::string> paged;  // the nights that have a page already
};
// The night of the history at `path`, everything wanted of it in one read
// transaction, ended before this returns. `error` to follow "PATH: ".
bool ReadHistoryNight(const std::string& path, const HistoryNightWanted& wanted, HistoryNight& read,
                      std::string& error);

// The league's table of the league history at `path`, likewise, in one
// read transaction, ended before this returns.
bool ReadLeagueTableAt(const std::string& path, int64_t wanted, LeagueTable& table, std::string& error,
                       const LeagueBoardVisit& eachBoard = nullptr);
