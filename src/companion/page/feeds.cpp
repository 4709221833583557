/*
 * Writes a shown night as a JSON document of its listed players and the recent nights' news as an
 * Atom feed. Names are converted from CP437 to UTF-8 first and escaped last, by the JSON quoting
 * or by the XML escaping, so the sentences between are built as plain text. The feed walks the
 * story's nights backwards, from the latest, and takes as many as FeedNights lists, so the two
 * agree on which nights are linked. Identifiers in the feed are made from the base URL's host and
 * the nights' dates, not from the time the feed was made.
 */
#include "companion/page/feeds.h"

#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/cli/made_at.h"

namespace {

std::string utf8Name(const Standing& s) { return Cp437ToUtf8(s.name.empty() ? "(no name)" : s.name); }

// Places gained since the rank `from`: 5 to 2 gives 3, and 2 to 5 gives -3. A `from` of 0 means
// there was no earlier rank, which JSON shows as null, not as a change of 0.
std::string change(int64_t from, int64_t rank) { return from ? std::to_string(from - rank) : "null"; }

// XML text, UTF-8: escaped line by line as the page escapes, the lines
// kept, since a feed's text content keeps them.
std::string xml(const std::string& utf8) {
  std::string out;
  // `at` may equal the size, so empty text and the empty piece after a final newline each get a
  // turn. With "a\nb" the pieces start at 0 and 2, and the next start, 4, is past the size of 3
  // and ends the loop.
  for (size_t at = 0; at <= utf8.size();) {
    size_t end = utf8.find('\n', at);
    if (end == std::string::npos) end = utf8.size();
    out += HtmlEscaped(utf8.substr(at, end - at)) + (end < utf8.size() ? "\n" : "");
    at = end + 1;
  }
  return out;
}

// The host of the base URL, the authority that names the entries; a board
// with none given is named by localhost.
std::string authorityOf(const std::string& base) {
  const size_t scheme = base.find("://");
  if (scheme == std::string::npos) return "localhost";
  const size_t start = scheme + 3;
  // The host ends at a port, path, query or fragment, so none of these gets into the identifiers.
  size_t end = base.find_first_of("/:?#", start);
  if (end == std::string::npos) end = base.size();
  std::string host = base.substr(start, end - start);
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Lower case is made first, so this test needs no capitals. An empty host, or one with any other
  // character, falls back to localhost, and what is returned can go into the XML unescaped.
  const bool plain =
      !host.empty() && host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos;
  return plain ? host : "localhost";
}

// An empty base leaves the bare file name, a relative link; otherwise exactly one slash is added
// if the base does not end in one.
std::string withBase(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  return base + (base.back() == '/' ? "" : "/") + name;
}

// Movers joined by commas, each as the name, the move and the rank reached.
std::string moved(const std::vector<Mover>& movers) {
  std::string text;
  for (const Mover& m : movers)
    text += (text.empty() ? "" : ", ") + utf8Name(m.standing) + " " + MoveText(m.fromRank, m.rank) + " to " +
            std::to_string(m.rank);
  return text;
}

// One sentence to a line, parted by newlines that xml() keeps. The text is not escaped here; that
// is left to the caller.
std::string newsText(const NightNews& n) {
  std::string text = LeaderSentence(n);
  if (!n.climbers.empty()) text += "\nClimbed: " + moved(n.climbers) + ".";
  if (!n.fallers.empty()) text += "\nFell: " + moved(n.fallers) + ".";
  // The list may hold fewer players than `count`: 5 names of 12 end in "and 7 more".
  const auto names = [](const auto& list, size_t count, const auto& nameOf) {
    std::string t;
    for (const auto& p : list) t += (t.empty() ? "" : ", ") + nameOf(p);
    if (count > list.size()) t += " and " + std::to_string(count - list.size()) + " more";
    return t;
  };
  if (n.joinedCount) text += "\nJoined: " + names(n.joined, n.joinedCount, utf8Name) + ".";
  if (n.leftCount)
    text += "\nLeft: " + names(n.left, n.leftCount, [](const Leaver& l) { return utf8Name(l.standing); }) + ".";
  return text + "\nPlayers: " + Grouped(n.players) + ".";
}

}  // namespace

