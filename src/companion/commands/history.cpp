// `history`: every recorded night's standings, ranked, with each player's
// move since the night the player was last recorded. Reads only.
#include <algorithm>
#include <set>
#include <tuple>

#include "bulletins/number_format.h"
#include "common/letter_case.h"
#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/columns.h"
#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/history/store.h"
#include "companion/night/series.h"
#include "companion/page/ranking.h"

namespace {

const char HistoryHelp[] =
    "usage: cinderlattice history [DIR] [--history FILE] [--json] [--player NAME]\n"
    "                             [--night D] [--since D] [--until D] [--last N]\n"
    "Prints every night recorded in FILE (default: DIR/history.sqlite) with each\n"
    "player's rank (equal scores share one), score, the score gained, cash and\n"
    "change: the rank on the player's previous recorded night minus this one, so\n"
    "that a climb is positive. --json writes one object a line for each night and\n"
    "player, with night, record, name, rank, score, cash and change (null on a\n"
    "first night), then scoreChange and cashChange since the player's previous\n"
    "recorded night, and change7 and change30, the change in rank over the last 7\n"
    "and 30 recorded nights (null where the player has no night that far back).\n"
    "--night D shows one night, --since and --until a window of dates, --last N\n"
    "the last N recorded nights (all of them by default). --player shows only the\n"
    "players of that name, whatever the case of its letters; none is a line on\n"
    "standard error and status 1. Ranks and changes stay those of all players and\n"
    "nights.\n";

// The name in a column of 16 characters, counted in code page 437 bytes:
// the longest name (15) and a space; a longer one gets a single space.
std::string paddedName(const std::string& name) {
  return Cp437ToUtf8Pictures(name) + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ');
}

std::string orNull(bool known, int64_t value) { return known ? std::to_string(value) : "null"; }

// A gain in score as the table shows it: signed, in groups of thousands.
std::string gained(const PlayerMoves& p) {
  if (!p.seenBefore) return "";
  const int64_t gain = static_cast<int64_t>(p.standing.score) - p.previousScore;
  const std::string digits = TextOf(GroupThousands(static_cast<int32_t>(gain < 0 ? -gain : gain), 0));
  return gain > 0 ? "+" + digits : gain < 0 ? "-" + digits : "0";
}

std::string jsonLine(const std::string& night, const PlayerMoves& m) {
  const Standing& p = m.standing;
  return "{\"night\":\"" + night + "\",\"record\":" + std::to_string(p.record) +
         ",\"name\":" + QuotedText(Cp437ToUtf8(p.name), true) + ",\"rank\":" + std::to_string(m.rank) +
         ",\"score\":" + std::to_string(p.score) + ",\"cash\":" + std::to_string(p.cash) +
         ",\"change\":" + orNull(m.seenBefore, m.previousRank - m.rank) +
         ",\"scoreChange\":" + orNull(m.seenBefore, static_cast<int64_t>(p.score) - m.previousScore) +
         ",\"cashChange\":" + orNull(m.seenBefore, static_cast<int64_t>(p.cash) - m.previousCash) +
         ",\"change7\":" + orNull(m.rankBack7 != 0, m.rankBack7 - m.rank) +
         ",\"change30\":" + orNull(m.rankBack30 != 0, m.rankBack30 - m.rank) + "}\n";
}

std::string tableLine(const std::string& night, const PlayerMoves& m) {
  const Standing& p = m.standing;
  return night + RightAligned(std::to_string(m.rank), 5) +
         RightAligned(MoveText(m.seenBefore ? m.previousRank : 0, m.rank), 7) + " " + paddedName(p.name) +
         TextOf(GroupThousands(p.score, 12)) + " " + RightAligned(gained(m), 12) + " " +
         TextOf(GroupThousands(p.cash, 12)) + "\n";
}

// A name as the player typed it matches a recorded one whatever the case
// of its ASCII letters, as BBS software compares callers' names.
std::string folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = LowerLetter(c);
  return out;
}

// The line for a name that matched no one: up to three names that start
// with it, or else contain it, to say what may have been meant.
std::string noSuchPlayer(const std::string& wanted, const std::set<std::string>& names) {
  const std::string key = folded(wanted);
  std::vector<std::string> like;
  for (const bool starting : {true, false})
    for (const std::string& name : names) {
      const size_t found = folded(name).find(key);
      if (like.size() < 3 && found != std::string::npos && (found == 0) == starting) like.push_back(name);
    }
  std::string line = "no player named '" + wanted + "'";
  for (size_t i = 0; i < like.size(); ++i) line += (i ? ", " : "; names like it: ") + like[i];
  return line;
}

// The last night on which any player of the name `wanted` (folded) was
// recorded, "" where none ever was.
bool lastNightOf(History& history, const std::string& wanted, std::string& last, std::string& error) {
  std::vector<PlayerKey> keys;
  if (!VisitPlayers(
          history,
          [&](int64_t record, const std::string& name) {
            if (folded(Cp437ToUtf8(name)) == wanted) keys.push_back({record, name});
          },
          error))
    return false;
  last.clear();
  for (const PlayerKey& key : keys)
    if (!VisitPlayerRuns(
            history, key.first, key.second, "", "",
            [&](const std::string&, const std::string& to, const Standing&) { last = std::max(last, to); }, error))
      return false;
  return true;
}

// The date an option gives, or "" where it is not given; false for a bad one.
bool dateOption(const Options& options, const char* name, std::string& date) {
  date = options.Word(name, "");
  if (date.empty() || IsNightDate(date)) return true;
  WriteErr(std::string("history: bad value '") + ShownPath(date) + "' for " + name + " (a date, YYYY-MM-DD)");
  return false;
}

