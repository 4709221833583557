#include "companion/page/web_page.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "bulletins/list_layout.h"
#include "bulletins/number_format.h"
#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"

namespace {

std::string grouped(int64_t value) { return TextOf(GroupThousands(value, 0)); }

std::string fixed1(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The move since the player's previous recorded night: up is positive.
int64_t moveOf(const ShownPlayer& player) { return player.previousRank - player.rank; }

// The score line: one point per recent night on which the player was
// recorded, scaled between the player's own lowest and highest.
std::string trendSvg(const ShownPlayer& player) {
  const std::vector<int64_t>& scores = player.recent;
  const double width = 90, height = 18;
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
  for (size_t i = 0; i <= n; ++i) {
    const bool here = i < n && scores[i] != NoScore;
    if (here) {
      const double x = n > 1 ? 1 + static_cast<double>(i) * (width - 2) / static_cast<double>(n - 1) : width / 2;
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

struct KindSeries {
  const char* label;
  const char* colour;
  int64_t KindTotals::*count;
};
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
  const double left = 60, right = 590, top = 10, bottom = 180;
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
      const double x = count > 1 ? left + static_cast<double>(i) * (right - left) / static_cast<double>(count - 1)
                                 : (left + right) / 2;
      const double y =
          bottom - static_cast<double>(nights[i].totals.*s.count) * (bottom - top) / static_cast<double>(largest);
      points += (i ? " " : "") + fixed1(x) + "," + fixed1(y);
    }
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

template <int M>
std::string htmlCell(const ShortString<M>& field) {
  return "<td>" + HtmlEscaped(Cp437ToUtf8(TextOf(field))) + "</td>";
}

std::string numberCell(int32_t value) {
  const std::string grouped = TextOf(GroupThousands(value, 0));
  return "<td class=\"n\">" + grouped + "</td>";
}

// count * 1000 / largest, rounded down, for 0 <= count <= largest: the
// share in tenths of a percent, worked out a digit at a time so that no
// count a history may hold (up to INT64_MAX / 8) can overflow it.
int64_t tenthsOfLargest(int64_t count, int64_t largest) {
  if (largest <= 0 || count <= 0) return 0;
  if (count >= largest) return 1000;
  const uint64_t whole = static_cast<uint64_t>(largest);
  uint64_t rest = static_cast<uint64_t>(count);
  int64_t tenths = 0;
  for (int digit = 0; digit < 3; ++digit) {
    rest *= 10;  // below 10 * largest: in 64 bits for every count a world or a history holds
    tenths = tenths * 10 + static_cast<int64_t>(rest / whole);
    rest %= whole;
  }
  return tenths;
}

// One bar of the totals chart, as wide as its share of the largest count.
std::string chartRow(const char* label, int64_t count, int64_t largest) {
  const int64_t tenths = tenthsOfLargest(count, largest);
  const std::string width = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
  return "<tr><th scope=\"row\">" + std::string(label) + "</th><td class=\"n\">" + std::to_string(count) +
         "</td><td class=\"chart\"><div class=\"bar\" style=\"width:" + width + "\">&nbsp;</div></td></tr>\n";
}

std::string pageHead(const std::string& title, const std::string& night) {
  const std::string heading = title.empty() ? std::string(ScoreListTitle) : HtmlEscaped(title);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"dark light\">\n<title>" +
         heading + "</title>\n<style>\n" + PageStyle + "</style>\n</head>\n<body>\n<h1>" + heading + "</h1>\n<p>" +
         GameTitle + "</p>\n<p class=\"night\">Standings of " + night + "</p>\n<div class=\"wide\">\n";
}

// The totals as text and as a chart of the counts by kind.
std::string pageTotals(const KindTotals& t) {
  std::string html = "</div>\n<h2>Totals</h2>\n<pre id=\"totals\">\n";
  const ListBlock tail = ScoreTail(t);
  for (int i = 0; i < tail.count; ++i)
    if (tail.lines[i].role == RoleTotal) html += HtmlEscaped(Cp437ToUtf8(TextOf(tail.lines[i].text))) + "\n";
  const int64_t largest = std::max({t.humans, t.networks, t.isps, t.governments, t.banks, t.hackers});
  return html + "</pre>\n<table id=\"kinds\">\n<caption>Players and entities by kind</caption>\n" +
         chartRow("Human players", t.humans, largest) + chartRow("Networks", t.networks, largest) +
         chartRow("ISPs", t.isps, largest) + chartRow("Governments", t.governments, largest) +
         chartRow("Banks", t.banks, largest) + chartRow("Hackers", t.hackers, largest) + "</table>\n";
}

// The players table of a night from the history.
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
    table += "<tr><td class=\"n\">" + std::to_string(player.rank) + "</td>" + move + "<td>" +
             HtmlEscaped(Cp437ToUtf8(p.name)) + "</td><td class=\"opt\">" + HtmlEscaped(Cp437ToUtf8(p.gameIp)) +
             "</td><td class=\"n opt\">" + grouped(p.cash) + "</td><td class=\"n\">" + grouped(p.score) +
             "</td><td class=\"trend\">" + trendSvg(player) + "</td></tr>\n";
  }
  if (shown.listed.empty()) table += "<tr><td colspan=\"7\">No players yet.</td></tr>\n";
  return table + "</tbody>\n</table>\n";
}

// The hall of fame and the chart of the counts by kind over time.
std::string HistorySections(const ShownNight& shown) {
  // The fame comes best first; ranked in place, ties share a rank.
  std::vector<RankedPlayer> ranked;
  RankInListOrder(shown.fame, ranked);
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

}  // namespace

// The page of a night from the history.
std::string HistoryPage(const ShownNight& shown, const std::string& title) {
  return pageHead(title, shown.night) + HistoryPlayersTable(shown) + pageTotals(shown.totals) + HistorySections(shown) +
         "</body>\n</html>\n";
}

bool WriteWorldPage(const World& world, int64_t top, const std::string& title,
                    const std::function<void(const std::string&)>& put, std::string& error) {
  std::string night;
  KindTotals totals;
  std::vector<RankedPlayer> players;
  if (!RankWorld(world, night, totals, players, error)) return false;

  put(pageHead(title, night) + "<table id=\"players\" class=\"world\">\n<thead><tr><th>Rank</th>");
  for (const char* column : ScoreColumns) put(std::string("<th>") + column + "</th>");
  put("</tr></thead>\n<tbody>\n");
  std::string bytes;
  const size_t listed = top > 0 ? std::min(players.size(), static_cast<size_t>(top)) : players.size();
  for (size_t i = 0; i < listed; ++i) {
    const RankedPlayer& player = players[i];
    if (!ReadRecordChunk(world, player.index, 1, bytes, error)) return false;
    const EntityRecord r = DecodeRecord(bytes.data(), 0);
    put("<tr><td class=\"n\">" + std::to_string(player.rank) + "</td>" + htmlCell(r.DatePlayed) + htmlCell(r.Name) +
        htmlCell(r.GameIp) + numberCell(Get(r.Cash)) + numberCell(Get(r.Score)) + "</tr>\n");
  }
  if (players.empty()) put("<tr><td colspan=\"6\">No players yet.</td></tr>\n");
  put("</tbody>\n</table>\n" + pageTotals(totals) + "</body>\n</html>\n");
  return true;
}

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
