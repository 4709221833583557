/*
 * Builds the HTML of the standings pages as strings, from a night's data and the page options. A
 * history page, a gained page and the world page share one frame: PageHead opens the document and
 * leaves its header element open, the page adds its own lines and closes it, and PageFooter ends
 * the document. The world page comes in three strings that must be written in the order head,
 * rows, tail, since the head opens a table that the tail closes. Names go through CP437 conversion
 * and HTML escaping before they join the markup, while most helpers put the other strings they are
 * given in unchanged. No state is kept between calls; the class names and ids written here are
 * what the rules in PageStyle select by.
 */
#include "companion/page/web_page.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "bulletins/list_layout.h"
#include "bulletins/number_format.h"
#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/cli/made_at.h"
#include "companion/cli/night.h"
#include "companion/page/league_page.h"
#include "companion/page/player_page.h"

namespace {

// As printf's "%.1f" makes it, without its cost: a score line has a point
// for every night, and the page a line for every player.
std::string fixed1(double value) {
  // Room enough for the coordinates and sizes of the charts drawn here, the widest being 300.0.
  char text[32];
  const std::to_chars_result made = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  // to_chars writes no closing zero, so the string is taken from the range up to made.ptr.
  return std::string(text, made.ptr);
}

// Conversion comes first because the page declares itself UTF-8, and escaping second. The result
// is finished markup: escaping it again would show the entities as text.
std::string nameHtml(const std::string& cp437) { return HtmlEscaped(Cp437ToUtf8(cp437)); }

std::string nightsText(size_t n) { return std::to_string(n) + (n == 1 ? " night" : " nights"); }

// The first and the last recorded of `values`.
bool endsOf(const std::vector<int64_t>& values, int64_t& first, int64_t& last) {
  // Both stay NoScore when no night was recorded, and the result is then false. With one recorded
  // night both get the same value; NoScore, 5, 9, NoScore gives 5 and 9.
  first = last = NoScore;
  for (int64_t v : values)
    if (v != NoScore) {
      if (first == NoScore) first = v;
      last = v;
    }
  return first != NoScore;
}

// Widens the range it is given and does not reset it, so one range can be gathered over many
// players by repeated calls. Callers start with low at INT64_MAX and high at INT64_MIN; if no
// value is recorded the two stay that way, low above high.
void rangeOf(const std::vector<int64_t>& values, int64_t& low, int64_t& high) {
  for (int64_t v : values)
    if (v != NoScore) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
}

// The score line of a listed player, on its own scale and on the one all
// listed share; the reader picks which is shown.
std::string trendCell(const ShownPlayer& player, int64_t sharedLow, int64_t sharedHigh) {
  int64_t first = 0, last = 0;
  // A player with no recorded score gets an empty cell, which keeps the columns of the row in
  // line. Past this point at least one value exists, so the range taken below is a real one.
  if (!endsOf(player.recent, first, last)) return "<td class=\"trend\"></td>";
  size_t present = 0;
  // The comparison counts as 0 or 1, so this counts the recorded nights and passes over the gaps.
  for (int64_t s : player.recent) present += s != NoScore;
  const std::string label = "score on " + std::to_string(present) + " of the last " +
                            std::to_string(player.recent.size()) + " nights, first " + Grouped(first) + ", last " +
                            Grouped(last);
  int64_t low = INT64_MAX, high = INT64_MIN;
  rangeOf(player.recent, low, high);
  // Both drawings go into the cell, told apart by the classes own and shared; PageStyle hides the
  // shared one unless another rule shows it. Their labels differ so that the tooltip and the
  // spoken text say which scale is used.
  return "<td class=\"trend\">" + ValuesSvg(player.recent, low, high, 90, 18, "own", label) +
         ValuesSvg(player.recent, sharedLow, sharedHigh, 90, 18, "shared", label + ", on the scale all share") +
         " <span class=\"ends\">" + Grouped(first) + " &#8594; " + Grouped(last) + "</span></td>";
}

// Cell for a fixed-length text field of a world record, converted and escaped as names are. A null
// class leaves the attribute out altogether.
template <int M>
std::string htmlCell(const ShortString<M>& field, const char* cls = nullptr) {
  return std::string("<td") + (cls ? " class=\"" + std::string(cls) + "\"" : "") + ">" +
         HtmlEscaped(Cp437ToUtf8(TextOf(field))) + "</td>";
}

std::string numberCell(int32_t value, const char* cls = "n") {
  return std::string("<td class=\"") + cls + "\">" + Grouped(value) + "</td>";
}

// count * 1000 / largest, rounded down, for 0 <= count <= largest: the
// share in tenths of a percent, worked out a digit at a time so that no
// count a history may hold (up to INT64_MAX / 8) can overflow it.
int64_t tenthsOfLargest(int64_t count, int64_t largest) {
  if (largest <= 0 || count <= 0) return 0;
  // Besides the full bar, this ensures that count is below largest in the loop, so that each step
  // yields a single digit from 0 to 9.
  if (count >= largest) return 1000;
  const uint64_t whole = static_cast<uint64_t>(largest);
  uint64_t rest = static_cast<uint64_t>(count);
  int64_t tenths = 0;
  // Long division, one decimal digit a turn. For 1 of 3 the remainder is 1 each time and tenths
  // grows 3, 33, 333, which chartRow writes as 33.3%. For 1 of 8 it grows 1, 12, 125, that is
  // 12.5%.
  for (int digit = 0; digit < 3; ++digit) {
    rest *= 10;  // below 10 * largest: in 64 bits for every count a world or a history holds
    tenths = tenths * 10 + static_cast<int64_t>(rest / whole);
    // Brings the remainder back below largest, which is what bounds the next multiplication by
    // ten.
    rest %= whole;
  }
  return tenths;
}

// One bar of the totals chart, as wide as its share of the largest count.
std::string chartRow(const char* label, int64_t count, int64_t largest) {
  // The width is put together from whole numbers, tenths / 10 before the point and tenths % 10
  // after it: 5 becomes 0.5% and 1000 becomes 100.0%. The label joins the markup unescaped, so it
  // must be plain text such as the literals pageTotals passes.
  const int64_t tenths = tenthsOfLargest(count, largest);
  const std::string width = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
  return "<tr><th scope=\"row\">" + std::string(label) + "</th><td class=\"n\">" + std::to_string(count) +
         "</td><td class=\"chart\"><div class=\"bar\" style=\"width:" + width + "\">&nbsp;</div></td></tr>\n";
}

// The totals as text and as a chart of the counts by kind.
std::string pageTotals(const KindTotals& t) {
  std::string html = "<h2>Totals</h2>\n<pre id=\"totals\">\n";
  // The text lines come from the same layout the ranked lists use; of its lines just those with
  // RoleTotal are kept here.
  const ListBlock tail = ScoreTail(t);
  for (int i = 0; i < tail.count; ++i)
    if (tail.lines[i].role == RoleTotal) html += HtmlEscaped(Cp437ToUtf8(TextOf(tail.lines[i].text))) + "\n";
  // The bars are measured against the largest of the six kinds, which fills its cell, and not
  // against the sum. If all are zero, each width is 0.0% and the min-width in PageStyle still
  // leaves a thin mark.
  const int64_t largest = std::max({t.humans, t.networks, t.isps, t.governments, t.banks, t.hackers});
  return html + "</pre>\n<table id=\"kinds\">\n<caption>Players and entities by kind</caption>\n" +
         chartRow("Human players", t.humans, largest) + chartRow("Networks", t.networks, largest) +
         chartRow("ISPs", t.isps, largest) + chartRow("Governments", t.governments, largest) +
         chartRow("Banks", t.banks, largest) + chartRow("Hackers", t.hackers, largest) + "</table>\n";
}

// Links a player only if the pair of record number and name is in options.paged. The name must
// match too, so a record number that now carries another name does not lead to the page of the
// earlier player. The lookup uses the raw name, not the escaped one.
std::string playerName(const Standing& s, const PageOptions& options) {
  const std::string name = nameHtml(s.name);
  return options.paged.count({s.record, s.name}) ? "<a href=\"" + PlayerPageName(s.record) + "\">" + name + "</a>"
                                                 : name;
}

// Both strings are taken as markup, because a figure may be a link from playerName or an entity
// such as the dash; callers escape what needs it.
std::string card(const std::string& figure, const std::string& what) {
  return "<li><span class=\"figure\">" + figure + "</span> " + what + "</li>";
}

// The key figures of the night, at a glance.
std::string cards(const ShownNight& shown, const PageOptions& options) {
  const NightStory& story = shown.story;
  std::string html = "<ul class=\"cards\">";
  // The last entry of story.nights is taken as the night shown, so the nights must run from oldest
  // to newest. An empty story gives 0 players.
  const int64_t players = story.nights.empty() ? 0 : story.nights.back().players;
  html += card(Grouped(players), players == 1 ? "player tonight" : "players tonight");
  // The week may not be full yet, and the wording follows: 1 night reads as the first recorded
  // night, 3 as "new in the 3 nights recorded", and from 7 on it speaks of this week.
  const size_t covered = std::min<size_t>(7, story.nights.size());
  html += card(Grouped(static_cast<int64_t>(story.joined7Count)),
               covered == 1              ? "new on the first recorded night"
               : covered < 7             ? "new in the " + nightsText(covered) + " recorded"
               : story.joined7Count == 1 ? "new player this week"
                                         : "new players this week");
  // The leader's card is left out when the night has none. A leaderNights of 1 is a first night at
  // the top; 3 reads "for 3 nights in a row".
  if (!story.nights.empty() && story.nights.back().hasLeader) {
    const NightNews& n = story.nights.back();
    html += card(playerName(n.leader, options),
                 n.leaderNights == 1 ? "leads, a first night at the top"
                                     : "leads, for " + nightsText(static_cast<size_t>(n.leaderNights)) + " in a row");
  }
  if (!story.climbers7.empty()) {
    // The front entry is presented as the one who climbed most, so climbers7 must arrive with the
    // greatest climb first.
    const Mover& m = story.climbers7.front();
    html += card(playerName(m.standing, options),
                 "climbed most this week, " + MoveText(m.fromRank, m.rank) + " places to " + std::to_string(m.rank));
  } else {
    html += card("&#8212;", "no climber over 7 nights yet");
  }
  return html + "</ul>\n";
}

std::string moverList(const std::string& heading, const std::vector<Mover>& movers, const PageOptions& options) {
  std::string html = "<div class=\"group\"><h3>" + heading + "</h3>";
  // No numbered "1. None." where nobody moved.
  if (movers.empty()) return html + "<p>None.</p></div>\n";
  html += "<ol>";
  for (const Mover& m : movers)
    html += "<li>" + playerName(m.standing, options) + " " + MoveText(m.fromRank, m.rank) + ", " +
            std::to_string(m.fromRank) + " &#8594; " + std::to_string(m.rank) + "</li>";
  return html + "</ol></div>\n";
}

// Lists the players given, with each item's markup made by the callback and put in as it is.
// `count` is the full number, which may exceed the list: 10 players with a count of 12 end in "and
// 2 more". Callers name Player explicitly, since it cannot be deduced from a lambda passed as a
// std::function.
template <typename Player>
std::string nameList(const std::string& heading, const std::vector<Player>& players, size_t count,
                     const std::function<std::string(const Player&)>& line) {
  std::string html = "<div class=\"group\"><h3>" + heading + "</h3><ul>";
  for (const Player& p : players) html += "<li>" + line(p) + "</li>";
  if (count > players.size()) html += "<li>and " + std::to_string(count - players.size()) + " more</li>";
  if (players.empty()) html += "<li>None.</li>";
  return html + "</ul></div>\n";
}

std::string movers(const ShownNight& shown, const PageOptions& options) {
  const NightStory& s = shown.story;
  std::string html = "<h2 id=\"movers\">Movers</h2>\n<div class=\"movers\">\n";
  // A nonzero nights30 gives the heading the span really covered: 12 makes "Climbers, the 12
  // nights recorded". Zero gives the plain "30 nights".
  const std::string month = s.nights30 ? "the " + nightsText(s.nights30) + " recorded" : "30 nights";
  html += moverList("Climbers, 7 nights", s.climbers7, options) + moverList("Fallers, 7 nights", s.fallers7, options) +
          moverList("Climbers, " + month, s.climbers30, options) + moverList("Fallers, " + month, s.fallers30, options);
  html += nameList<Standing>("Joined, 7 nights", s.joined7, s.joined7Count,
                             [&](const Standing& p) { return playerName(p, options); });
  // Those who left are shown by name without a link, with the night and the rank at which they
  // were last recorded.
  html += nameList<Leaver>("Left, 7 nights", s.left7, s.left7Count, [](const Leaver& l) {
    return nameHtml(l.standing.name) + ", last seen " + l.lastNight + " at " + std::to_string(l.lastRank);
  });
  return html + "</div>\n";
}

// One trend over the nights, with its scale and its first and last night.
std::string trendChart(const std::string& id, const std::string& what, const std::vector<std::string>& nights,
                       const std::vector<int64_t>& values) {
  // No nights, no chart. The early return also guards front() and back() below, which an empty
  // vector does not allow.
  if (values.empty()) return "";
  int64_t low = INT64_MAX, high = INT64_MIN;
  rangeOf(values, low, high);
  // From nothing, so that sizes compare; below it where a value is.
  low = std::min<int64_t>(low, 0);
  // `nights` and `values` run side by side: entry i of one belongs to entry i of the other, so the
  // first and last of each can be paired here.
  const std::string label = what + " on " + nightsText(values.size()) + ", from " + Grouped(values.front()) + " on " +
                            nights.front() + " to " + Grouped(values.back()) + " on " + nights.back();
  return ChartFigure(id, what + " (" + Grouped(low) + " to " + Grouped(high) + ")",
                     ValuesSvg(values, low, high, 300, 80, "chart", label), Grouped(high), Grouped(low), nights.front(),
                     nights.back(), label) +
         "\n";
}

std::string trends(const ShownNight& shown) {
  // Two lists of nights are needed because the charts span different times: the player counts
  // cover all nights in shown.nights, the scores just those in the story. Each value is pushed
  // together with its night, which keeps the pairs trendChart relies on.
  std::vector<std::string> all, recent;
  std::vector<int64_t> players, total, median;
  for (const NightTotals& n : shown.nights) {
    all.push_back(n.night);
    players.push_back(n.totals.humans);
  }
  for (const NightNews& n : shown.story.nights) {
    recent.push_back(n.night);
    total.push_back(n.totalScore);
    median.push_back(n.medianScore);
  }
  return "<h2 id=\"trends\">Trends</h2>\n<div class=\"trends\">\n" +
         trendChart("players-per-night", "Players per night", all, players) +
         trendChart("total-score", "Total score per night", recent, total) +
         trendChart("median-score", "Median score per night", recent, median) + "</div>\n";
}

// The players table of a night from the history.
std::string historyPlayersTable(const ShownNight& shown, const PageOptions& options) {
  const size_t n = shown.recentNights.size();
  int64_t low = INT64_MAX, high = INT64_MIN;
  // The shared scale must be known before the first row is written, so the scores of all listed
  // players are gone through once ahead of the row loop.
  for (const ShownPlayer& p : shown.listed) rangeOf(p.recent, low, high);
  std::string table =
      "<table id=\"players\">\n<thead><tr><th class=\"n\">Rank</th><th>Move</th><th>Player Name</th>"
      "<th class=\"opt\">Game I.P.</th><th class=\"n opt\">Cash</th><th class=\"n\">Score</th>"
      "<th class=\"trend\">" +
      (n == 1 ? std::string("Score, first night") : "Score, last " + std::to_string(n) + " nights") +
      "</th></tr></thead>\n<tbody>\n";
  for (const ShownPlayer& player : shown.listed) {
    const Standing& p = player.standing;
    // The row's id is made from the record number, not the rank, so an anchor to a player still
    // fits when the rank changes.
    table += "<tr id=\"p" + std::to_string(p.record) + "\"><td class=\"n\">" + std::to_string(player.rank) + "</td>" +
             MoveCell(player.previousRank, player.rank) + "<td>" + playerName(p, options) + "</td><td class=\"opt\">" +
             nameHtml(p.gameIp) + "</td><td class=\"n opt\">" + Grouped(p.cash) + "</td><td class=\"n\">" +
             Grouped(p.score) + "</td>" + trendCell(player, low, high) + "</tr>\n";
  }
  // The colspan matches the seven headings above; a column added there must be counted here too.
  if (shown.listed.empty()) table += "<tr><td colspan=\"7\">No players yet.</td></tr>\n";
  return table + "</tbody>\n</table>\n";
}

const char Legend[] =
    "<p class=\"legend\">Moves since each player's previous recorded night: <span class=\"up\">&#9650;2</span> up two "
    "places, <span class=\"down\">&#9660;1</span> down one, = none, <span class=\"new\">new</span> a first "
    "night.</p>\n";

const char ScaleChoice[] =
    "<p class=\"choice\"><input type=\"checkbox\" id=\"shared-scale\"> <label for=\"shared-scale\">Score lines on "
    "one shared scale</label></p>\n";

// The hall of fame.
std::string fameTable(const ShownNight& shown) {
  // The fame comes best first; ranked in place, ties share a rank.
  std::vector<RankedPlayer> ranked;
  // The loop below reads ranked[i] for shown.fame[i], so both must keep the same order and length.
  RankInListOrder(shown.fame, ranked);
  std::string html =
      "<h2>Hall of fame</h2>\n<table id=\"fame\">\n<thead><tr><th class=\"n\">Rank</th><th>Player Name</th>"
      "<th class=\"n\">Best score</th><th>Night</th></tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < shown.fame.size(); ++i) {
    const BestScore& b = shown.fame[i];
    html += "<tr><td class=\"n\">" + std::to_string(ranked[i].rank) + "</td><td>" + nameHtml(b.name) +
            "</td><td class=\"n\">" + Grouped(b.score) + "</td><td>" + b.night + "</td></tr>\n";
  }
  if (shown.fame.empty()) html += "<tr><td colspan=\"4\">No players yet.</td></tr>\n";
  return html + "</tbody>\n</table>\n";
}

