/*
 * Gathers a player's nights one by one into a running story and writes the player's HTML page from
 * it. AddPlayerNight must be given the nights oldest first: it takes the first one it sees as the
 * start, the last as the latest, and opens a new month whenever the month changes. PlayerPage then
 * only reads the story, drawing and listing the recent nights one by one and the whole history as
 * months, folded into years by spansShown. The page file's name is made and recognised from the
 * same two constants.
 */
#include "companion/page/player_page.h"

#include <algorithm>
#include <climits>

#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/page/night_series.h"
#include "companion/page/ranking.h"

namespace {

// Arrays, not pointers: IsPlayerPageName takes their lengths with sizeof, less one for the closing
// zero.
const char Prefix[] = "player-";
const char Suffix[] = ".html";

}  // namespace

std::string PlayerPageName(int64_t record) { return Prefix + std::to_string(record) + Suffix; }

bool IsPlayerPageName(const std::string& name) {
  const size_t prefix = sizeof Prefix - 1, suffix = sizeof Suffix - 1;
  // The length must exceed both ends together, so at least one character lies between them:
  // player-.html is refused here, and the read of name[prefix] at the end always has a digit to
  // look at.
  if (name.size() <= prefix + suffix || name.compare(0, prefix, Prefix) != 0 ||
      name.compare(name.size() - suffix, suffix, Suffix) != 0)
    return false;
  for (size_t i = prefix; i < name.size() - suffix; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  // A leading zero is refused, as std::to_string writes none: player-7.html passes, player-07.html
  // does not.
  return name[prefix] != '0';
}

void AddPlayerNight(PlayerStory& story, const std::string& night, int64_t rank, int64_t score) {
  // The best score is dated by the first night it stood.
  if (story.nights == 0 || score > story.bestScore) {
    story.bestScore = score;
    story.bestNight = night;
  }
  story.bestRank = story.nights == 0 ? rank : std::min(story.bestRank, rank);
  // Counted only after the tests above, which take a count of 0 to mean that this is the first
  // night.
  if (story.nights++ == 0) story.first = night;
  story.recent.push_back({night, rank, score});
  // Nights dropped here live on only in the month sums and the bests.
  if (story.recent.size() > RecentNights) story.recent.erase(story.recent.begin());
  const std::string month = night.substr(0, 7);
  // Only the last month is compared, so a night out of order would open a second span for its
  // month. A new span starts with 0 nights and this night's own figures, which lets the lines
  // below treat a month's first night like the others.
  if (story.months.empty() || story.months.back().span != month) story.months.push_back({month, 0, score, score, rank});
  PlayerSpan& sum = story.months.back();
  ++sum.nights;
  sum.bestScore = std::max(sum.bestScore, score);
  sum.lastScore = score;
  sum.bestRank = std::min(sum.bestRank, rank);
}

namespace {

// The spans a page lists, the latest first: the last ShownMonths months
// (and the rest of the oldest one's year), the years before them, the last
// ShownYears of those, and one of all the rest, so that a page stays the
// same size however old the history.
std::vector<PlayerSpan> spansShown(const std::vector<PlayerSpan>& months) {
  std::vector<PlayerSpan> spans;
  size_t years = 0;
  // Walks from the latest month back, `seen` counting the months passed.
  for (size_t i = months.size(), seen = 0; i-- > 0; ++seen) {
    const PlayerSpan& month = months[i];
    // Months alone to the start of the year of the last one so shown, so
    // that each year summed is a whole one.
    const bool sameYear =
        !spans.empty() && spans.back().span.size() == 7 && spans.back().span.compare(0, 4, month.span, 0, 4) == 0;
    // If the allowance runs out at 2031-05, then 2031-04 to 2031-01 are still listed singly, and
    // 2030-12 is the first to go into a year. ShownMonths must be at least 1, because the code
    // below reads spans.back().
    if (seen < ShownMonths || sameYear) {
      spans.push_back(month);
      continue;
    }
    const std::string year = month.span.substr(0, 4);
    // A new span opens when the year changes, until the one with the empty name is reached: that
    // one takes every older month, whatever its year.
    if (spans.back().span != year && !spans.back().span.empty()) {
      spans.push_back({years++ < ShownYears ? year : "", 0, month.bestScore, month.lastScore, month.bestRank});
    }
    // An earlier month into the span of the months after it.
    PlayerSpan& sum = spans.back();
    // The last score is left alone: going backwards, the month that opened the span is its latest
    // and already holds it.
    sum.nights += month.nights;
    sum.bestScore = std::max(sum.bestScore, month.bestScore);
    sum.bestRank = std::min(sum.bestRank, month.bestRank);
  }
  return spans;
}

std::string numberCell(const std::string& text) { return "<td class=\"n\">" + text + "</td>"; }

}  // namespace

std::string PlayerPage(const PlayerStory& story, const ShownNight& shown, const PageOptions& options) {
  const std::string name = HtmlEscaped(Cp437ToUtf8(story.standing.name.empty() ? "(no name)" : story.standing.name));
  std::string html = PageHead(options, name, shown.night) + "</header>\n<main>\n";
  // Past this point front() and back() of the recent nights are read freely, so an empty list must
  // end here.
  if (story.nights == 0 || story.recent.empty())
    return html + "<p>No night recorded.</p>\n</main>\n" + PageFooter(options);
  const std::vector<PlayerNightShown>& recent = story.recent;
  const size_t n = recent.size();
  html += "<ul class=\"cards\">" + std::string("<li><span class=\"figure\">") + std::to_string(recent.back().rank) +
          "</span> rank tonight</li><li><span class=\"figure\">" + Grouped(recent.back().score) +
          "</span> score tonight</li><li><span class=\"figure\">" + Grouped(story.bestScore) +
          "</span> best score, on " + story.bestNight + "</li><li><span class=\"figure\">" +
          std::to_string(story.bestRank) + "</span> best rank</li><li><span class=\"figure\">" +
          std::to_string(story.nights) + "</span> " + (story.nights == 1 ? "night" : "nights") + " played, " +
          story.first + " to " + recent.back().night + "</li></ul>\n";
  // The recent nights drawn, rank with the best at the top: its values turned over.
  std::vector<int64_t> scores, turned;
  int64_t low = INT64_MAX, high = INT64_MIN, worst = 0, bestRank = INT64_MAX;
  for (const PlayerNightShown& night : recent) {
    worst = std::max(worst, night.rank);
    bestRank = std::min(bestRank, night.rank);
    low = std::min(low, night.score);
    high = std::max(high, night.score);
    scores.push_back(night.score);
  }
  // A second pass, since the worst rank has to be known first. Ranks 2, 5 and 3 become 4, 1 and 3,
  // and rank 1 would become 5, so the values fit the chart's range of 1 to worst.
  for (const PlayerNightShown& night : recent) turned.push_back(worst + 1 - night.rank);
  const std::string& first = recent.front().night;
  const std::string& last = recent.back().night;
  html +=
      "<div class=\"trends\">" +
      ChartFigure("score-over-time", "Score (" + Grouped(low) + " to " + Grouped(high) + ")",
                  ValuesSvg(scores, low, high, 300, 80, "chart",
                            "score on " + std::to_string(n) + " nights, first " + Grouped(recent.front().score) +
                                ", last " + Grouped(recent.back().score)),
                  Grouped(high), Grouped(low), first, last, "") +
      ChartFigure("rank-over-time",
                  "Rank (" + std::to_string(bestRank) + " to " + std::to_string(worst) + ", the best at the top)",
                  ValuesSvg(turned, 1, worst, 300, 80, "chart",
                            "rank on " + std::to_string(n) + " nights, first " + std::to_string(recent.front().rank) +
                                ", last " + std::to_string(recent.back().rank)),
                  "1", std::to_string(worst), first, last, "") +
      "</div>\n";
  // True only while no night has been dropped from the recent ones, which decides the caption.
  const bool every = static_cast<int64_t>(n) == story.nights;
  html += "<p><a href=\"" + std::string(PageFileName) + "#p" + std::to_string(story.standing.record) +
          "\">Back to the standings</a></p>\n<div class=\"wide\">\n<table id=\"nights\">\n<caption>" +
          (every ? std::string("Every recorded night") : "The last " + std::to_string(n) + " nights") +
          "</caption>\n<thead><tr><th>Night</th><th class=\"n\">Rank</th><th class=\"n\">Score</th></tr>"
          "</thead>\n<tbody>\n";
  for (size_t i = n; i-- > 0;)
    html += "<tr><td>" + recent[i].night + "</td>" + numberCell(std::to_string(recent[i].rank)) +
            numberCell(Grouped(recent[i].score)) + "</tr>\n";
  html += "</tbody>\n</table>\n</div>\n";
  // Every night summed, the latest months one by one.
  const std::vector<PlayerSpan> spans = spansShown(story.months);
  // A month's name has seven characters, a year's four and the rest's none, so another length
  // means that months were summed.
  const bool byYear = std::any_of(spans.begin(), spans.end(), [](const PlayerSpan& s) { return s.span.size() != 7; });
  html += "<div class=\"wide\">\n<table id=\"months\">\n<caption>Every night by month" +
          std::string(byYear ? ", earlier by year" : "") +
          "</caption>\n<thead><tr><th>When</th><th class=\"n\">Nights</th><th class=\"n\">Best score</th>"
          "<th class=\"n\">Last score</th><th class=\"n\">Best rank</th></tr></thead>\n<tbody>\n";
  // The span with the empty name can only be the last, and is named after the one above it:
  // following 2021, it reads "before 2021".
  for (const PlayerSpan& span : spans)
    html += "<tr><td>" + (span.span.empty() ? "before " + spans[spans.size() - 2].span : span.span) + "</td>" +
            numberCell(std::to_string(span.nights)) + numberCell(Grouped(span.bestScore)) +
            numberCell(Grouped(span.lastScore)) + numberCell(std::to_string(span.bestRank)) + "</tr>\n";
  return html + "</tbody>\n</table>\n</div>\n</main>\n" + PageFooter(options);
}