int runHistory(const Options& options) {
  std::string night, since, until;
  if (!dateOption(options, "--night", night) || !dateOption(options, "--since", since) ||
      !dateOption(options, "--until", until))
    return 2;
  if (!night.empty()) since = until = night;
  const bool json = options.Flag("--json");
  const bool onePlayer = options.words.count("--player") != 0;
  const std::string player = folded(options.Word("--player", ""));
  const std::string path = HistoryPathFor(options);
  std::string error;
  if (!ActAsOwnerOf(DirectoryOf(path), error)) {
    WriteErr("history: " + error);
    return 2;
  }
  const HistoryHandle history = OpenHistory(path, HistoryReading, error);
  std::vector<NightTotals> nights;
  if (!history || !ReadNightTotals(*history, nights, error)) {
    if (history) EndReading(*history);
    WriteErr("history: " + ShownPath(path) + ": " + error);
    return 2;
  }
  // The recorded nights shown: within the dates, and of those the last N.
  size_t from = 0, to = nights.size();
  while (from < to && !since.empty() && nights[from].night < since) ++from;
  while (to > from && !until.empty() && nights[to - 1].night > until) --to;
  if (options.counts.count("--last") && to - from > static_cast<size_t>(options.Count("--last", 0)))
    from = to - static_cast<size_t>(options.Count("--last", 0));
  if (!night.empty() && from == to) {
    EndReading(*history);
    WriteErr("history: " + ShownPath(path) + ": no night " + night + " is recorded");
    return 1;
  }
  // The lines go out only as far as the output takes them without waiting,
  // until the snapshot has ended: an output nobody reads must not hold the
  // history. One player's lines are few: they are kept until it is known
  // that the name matched, so that a name matching no one prints nothing.
  HeldOutput held;
  std::string kept;
  std::set<std::string> names;
  bool matched = false;
  const auto put = [&](const std::string& text) {
    if (onePlayer)
      kept += text;
    else
      PutHeld(held, text);
  };
  if (!json)
    put("Night     " + RightAligned("Rank", 5) + RightAligned("Change", 7) + " " + paddedName("Player Name") +
        RightAligned("Score", 12) + " " + RightAligned("Gained", 12) + " " + RightAligned("Cash", 12) + "\n");
  // Where the history keeps each night's ranks, the players of that name
  // are read alone, through the index by player; an older stored form is
  // read whole, night by night.
  bool read = true;
  if (onePlayer && HoldsRanks(*history) && from < to) {
    std::vector<PlayerKey> keys;
    read = VisitPlayers(
        *history,
        [&](int64_t record, const std::string& name) {
          const std::string shown = Cp437ToUtf8(name);
          if (folded(shown) == player)
            keys.push_back({record, name});
          else
            names.insert(shown);
        },
        error);
    std::vector<std::vector<PlayerNight>> series;
    if (read) read = ReadPlayerNights(*history, nights, to - 1, keys, series, error);
    // Night by night, and within a night best first, as a whole night lists them.
    std::vector<std::tuple<size_t, int64_t, int64_t, size_t, size_t>> lines;
    for (size_t p = 0; read && p < series.size(); ++p)
      for (size_t at = 0; at < series[p].size(); ++at)
        if (series[p][at].night >= from)
          lines.emplace_back(series[p][at].night, series[p][at].rank, keys[p].first, p, at);
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines) {
      const size_t n = std::get<0>(line);
      const PlayerMoves m = MovesOn(series[std::get<3>(line)], std::get<4>(line));
      put(json ? jsonLine(nights[n].night, m) : tableLine(nights[n].night, m));
      matched = true;
    }
  } else if (from < to) {
    read = VisitNightMoves(
        *history, nights, from, to - 1,
        [&](const std::string& shownNight, const std::vector<PlayerMoves>& players) {
          std::string out;
          for (const PlayerMoves& m : players) {
            if (onePlayer) {
              const std::string name = Cp437ToUtf8(m.standing.name);
              if (folded(name) != player) {
                names.insert(name);
                continue;
              }
              matched = true;
            }
            out += json ? jsonLine(shownNight, m) : tableLine(shownNight, m);
          }
          put(out);
        },
        error);
  }
  // A name matched on none of the nights shown may be on others: then it
  // is no misspelling, and the line says when it was last recorded.
  std::string lastNight;
  if (read && onePlayer && !matched) read = lastNightOf(*history, player, lastNight, error);
  EndReading(*history);
  FinishHeld(held);
  if (!read) {
    WriteErr("history: " + ShownPath(path) + ": " + error);
    return 2;
  }
  if (onePlayer && !matched && !lastNight.empty()) {
    WriteErr("history: '" + options.Word("--player", "") + "' is on none of these nights (last recorded " + lastNight +
             ")");
    return 1;
  }
  if (onePlayer && !matched) {
    WriteErr("history: " + noSuchPlayer(options.Word("--player", ""), names));
    return 1;
  }
  WriteOut(kept);
  return 0;
}

}  // namespace

const Command HistoryCommand = {"history",
                                HistoryHelp,
                                {{"--history", OptionWord},
                                 {"--json", OptionFlag},
                                 {"--player", OptionWord},
                                 {"--night", OptionWord},
                                 {"--since", OptionWord},
                                 {"--until", OptionWord},
                                 {"--last", OptionCount, 1, 1000000}},
                                false,
                                runHistory,
                                "history [DIR] [--json]",
                                "show every recorded night's standings"};