// When it was made and the nights it covers.
std::string covered(const ShownNight& shown, const PageOptions& options) {
  std::string nights;
  // WorldPageHead passes an empty ShownNight, whose fromHistory is false; the line then gives just
  // the time the page was made.
  if (shown.fromHistory && !shown.nights.empty()) {
    const size_t n = shown.nights.size();
    nights = n == 1 ? "the first recorded night, " + shown.nights.front().night
                    : std::to_string(n) + " recorded nights, " + shown.nights.front().night + " to " +
                          shown.nights.back().night;
  }
  return MadeLine(options, nights);
}

}  // namespace

std::string NightPageName(const std::string& night) { return "night-" + night + ".html"; }

std::string NightOfPageName(const std::string& name) {
  constexpr size_t prefix = 6, date = 10;
  // The whole name is 6 + 10 + 5 = 21 characters. Its length is tested first, so the comparisons
  // and the cut that follow stay within the string.
  if (name.size() != prefix + date + 5 || name.compare(0, prefix, "night-") != 0 ||
      name.compare(prefix + date, 5, ".html") != 0)
    return "";
  const std::string night = name.substr(prefix, date);
  // The shape alone is not enough: ten arbitrary characters between prefix and suffix would have
  // passed so far, so the date test decides.
  return IsNightDate(night) ? night : "";
}