// A run of one night has its own wording, which also avoids "1 nights".
std::string LeaderSentence(const NightNews& news) {
  if (!news.hasLeader) return "Nobody plays yet.";
  const std::string name = utf8Name(news.leader);
  if (news.leaderNights == 1) return name + " leads, a first night at the top.";
  return name + " leads, for " + std::to_string(news.leaderNights) + " nights in a row.";
}

std::string StandingsJson(const ShownNight& shown, const PageOptions& options) {
  std::string json = "{\"format\":" + std::to_string(StandingsFormat) + ",\"made\":\"" + Rfc3339Utc(options.madeAt) +
                     "\",\"night\":\"" + shown.night +
                     "\",\"firstNight\":" + (shown.nights.empty() ? "null" : "\"" + shown.nights.front().night + "\"") +
                     ",\"nights\":" + std::to_string(shown.nights.size()) + ",\"players\":[";
  for (size_t i = 0; i < shown.listed.size(); ++i) {
    const ShownPlayer& p = shown.listed[i];
    // The comma goes before each player but the first, so the array has no trailing comma, which
    // JSON forbids.
    json += std::string(i ? "," : "") + "\n{\"rank\":" + std::to_string(p.rank) +
            ",\"record\":" + std::to_string(p.standing.record) +
            ",\"name\":" + QuotedText(Cp437ToUtf8(p.standing.name), true) + ",\"move\":" +
            // Without a history there are no moves, rather than all new.
            (shown.fromHistory ? "\"" + MoveText(p.previousRank, p.rank) + "\"" : std::string("null")) +
            ",\"change\":" + change(p.previousRank, p.rank) + ",\"change7\":" + change(p.rankBack7, p.rank) +
            ",\"change30\":" + change(p.rankBack30, p.rank) + ",\"score\":" + std::to_string(p.standing.score) +
            ",\"cash\":" + std::to_string(p.standing.cash) + "}";
  }
  return json + "\n]}\n";
}

std::string NewsFeed(const ShownNight& shown, const PageOptions& options) {
  const std::string board = options.title.empty() ? "Cinderlattice Scores" : options.title;
  const std::string authority = authorityOf(options.baseUrl);
  // The first recorded night stays the same as later nights are added, so the feed keeps its
  // identifier from one writing to the next. Without recorded nights the shown night stands in.
  const std::string first = shown.nights.empty() ? shown.night : shown.nights.front().night;
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<id>tag:" + authority +
      "," + first + ":cinderlattice</id>\n<title>" + xml(board) + " news</title>\n<updated>" +
      Rfc3339Utc(options.madeAt) + "</updated>\n<author><name>" + xml(board) +
      "</name></author>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
      xml(withBase(options.baseUrl, PageFileName)) + "\"/>\n";
  // A feed's link to itself is given only when a base URL can make it a full address.
  if (!options.baseUrl.empty())
    feed += "<link rel=\"self\" href=\"" + xml(withBase(options.baseUrl, FeedFileName)) + "\"/>\n";
  const std::vector<NightNews>& nights = shown.story.nights;
  // With 40 nights told and 30 listed, `from` is 10 and the loop runs from 39 down to 10. The test
  // comes before the decrement, so the unsigned index does not wrap when `from` is 0.
  const size_t from = nights.size() - FeedNights(shown).size();
  for (size_t i = nights.size(); i-- > from;) {
    const NightNews& n = nights[i];
    // The identifier and the updated time depend on the night and not on when the feed is made, so
    // a feed reader sees a night written again as the same entry.
    feed += "<entry>\n<id>tag:" + authority + "," + n.night + ":cinderlattice/news</id>\n<title>News of " + n.night +
            "</title>\n<updated>" + n.night +
            "T00:00:00Z</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
            xml(withBase(options.baseUrl, NightPageName(n.night))) + "\"/>\n<content type=\"text\">" +
            xml(newsText(n)) + "</content>\n</entry>\n";
  }
  return feed + "</feed>\n";
}

std::vector<std::string> FeedNights(const ShownNight& shown) {
  const std::vector<NightNews>& nights = shown.story.nights;
  // The comparison comes first because subtracting from a smaller unsigned size would wrap.
  const size_t from = nights.size() > MostFeedNights ? nights.size() - MostFeedNights : 0;
  std::vector<std::string> listed;
  for (size_t i = nights.size(); i-- > from;) listed.push_back(nights[i].night);
  return listed;
}
