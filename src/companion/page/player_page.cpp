#include "companion/page/player_page.h"

#include <map>

#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/page/night_series.h"
#include "companion/page/ranking.h"

namespace {

const char Prefix[] = "player-";
const char Suffix[] = ".html";

}  // namespace

std::string PlayerPageName(int64_t record) { return Prefix + std::to_string(record) + Suffix; }

bool IsPlayerPageName(const std::string& name) {
  const size_t prefix = sizeof Prefix - 1, suffix = sizeof Suffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, Prefix) != 0 ||
      name.compare(name.size() - suffix, suffix, Suffix) != 0)
    return false;
  for (size_t i = prefix; i < name.size() - suffix; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return name[prefix] != '0';
}

std::string PlayerPage(const PlayerStory& story, const ShownNight& shown, const PageOptions& options) {
  const std::string name = HtmlEscaped(Cp437ToUtf8(story.standing.name.empty() ? "(no name)" : story.standing.name));
  std::string html = PageHead(options, name, shown.night) + "</header>\n<main>\n";
  const size_t n = story.nights.size();
  if (n == 0) return html + "<p>No night recorded.</p>\n</main>\n" + PageFooter(options);
  size_t best = 0;
  int64_t bestRank = story.ranks[0];
  for (size_t i = 1; i < n; ++i) {
    if (story.scores[i] > story.scores[best]) best = i;
    bestRank = std::min(bestRank, story.ranks[i]);
  }
  html += "<ul class=\"cards\">" + std::string("<li><span class=\"figure\">") + std::to_string(story.ranks.back()) +
          "</span> rank tonight</li><li><span class=\"figure\">" + Grouped(story.scores.back()) +
          "</span> score tonight</li><li><span class=\"figure\">" + Grouped(story.scores[best]) +
          "</span> best score, on " + story.nights[best] + "</li><li><span class=\"figure\">" +
          std::to_string(bestRank) + "</span> best rank</li><li><span class=\"figure\">" + std::to_string(n) +
          "</span> " + (n == 1 ? "night" : "nights") + " played, " + story.nights.front() + " to " +
          story.nights.back() + "</li></ul>\n";
  // Rank drawn with the best at the top: its values turned over.
  std::vector<int64_t> turned;
  int64_t low = INT64_MAX, high = INT64_MIN, worst = 0;
  for (int64_t r : story.ranks) worst = std::max(worst, r);
  for (int64_t r : story.ranks) turned.push_back(worst + 1 - r);
  for (int64_t s : story.scores) {
    low = std::min(low, s);
    high = std::max(high, s);
  }
  html += "<div class=\"trends\"><figure id=\"score-over-time\"><figcaption>Score (" + Grouped(low) + " to " +
          Grouped(high) + ")</figcaption>" +
          ValuesSvg(story.scores, low, high, 300, 80, "chart",
                    "score on " + std::to_string(n) + " nights, first " + Grouped(story.scores.front()) + ", last " +
                        Grouped(story.scores.back())) +
          "</figure><figure id=\"rank-over-time\"><figcaption>Rank (" + std::to_string(bestRank) + " to " +
          std::to_string(worst) + ", the best at the top)</figcaption>" +
          ValuesSvg(turned, 1, worst, 300, 80, "chart",
                    "rank on " + std::to_string(n) + " nights, first " + std::to_string(story.ranks.front()) +
                        ", last " + std::to_string(story.ranks.back())) +
          "</figure></div>\n";
  html += "<p><a href=\"" + std::string(PageFileName) + "#p" + std::to_string(story.standing.record) +
          "\">Back to the standings</a></p>\n<div class=\"wide\">\n<table id=\"nights\">\n<caption>Every recorded "
          "night</caption>\n<thead><tr><th>Night</th><th class=\"n\">Rank</th><th class=\"n\">Score</th></tr>"
          "</thead>\n<tbody>\n";
  for (size_t i = n; i-- > 0;)
    html += "<tr><td>" + story.nights[i] + "</td><td class=\"n\">" + std::to_string(story.ranks[i]) +
            "</td><td class=\"n\">" + Grouped(story.scores[i]) + "</td></tr>\n";
  return html + "</tbody>\n</table>\n</div>\n</main>\n" + PageFooter(options);
}