std::string Grouped(int64_t value) { return TextOf(GroupThousands(value, 0)); }

std::string MoveCell(int64_t previousRank, int64_t rank) {
  // Rank 1 is the best, so a fall in the number is a climb: from 5 to 3 gives 2, up two places;
  // from 3 to 4 gives -1, down one.
  const int64_t m = previousRank - rank;
  const auto places = [](int64_t n) { return std::to_string(n) + (n == 1 ? " place" : " places"); };
  // Must come before the tests of m: a previous rank of 0 means none, and 0 - 4 would otherwise
  // read as a fall of four places.
  if (!previousRank)
    return "<td class=\"move new\"><span aria-hidden=\"true\">new</span><span class=\"sr\">new player</span></td>";
  if (m > 0)
    return "<td class=\"move up\"><span aria-hidden=\"true\">&#9650;" + std::to_string(m) +
           "</span><span class=\"sr\">up " + places(m) + "</span></td>";
  if (m < 0)
    return "<td class=\"move down\"><span aria-hidden=\"true\">&#9660;" + std::to_string(-m) +
           "</span><span class=\"sr\">down " + places(-m) + "</span></td>";
  return "<td class=\"move same\"><span aria-hidden=\"true\">=</span><span class=\"sr\">no move</span></td>";
}

