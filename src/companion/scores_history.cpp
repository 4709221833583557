/*
 * Builds the ranked score list, as lines for a caller's screen and as HTML for the web page, from
 * either the recorded history or the live game world. ReadShownNight and ReadWorldNight both fill
 * a ShownNight, which the formatting functions only read. The history path also brings previous
 * ranks, recent scores, the hall of fame and nightly counts, and sets fromHistory; the world path
 * leaves these at their defaults, so its list shows no moves. Both paths rank every player first
 * and then keep the best `top`. Both append to `listed`, so they need a fresh ShownNight.
 */
#include "companion/scores_history.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "bulletins/number_format.h"
#include "common/os_file_info.h"
#include "companion/cp437.h"
#include "companion/escaping.h"
#include "companion/night.h"
#include "companion/output.h"
#include "companion/ranking.h"

namespace {

using PlayerKey = std::pair<int64_t, std::string>;

// Passes 0 where RankedLines passes 12 for its twelve-wide columns: table cells and labels need no
// column filling.
std::string grouped(int64_t value) { return TextOf(GroupThousands(value, 0)); }

// One decimal is enough for the chart coordinates formatted here, such as "590.0", which also fit
// the buffer with ease. The numeric locale must use a point, since a comma separates x from y in
// the point lists.
std::string fixed1(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The move since the player's previous recorded night: up is positive.
int64_t moveOf(const ShownPlayer& player) { return player.previousRank - player.rank; }

// Code page 437 bytes of a command-line text: ASCII stays, the rest is "?".
std::string asciiOnly(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte and its continuation bytes (10xxxxxx) become a single "?", so a two-byte
    // letter such as C3 A9 takes one column, not two.
    if (c >= 0x80) {
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
      out += '?';
    } else {
      // Control bytes are replaced as well, so a title cannot move the cursor or break the line.
      out += IsControlByte(c) ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

// Cuts the text at 79 bytes, which keeps the last column of an 80-column screen free. The minimum
// is taken as size_t before the cast, so a very long title cannot overflow the int.
ListLine lineOf(LineRole role, const std::string& text) {
  ListLine line{role, {}};
  StoreText(line.text, text.data(), static_cast<int>(std::min<size_t>(text.size(), 79)));
  return line;
}

// Text already at or over the width is returned whole, never cut; the test also keeps the unsigned
// subtraction from wrapping. An overlong name therefore pushes the later columns right.
std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string rightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The score line: one point per recent night on which the player was
// recorded, scaled between the player's own lowest and highest.
std::string trendSvg(const ShownPlayer& player) {
  const std::vector<int64_t>& scores = player.recent;
  const double width = 90, height = 18;
  // Starting at the opposite extremes lets the first real score set both bounds. They are
  // meaningful only when `present` is above zero, hence the early return below.
  int64_t low = INT64_MAX, high = INT64_MIN;
  size_t present = 0;
  for (int64_t s : scores) {
    if (s == NoScore) continue;
    low = std::min(low, s);
    high = std::max(high, s);
    ++present;
  }
  if (present == 0) return "";
  std::string lines, dots;
  std::string points;
  const size_t n = scores.size();
  // Runs one step past the end: at i == n `here` is false, which flushes the last run of points
  // just as a missed night would.
  for (size_t i = 0; i <= n; ++i) {
    const bool here = i < n && scores[i] != NoScore;
    if (here) {
      // The column comes from the night's place among all n, so gaps keep their width. With 30
      // nights, i = 0 gives x = 1.0 and i = 29 gives 89.0; a single night is centred, which also
      // avoids dividing by zero.
      const double x = n > 1 ? 1 + static_cast<double>(i) * (width - 2) / static_cast<double>(n - 1) : width / 2;
      // SVG's y grows downwards, so the lowest score lands at 16.0 and the highest at 2.0, leaving
      // a margin of 2 for the stroke. Equal scores would divide by zero and are drawn at
      // mid-height instead.
      const double y =
          high > low
              ? height - 2 - static_cast<double>(scores[i] - low) * (height - 4) / static_cast<double>(high - low)
              : height / 2;
      if (!points.empty()) points += ' ';
      points += fixed1(x) + "," + fixed1(y);
      continue;
    }
    // A night missed breaks the line; a lone night is a dot.
    if (points.find(' ') != std::string::npos)
      lines += "<polyline points=\"" + points + "\"/>";
    else if (!points.empty())
      dots += "<circle cx=\"" + points.substr(0, points.find(',')) + "\" cy=\"" + points.substr(points.find(',') + 1) +
              "\" r=\"1.5\"/>";
    points.clear();
  }
  return "<svg class=\"trend\" width=\"90\" height=\"18\" viewBox=\"0 0 90 18\" role=\"img\" aria-label=\"score on " +
         std::to_string(present) + " of the last " + std::to_string(n) + " nights, from " + grouped(low) + " to " +
         grouped(high) + "\"><g fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\">" + lines +
         "</g><g fill=\"currentColor\">" + dots + "</g></svg>";
}

// The member pointer lets one loop read any of the counts from a night's KindTotals, so scale,
// lines and legend all work from the same table.
struct KindSeries {
  const char* label;
  const char* colour;
  int64_t KindTotals::*count;
};
// The order here is both the legend's order and the drawing order: where lines cross, a later kind
// covers an earlier one.
const KindSeries Series[] = {
    {"Human players", "#e5c07b", &KindTotals::humans},
    {"Networks", "#61afef", &KindTotals::networks},
    {"ISPs", "#98c379", &KindTotals::isps},
    {"Governments", "#c678dd", &KindTotals::governments},
    {"Banks", "#56b6c2", &KindTotals::banks},
    {"Hackers", "#e06c75", &KindTotals::hackers},
};

// Every recorded night's counts, one line a kind.
std::string kindsOverTimeSvg(const std::vector<NightTotals>& nights) {
  // The axis lines and labels below repeat these four edges as literal text, so a change here must
  // be made there too.
  const double left = 60, right = 590, top = 10, bottom = 180;
  // Starts at 1 so that nights whose counts are all zero do not divide by zero; their lines then
  // lie on the axis.
  int64_t largest = 1;
  for (const NightTotals& n : nights)
    for (const KindSeries& s : Series) largest = std::max(largest, n.totals.*s.count);
  const size_t count = nights.size();
  std::string svg =
      "<svg id=\"kinds-over-time\" width=\"600\" height=\"210\" viewBox=\"0 0 600 210\" role=\"img\" "
      "aria-label=\"counts by kind on each of " +
      std::to_string(count) + " recorded nights\">\n<g stroke=\"currentColor\" stroke-width=\"1\">" +
      "<line x1=\"60\" y1=\"180\" x2=\"590\" y2=\"180\"/><line x1=\"60\" y1=\"10\" x2=\"60\" y2=\"180\"/></g>\n"
      "<g fill=\"currentColor\" font-size=\"12\"><text x=\"54\" y=\"184\" text-anchor=\"end\">0</text>"
      "<text x=\"54\" y=\"16\" text-anchor=\"end\">" +
      grouped(largest) + "</text><text x=\"60\" y=\"198\">" + (count ? nights.front().night : "") +
      "</text><text x=\"590\" y=\"198\" text-anchor=\"end\">" + (count ? nights.back().night : "") + "</text></g>\n";
  for (const KindSeries& s : Series) {
    std::string points;
    for (size_t i = 0; i < count; ++i) {
      // Nights are spaced by position, not by date, so days without a record leave no gap. Three
      // nights fall at x = 60, 325 and 590.
      const double x = count > 1 ? left + static_cast<double>(i) * (right - left) / static_cast<double>(count - 1)
                                 : (left + right) / 2;
      // All kinds share one scale: a count of 0 sits at y = 180 and the largest count of any kind
      // on any night at y = 10.
      const double y =
          bottom - static_cast<double>(nights[i].totals.*s.count) * (bottom - top) / static_cast<double>(largest);
      points += (i ? " " : "") + fixed1(x) + "," + fixed1(y);
    }
    // A polyline with one point draws nothing, so a single night is shown as dots.
    if (count == 1)
      svg += "<circle cx=\"" + points.substr(0, points.find(',')) + "\" cy=\"" + points.substr(points.find(',') + 1) +
             "\" r=\"3\" fill=\"" + s.colour + "\"/>\n";
    else
      svg += "<polyline fill=\"none\" stroke=\"" + std::string(s.colour) + "\" stroke-width=\"2\" points=\"" + points +
             "\"/>\n";
  }
  svg += "</svg>\n<ul class=\"legend\">";
  for (const KindSeries& s : Series)
    svg += "<li><span style=\"color:" + std::string(s.colour) + "\">&#9632;</span> " + s.label + "</li>";
  return svg + "</ul>\n";
}

}  // namespace

// On failure `error` holds the reason, and `shown` may be partly filled and should not be
// displayed. Once the history is open, both ways out of the function close it.
bool ReadShownNight(const std::string& path, int64_t top, ShownNight& shown, std::string& error) {
  History* history = OpenHistory(path, HistoryReading, error);
  if (!history) return false;
  shown.fromHistory = true;
  std::vector<Standing> players;
  bool read = ReadNightTotals(*history, shown.nights, error);
  // An empty history counts as a failure, which also makes the back() and front() calls further
  // down valid.
  if (read && shown.nights.empty()) {
    error = "no night has been recorded";
    read = false;
  }
  if (read) {
    shown.night = shown.nights.back().night;
    shown.totals = shown.nights.back().totals;
    // Visits a range of one night. The standings are copied out because they are needed after the
    // callback returns.
    read = VisitNights(
        *history, shown.night, shown.night, [&](const std::string&, const std::vector<Standing>& p) { players = p; },
        error);
  }
  if (!read) {
    CloseHistory(history);
    return false;
  }
  const size_t count = shown.nights.size();
  // With 100 recorded nights and TrendNights at 30, `from` is 70, so nights 70 to 99 fill columns
  // 0 to 29; with fewer than 30, all are used.
  const size_t from = count > TrendNights ? count - TrendNights : 0;
  for (size_t n = from; n < count; ++n) shown.recentNights.push_back(shown.nights[n].night);
  // Players come in record order, so their places order ties as their
  // record indexes would.
  std::vector<RankedPlayer> ranked;
  // Refills the shared `ranked` with a night's players. Each entry's index is the position in
  // `on`, which leads back to the Standing once ranking has reordered the entries; rank 0 is a
  // placeholder until RankPlayers runs.
  const auto rankNight = [&ranked](const std::vector<Standing>& on) {
    ranked.clear();
    for (size_t i = 0; i < on.size(); ++i) ranked.push_back({on[i].score, static_cast<int64_t>(i), 0});
    RankPlayers(ranked);
  };
  rankNight(players);
  // A `top` of zero or less lists everyone.
  const size_t listed = top > 0 ? std::min(ranked.size(), static_cast<size_t>(top)) : ranked.size();
  // Only the listed players' moves and lines are looked up.
  std::map<PlayerKey, size_t> place;
  for (size_t i = 0; i < listed; ++i) {
    ShownPlayer player;
    player.standing = players[static_cast<size_t>(ranked[i].index)];
    player.rank = ranked[i].rank;
    // Every column starts as NoScore, so nights on which the player is not met stay gaps in the
    // score line.
    player.recent.assign(count - from, NoScore);
    // Record and name must both match for a player to count as the same one, so a record now held
    // under another name does not pass on its earlier scores or rank.
    place[{player.standing.record, player.standing.name}] = i;
    shown.listed.push_back(player);
  }
  std::vector<bool> placed(listed, false);
  // Ranks on a night for the listed players among its players; nights come
  // oldest first, so each ends with its latest night's rank.
  const auto rankListed = [&](const std::string& night, const std::vector<Standing>& on, size_t column,
                              const std::vector<bool>& keep) {
    // Everyone on the night is ranked, not just the listed players, or the ranks would be too
    // high. This overwrites `ranked`, so the listing loop above must be finished with it.
    rankNight(on);
    for (const RankedPlayer& r : ranked) {
      const Standing& p = on[static_cast<size_t>(r.index)];
      const auto found = place.find({p.record, p.name});
      if (found == place.end() || keep[found->second]) continue;
      ShownPlayer& player = shown.listed[found->second];
      // SIZE_MAX marks a night outside the recent ones, which has no column to fill.
      if (column != SIZE_MAX) player.recent[column] = p.score;
      // The shown night supplies a score but no previous rank. For a player ranked 5, then 3, then
      // 2 on the shown night, previousRank ends as 3 and the move is +1. Night names are compared
      // as text, so they must sort in date order.
      if (night < shown.night) {
        player.previousRank = r.rank;
        placed[found->second] = true;
      }
    }
  };
  size_t column = 0;
  const std::vector<bool> none(listed, false);
  // `column` advances once per visited night, so it relies on the visits matching recentNights one
  // for one and in order.
  read = VisitNights(
      *history, shown.recentNights.front(), shown.night,
      [&](const std::string& night, const std::vector<Standing>& on) { rankListed(night, on, column++, none); }, error);
  // Players last recorded before the recent nights: their last night then.
  std::map<std::string, bool> earlier;
  // The older search runs only if there are nights before the recent ones and some listed player
  // still lacks a previous rank.
  if (read && from > 0 && std::find(placed.begin(), placed.end(), false) != placed.end()) {
    read = VisitLastNightsBefore(
        *history, shown.recentNights.front(),
        [&](int64_t record, const std::string& name, const std::string& night) {
          const auto found = place.find({record, name});
          // Gathering the nights as map keys visits each one once, however many players share it,
          // and in ascending order.
          if (found != place.end() && !placed[found->second]) earlier[night] = true;
        },
        error);
  }
  // A snapshot, because `placed` changes during the loop below. A player may also appear on an
  // older night gathered for someone else; testing `placed` itself would freeze that older rank
  // instead of letting the player's own last night replace it.
  const std::vector<bool> placedRecently = placed;
  for (const auto& night : earlier) {
    if (!read) break;
    read = VisitNights(
        *history, night.first, night.first,
        [&](const std::string& n, const std::vector<Standing>& on) { rankListed(n, on, SIZE_MAX, placedRecently); },
        error);
  }
  if (read) read = ReadHallOfFame(*history, 10, shown.fame, error);
  CloseHistory(history);
  return read;
}

// Counts are added to `totals` and players appended to `ranked`, so both should start empty.
// Ranking waits until every record has been visited.
bool RankWorld(const World& world, std::string& night, KindTotals& totals, std::vector<RankedPlayer>& ranked) {
  int64_t changed = 0;
  const int osError = OsFileModified(world.handle, &changed);
  if (osError) {
    WriteErr("scores: cannot read " + ShownPath(world.path) + ": " + SystemReason(osError));
    return false;
  }
  if (!LocalDateAt(changed, night)) {
    WriteErr("scores: " + ShownPath(world.path) + ": its last change (" + std::to_string(changed) +
             " s since 1970) has no local date to name the night by");
    return false;
  }
  const bool read = VisitRecords("scores", world, FirstVisitedRecord, [&](int64_t index, const EntityRecord& record) {
    const uint16_t kind = Get(record.Kind);
    CountKind(totals, kind);
    // The record index is kept so that ReadWorldNight can fetch the full row later.
    if (kind == KindHuman) ranked.push_back({Get(record.Score), index, 0});
  });
  if (read) RankPlayers(ranked);
  return read;
}

// Leaves fromHistory false and `recent` empty. A failed row read returns false with the rows
// before it already in `shown`.
bool ReadWorldNight(const World& world, int64_t top, ShownNight& shown) {
  std::vector<RankedPlayer> ranked;
  if (!RankWorld(world, shown.night, shown.totals, ranked)) return false;
  const size_t listed = top > 0 ? std::min(ranked.size(), static_cast<size_t>(top)) : ranked.size();
  std::string bytes;
  for (size_t i = 0; i < listed; ++i) {
    // Reads one record at a time, since ranked players are scattered over the file; `bytes` is
    // reused between rows.
    if (!ReadRecordChunk("scores", world, ranked[i].index, 1, bytes)) return false;
    const EntityRecord r = DecodeRecord(bytes.data(), 0);
    ShownPlayer player;
    player.standing = {ranked[i].index, TextOf(r.Name), TextOf(r.GameIp), Get(r.Cash), Get(r.Score)};
    player.rank = ranked[i].rank;
    shown.listed.push_back(player);
  }
  return true;
}

// Frames the players with six lines: the first line of the score head, two headings, two column
// lines and the last line of the score tail. With MostScreenPlayers (17) that makes 23 of a
// screen's 24 lines.
std::vector<ListLine> RankedLines(const ShownNight& shown, const std::string& title) {
  const ListBlock head = ScoreHead();
  const ListBlock tail = ScoreTail(shown.totals);
  std::vector<ListLine> lines;
  lines.push_back(head.lines[0]);
  lines.push_back(
      lineOf(RoleHeading, "  " + (title.empty() ? "Cinderlattice BBS Door Game Version 1.0" : asciiOnly(title))));
  lines.push_back(lineOf(RoleHeading, "  Standings of " + shown.night));
  lines.push_back(lineOf(RoleColumns, " Rank Move Player Name     Game I.P.               Cash        Score"));
  lines.push_back(lineOf(RoleColumns, " ---- ---- --------------- --------------- ------------ ------------"));
  for (const ShownPlayer& player : shown.listed) {
    const Standing& p = player.standing;
    std::string move = "";
    if (shown.fromHistory) {
      const int64_t m = moveOf(player);
      // previousRank is tested first, because with 0 the difference would look like a fall. A rise
      // needs its "+" added, while to_string already writes the minus. For a list from the live
      // world the column stays blank.
      move = !player.previousRank ? "new" : m > 0 ? "+" + std::to_string(m) : m < 0 ? std::to_string(m) : "=";
    }
    // The widths 4, 4, 15, 15, 12 and 12 must match the dashes above; with the spaces a row takes
    // 68 columns.
    lines.push_back(lineOf(RolePlayer, " " + rightAligned(std::to_string(player.rank), 4) + " " +
                                           rightAligned(move, 4) + " " + padded(p.name, 15) + " " +
                                           padded(p.gameIp, 15) + " " + TextOf(GroupThousands(p.cash, 12)) + " " +
                                           TextOf(GroupThousands(p.score, 12))));
  }
  lines.push_back(tail.lines[tail.count - 1]);
  return lines;
}

// Cells of class "opt" and "trend" are the ones PageStyle hides on narrow screens, so a header and
// its cells must carry the same class.
std::string HistoryPlayersTable(const ShownNight& shown) {
  std::string table =
      "<table id=\"players\">\n<thead><tr><th>Rank</th><th>Move</th><th>Player Name</th>"
      "<th class=\"opt\">Game I.P.</th><th class=\"opt\">Cash</th><th>Score</th>"
      "<th class=\"trend\">Last " +
      std::to_string(shown.recentNights.size()) + " nights</th></tr></thead>\n<tbody>\n";
  for (const ShownPlayer& player : shown.listed) {
    const Standing& p = player.standing;
    const int64_t m = moveOf(player);
    const std::string move = !player.previousRank ? "<td class=\"new\">new</td>"
                             : m > 0              ? "<td class=\"up\">&#9650;" + std::to_string(m) + "</td>"
                             : m < 0              ? "<td class=\"down\">&#9660;" + std::to_string(-m) + "</td>"
                                                  : "<td class=\"same\">=</td>";
    // Names are converted to UTF-8 first and escaped afterwards, so markup characters in a name
    // show as text.
    table += "<tr><td class=\"n\">" + std::to_string(player.rank) + "</td>" + move + "<td>" +
             HtmlEscaped(Cp437ToUtf8(p.name)) + "</td><td class=\"opt\">" + HtmlEscaped(Cp437ToUtf8(p.gameIp)) +
             "</td><td class=\"n opt\">" + grouped(p.cash) + "</td><td class=\"n\">" + grouped(p.score) +
             "</td><td class=\"trend\">" + trendSvg(player) + "</td></tr>\n";
  }
  // The colspan must equal the number of header columns, seven here and four in the hall of fame.
  if (shown.listed.empty()) table += "<tr><td colspan=\"7\">No players yet.</td></tr>\n";
  return table + "</tbody>\n</table>\n";
}

// The rows pair ranked[i] with fame[i], which holds only while `fame` arrives best first and
// ranking leaves that order alone.
std::string HistorySections(const ShownNight& shown) {
  // The fame comes best first; ranked in place, ties share a rank.
  std::vector<RankedPlayer> ranked;
  for (size_t i = 0; i < shown.fame.size(); ++i) ranked.push_back({shown.fame[i].score, static_cast<int64_t>(i), 0});
  RankPlayers(ranked);
  std::string html =
      "<h2>Hall of fame</h2>\n<table id=\"fame\">\n<thead><tr><th>Rank</th><th>Player Name</th><th>Best score</th>"
      "<th>Night</th></tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < shown.fame.size(); ++i) {
    const BestScore& b = shown.fame[i];
    html += "<tr><td class=\"n\">" + std::to_string(ranked[i].rank) + "</td><td>" + HtmlEscaped(Cp437ToUtf8(b.name)) +
            "</td><td class=\"n\">" + grouped(b.score) + "</td><td>" + b.night + "</td></tr>\n";
  }
  if (shown.fame.empty()) html += "<tr><td colspan=\"4\">No players yet.</td></tr>\n";
  return html + "</tbody>\n</table>\n<h2>Counts by kind over time</h2>\n" + kindsOverTimeSvg(shown.nights);
}

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise be private to its source file. The media queries come last so that they override
// the equally specific rules above them.
const char PageStyle[] =
    ":root{color-scheme:dark light}\n"
    "body{background:#000;color:#ccc;font-family:monospace;margin:1em auto;max-width:60em;padding:0 1em}\n"
    "h1{color:#5ff}h2{color:#ff5}table{border-collapse:collapse}th{color:#fff;text-align:left}\n"
    "th,td{padding:0.1em 0.6em;white-space:nowrap}td.n{text-align:right}#players tbody "
    "tr:nth-child(odd){background:#112}\n"
    ".wide{overflow-x:auto}pre{color:#fff;white-space:pre-wrap}.night{color:#fff}\n"
    "#kinds{width:100%}td.chart{width:60%}.bar{background:#5a5;min-width:1px}\n"
    ".up{color:#5f5}.down{color:#f55}.new{color:#ff5}svg{vertical-align:middle}#kinds-over-time{max-width:100%;"
    "height:auto}\n"
    ".legend{list-style:none;padding:0}.legend li{display:inline;margin-right:1em}\n"
    "@media (prefers-color-scheme: light){body{background:#fff;color:#222}h1{color:#067}h2{color:#740}"
    "th,pre,.night{color:#000}#players tbody tr:nth-child(odd){background:#eef}.bar{background:#3a3}"
    ".up{color:#070}.down{color:#b00}.new{color:#850}}\n"
    "@media (max-width: 40em){body{font-size:0.85em;padding:0 0.3em}th,td{padding:0.1em 0.3em}.opt,"
    ".world td:nth-child(2),.world th:nth-child(2),.world td:nth-child(4),.world th:nth-child(4),"
    ".world td:nth-child(5),.world th:nth-child(5){display:none}}\n"
    "@media (max-width: 24em){.trend{display:none}}\n";