std::string MadeLine(const PageOptions& options, const std::string& covering) {
  return "<p class=\"made\">Made <time datetime=\"" + Rfc3339Utc(options.madeAt) + "\">" + ShownUtc(options.madeAt) +
         "</time>" + (covering.empty() ? "" : "; " + covering) + ".</p>\n";
}

std::string ValuesSvg(const std::vector<int64_t>& values, int64_t low, int64_t high, double width, double height,
                      const std::string& cls, const std::string& label) {
  std::string lines, dots, points;
  const size_t n = values.size();
  const std::string w = fixed1(width), h = fixed1(height);
  // Runs one step past the last value, so that the run still open at the end is written out by the
  // same code that handles a missed night.
  for (size_t i = 0; i <= n; ++i) {
    const bool here = i < n && values[i] != NoScore;
    if (here) {
      // Spreads the values evenly with a margin of 1 at each side: three values in a width of 90
      // fall at 1, 45 and 89. A single value goes in the middle, which also avoids dividing by n -
      // 1 = 0. Missed nights keep their place, so a gap is as wide as the time it stands for.
      const double x = n > 1 ? 1 + static_cast<double>(i) * (width - 2) / static_cast<double>(n - 1) : width / 2;
      // SVG counts y downwards, so the value is subtracted from the bottom: in a height of 18,
      // `low` lies at 16 and `high` at 2. Where the two are equal the line runs through the
      // middle, with no division by zero.
      const double y =
          high > low
              ? height - 2 - static_cast<double>(values[i] - low) * (height - 4) / static_cast<double>(high - low)
              : height / 2;
      // The space stands between points and nowhere within one, so finding a space later tells a
      // run of two or more, drawn as a line, from a lone point, drawn as a dot.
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
  const std::string text = HtmlEscaped(label);
  // The width and height attributes drop the decimals, 90.0 becoming 90, while the viewBox keeps
  // them. With a viewBox the drawing scales when a style rule gives it another width, as it does
  // for the trend charts.
  return "<svg class=\"" + cls + "\" width=\"" + fixed1(width).substr(0, fixed1(width).find('.')) + "\" height=\"" +
         fixed1(height).substr(0, fixed1(height).find('.')) + "\" viewBox=\"0 0 " + w + " " + h +
         "\" role=\"img\" aria-label=\"" + text + "\"><title>" + text +
         "</title><g fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\">" + lines +
         "</g><g fill=\"currentColor\">" + dots + "</g></svg>";
}

// All the strings go into the markup as given, so the caller escapes them. The scale beside the
// line is hidden from screen readers; `spoken` is there to give them the same figures in words.
std::string ChartFigure(const std::string& id, const std::string& caption, const std::string& svg,
                        const std::string& top, const std::string& bottom, const std::string& first,
                        const std::string& last, const std::string& spoken) {
  return "<figure id=\"" + id + "\"><figcaption>" + caption +
         "</figcaption><p class=\"scale\" aria-hidden=\"true\"><span>" + top + "</span><span>" + bottom +
         "</span></p>" + svg + "<p class=\"axis\"><span>" + first + "</span> <span>" + last + "</span></p>" +
         (spoken.empty() ? "" : "<p class=\"sr\">" + spoken + "</p>") + "</figure>";
}

std::string PageHead(const PageOptions& options, const std::string& heading, const std::string& night) {
  // The title option is plain text and is escaped here, whereas `heading` and `night` are put in
  // as they come and must already be fit for HTML.
  const std::string board = options.title.empty() ? std::string(ScoreListTitle) : HtmlEscaped(options.title);
  const std::string title = heading.empty() ? board : heading + " - " + board;
  // Without a heading the board's name is the h1 with the game's title below it; with one, the
  // heading is the h1 and the board's name moves below, as in the title "Top of the week - " and
  // the board. moreStyle follows PageStyle so that its rules win where both are equally specific.
  // The header element is left open for the caller's own lines.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"dark light\">\n<title>" +
         title +
         "</title>\n<link rel=\"icon\" type=\"image/svg+xml\" href=\"data:image/svg+xml;base64,"
         "PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHZpZXdCb3g9IjAgMCAxNiAxNiI+PHJlY3Qgd2lkdGg9IjE2IiBoZ"
         "WlnaHQ9IjE2IiByeD0iMiIgZmlsbD0iIzAwMCIvPjxwYXRoIGQ9Ik0yIDE0aDNWOEgyem00LjUgMGgzVjNoLTN6bTQuNSAwaDNWNmgtM3"
         "oiIGZpbGw9IiM1ZmYiLz48L3N2Zz4=\">\n" +
         (options.published ? "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"News\" "
                              "href=\"" +
                                  std::string(FeedFileName) + "\">\n"
                            : "") +
         "<style>\n" + PageStyle + options.moreStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" +
         (heading.empty() ? board : heading) + "</h1>\n<p>" + (heading.empty() ? std::string(GameTitle) : board) +
         "</p>\n<p class=\"night\">Standings of " + night + "</p>\n";
}

std::string PageFooter(const PageOptions& options) {
  const std::string board = options.title.empty() ? std::string(ScoreListTitle) : HtmlEscaped(options.title);
  std::string html = "<footer>\n<p>" + board;
  if (!options.link.empty())
    html += " &#183; <a href=\"" + HtmlEscaped(options.link) + "\">" + HtmlEscaped(options.link) + "</a>";
  // These links are bare file names, so the files named must lie in the same folder as the page.
  if (options.boardBeside) html += " &#183; <a href=\"" + std::string(PageFileName) + "\">standings</a>";
  if (options.leagueBeside) html += " &#183; <a href=\"" + std::string(LeaguePageFileName) + "\">league table</a>";
  if (options.published)
    html += " &#183; <a href=\"" + std::string(StandingsFileName) + "\">" + StandingsFileName +
            "</a> &#183; <a href=\"" + FeedFileName + "\">news feed</a>";
  return html + " &#183; made by cinderlattice</p>\n</footer>\n</body>\n</html>\n";
}

std::string HistoryPage(const ShownNight& shown, const PageOptions& options) {
  return PageHead(options, "", shown.night) + covered(shown, options) + "</header>\n<main>\n" + cards(shown, options) +
         Legend + ScaleChoice + "<div class=\"wide\">\n" + historyPlayersTable(shown, options) + "</div>\n" +
         movers(shown, options) + trends(shown) + pageTotals(shown.totals) + fameTable(shown) + "</main>\n" +
         PageFooter(options);
}

std::string GainedPage(const ShownNight& shown, const PageOptions& options, bool week, int64_t top) {
  const std::vector<Gainer>& gained = week ? shown.story.gained7 : shown.story.gained30;
  const std::string heading = week ? "Top of the week" : "Top of the month";
  std::string html = PageHead(options, heading, shown.night) + "<p>By score gained over the last " +
                     (week ? "7" : "30") + " recorded nights.</p>\n" + covered(shown, options) +
                     "</header>\n<main>\n<div class=\"wide\">\n<table id=\"players\">\n<thead><tr><th class=\"n\">"
                     "Rank</th><th>Player Name</th><th class=\"opt\">Game I.P.</th><th class=\"n\">Gained</th>"
                     "<th class=\"n\">Score</th></tr></thead>\n<tbody>\n";
  // A `top` of 0 or less shows all that are kept, and is tested before the cast, which would turn
  // a negative number into a huge one. A top of 10 with 4 gainers shows 4.
  const size_t most = top > 0 ? std::min(gained.size(), static_cast<size_t>(top)) : gained.size();
  for (size_t i = 0; i < most; ++i) {
    // The rank shown is the one the entry carries, not its place in the loop, so players who tie
    // can show the same rank.
    const Gainer& g = gained[i];
    html += "<tr><td class=\"n\">" + std::to_string(g.rank) + "</td><td>" + playerName(g.standing, options) +
            "</td><td class=\"opt\">" + nameHtml(g.standing.gameIp) + "</td><td class=\"n\">" + Grouped(g.score) +
            "</td><td class=\"n\">" + Grouped(g.standing.score) + "</td></tr>\n";
  }
  // A gain over 7 nights needs the score from before them as well, hence 8 recorded nights, and 31
  // for 30.
  if (gained.empty())
    html += std::string("<tr><td colspan=\"5\">Not yet: the history needs ") + (week ? "8" : "31") +
            " recorded nights for this list.</td></tr>\n";
  return html + "</tbody>\n</table>\n</div>\n</main>\n" + PageFooter(options);
}

// Ends inside the open table body, ready for the strings of WorldPageRow; WorldPageTail must
// follow even if there are no rows. The row function and the colspan of 6 in the tail have to
// match the six columns headed here.
std::string WorldPageHead(const std::string& night, const PageOptions& options) {
  return PageHead(options, "", night) + covered(ShownNight(), options) +
         "</header>\n<main>\n<div class=\"wide\">\n<table id=\"players\">\n<thead><tr><th class=\"n\">Rank</th>"
         "<th class=\"opt\">Date Played</th><th>Player Name</th><th class=\"opt\">Game I.P.</th>"
         "<th class=\"n opt\">Cash</th><th class=\"n\">Score</th></tr></thead>\n<tbody>\n";
}

std::string WorldPageRow(int64_t rank, const EntityRecord& r) {
  return "<tr><td class=\"n\">" + std::to_string(rank) + "</td>" + htmlCell(r.DatePlayed, "opt") + htmlCell(r.Name) +
         htmlCell(r.GameIp, "opt") + numberCell(Get(r.Cash), "n opt") + numberCell(Get(r.Score)) + "</tr>\n";
}

// The rows are already written by now, so the caller has to say whether there were none.
std::string WorldPageTail(bool noPlayers, const KindTotals& totals, const PageOptions& options) {
  return std::string(noPlayers ? "<tr><td colspan=\"6\">No players yet.</td></tr>\n" : "") +
         "</tbody>\n</table>\n</div>\n" + pageTotals(totals) + "</main>\n" + PageFooter(options);
}

// The extern declaration in the header gives this const array external linkage, so other sources
// can use it. Order matters: the light and narrow-screen blocks come last to override equally
// specific rules above them. Below 40em the cells marked opt go, below 24em the score line too.
// The sr class clips its text to one pixel and does not use display:none, which would hide it from
// screen readers as well.
const char PageStyle[] =
    ":root{color-scheme:dark light}\n"
    "body{background:#000;color:#ccc;font-family:monospace;margin:1em auto;max-width:60em;padding:0 1em}\n"
    "h1{color:#5ff}h2{color:#ff5}h3{color:#fff;font-size:1em}table{border-collapse:collapse}"
    "th{color:#fff;text-align:left}th.n{text-align:right}\n"
    "th,td{padding:0.1em 0.6em;white-space:nowrap}td.n{text-align:right}#players tbody "
    "tr:nth-child(odd){background:#112}\n"
    "a{color:#8cf}.wide{overflow-x:auto}pre{color:#fff;white-space:pre-wrap}.night,.made{color:#fff}\n"
    "#kinds{width:100%}td.chart{width:60%}.bar{background:#5a5;min-width:1px}\n"
    ".up{color:#5f5}.down{color:#f77}.new{color:#ff5}svg{vertical-align:middle}\n"
    ".sr{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}\n"
    ".cards{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:0.5em}.cards li{border:1px solid #555;"
    "padding:0.4em 0.6em}.figure{color:#fff;font-weight:bold}\n"
    ".movers,.trends{display:flex;flex-wrap:wrap;gap:0 2em}.group ol,.group ul,.group p{padding-left:1.5em;margin:0}"
    ".trends figure{margin:0 0 1em;display:grid;grid-template-columns:auto minmax(0,300px);column-gap:0.3em}"
    ".trends figcaption{grid-column:1/-1}"
    ".scale{display:flex;flex-direction:column;justify-content:space-between;text-align:right;margin:0}"
    ".trends svg{display:block;width:100%;height:auto;border-left:1px solid #555;border-bottom:1px solid #555}"
    ".axis{grid-column:2;display:flex;justify-content:space-between;margin:0}.scale,.axis{font-size:0.85em}\n"
    "svg.shared{display:none}#shared-scale:checked ~ .wide svg.own{display:none}"
    "#shared-scale:checked ~ .wide svg.shared{display:inline}.ends{font-size:0.85em}\n"
    "footer{margin-top:2em;border-top:1px solid #555}\n"
    "@media (prefers-color-scheme: light){body{background:#fff;color:#222}h1{color:#067}h2{color:#740}"
    "th,pre,.night,.made,h3,.figure{color:#000}#players tbody tr:nth-child(odd){background:#eef}.bar{background:#3a3}"
    "a{color:#05a}.up{color:#070}.down{color:#b00}.new{color:#750}.cards li{border-color:#999}}\n"
    "@media (max-width: 40em){body{font-size:0.85em;padding:0 0.3em}th,td{padding:0.1em 0.3em}.opt{display:none}"
    "header,td{overflow-wrap:anywhere}td{white-space:normal}td.n,td.move,td.trend{white-space:nowrap;"
    "overflow-wrap:normal}.ends{display:block;white-space:normal}}\n"
    "@media (max-width: 24em){.trend{display:none}}\n";
