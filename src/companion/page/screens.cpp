/*
 * Builds the standings, a night's news, the top gainers and the league table as lists of
 * ScreenLine, and turns such a list into text for one format. Each builder starts with screenHead,
 * adds its own rows and closes with screenTail, so the screens share one frame. A line's text is
 * held as code page 437 bytes, one to a character and at most 79, which is why columns and
 * coloured spans are counted in bytes. Colour is kept beside the text as a span and a mood. Only
 * ansiLine turns it into escape sequences, so the same lines serve Text, Utf8 and Ansi.
 */
#include "companion/page/screens.h"

#include <algorithm>

#include "bulletins/number_format.h"
#include "companion/cli/columns.h"
#include "companion/cli/cp437.h"
#include "companion/cli/options.h"

namespace {

constexpr size_t ScreenWidth = 79;  // the 80th column would wrap on some terminals
// ESC[2J clears the screen and ESC[H puts the cursor at its top left; both are needed, as clearing
// alone need not move the cursor.
const char ClearAndHome[] = "\x1b[2J\x1b[H";

// Cuts by bytes, so UTF-8 text must go through Utf8ToCp437 first or a character could be split at
// the edge.
ListLine lineOf(LineRole role, const std::string& text) {
  ListLine line{role, {}};
  StoreText(line.text, text.data(), static_cast<int>(std::min<size_t>(text.size(), ScreenWidth)));
  return line;
}

// A mood given here colours the whole line, from byte 0. The size is that of the uncut text: for
// 90 bytes it says 90 though 79 are stored, and ansiLine trims it to what is there.
ScreenLine screenLine(LineRole role, const std::string& text, MoveMood mood = MoodNone) {
  ScreenLine line;
  line.line = lineOf(role, text);
  if (mood != MoodNone) {
    line.mood = mood;
    line.markSize = text.size();
  }
  return line;
}

std::string textOf(const ListLine& line) { return TextOf(line.text); }

// Indexed by LineRole, so the entries must keep the order of that enum, and a new role needs an
// entry here.
const char* const RoleColours[] = {"\x1b[0;36m", "\x1b[1;33m", "\x1b[1;37m", "\x1b[0;32m", "\x1b[1;37m", "\x1b[0;37m"};
// Indexed by MoveMood: green for up, red for down, yellow for new. The empty first entry only
// holds the place of MoodNone, for which ansiLine returns before looking here.
const char* const MoodColours[] = {"", "\x1b[1;32m", "\x1b[1;31m", "\x1b[1;33m"};

// Control bytes are replaced one for one, before the escape sequences are added, so the mark's
// offsets still fit and our own sequences survive. After the marked span the role's colour is set
// again, and the reset at the end keeps it from running into the next line.
std::string ansiLine(const ListLine& line, size_t markAt = 0, size_t markSize = 0, MoveMood mood = MoodNone) {
  std::string text = textOf(line);
  // A player's name must not drive the caller's terminal.
  for (char& c : text)
    if (IsControlByte(static_cast<uint8_t>(c))) c = '?';
  const std::string colour = RoleColours[line.role];
  // A mark that starts beyond the text would make substr throw, so such a line is written in its
  // role's colour alone.
  if (mood == MoodNone || markAt >= text.size()) return colour + text + "\x1b[0m\r\n";
  const size_t size = std::min(markSize, text.size() - markAt);
  return colour + text.substr(0, markAt) + MoodColours[mood] + text.substr(markAt, size) + colour +
         text.substr(markAt + size) + "\x1b[0m\r\n";
}

// The title as the sysop gave it, for the utf8 form: only control
// characters, which would drive the terminal, become "?"; at most as many
// characters as the line holds.
std::string givenLine(const std::string& utf8) {
  std::string out;
  size_t characters = 0;
  for (const char c : utf8) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The loop stops at
    // the first byte of the 80th character, so the cut never falls inside one.
    if ((byte & 0xC0) != 0x80 && ++characters > ScreenWidth) break;
    out += IsControlByte(byte) ? '?' : c;
  }
  return out;
}

// The default title gets no asGiven and takes the usual way through code page 437. For a given one
// the two leading spaces count towards the 79 characters, which leaves 77 for the title.
ScreenLine titleLine(const std::string& title) {
  const std::string shown = title.empty() ? "Cinderlattice BBS Door Game Version 1.0" : title;
  ScreenLine line = screenLine(RoleHeading, "  " + Utf8ToCp437(shown));
  if (!title.empty()) line.asGiven = givenLine("  " + shown);
  return line;
}

// The frame's top, the title and the night: the head of every screen. The
// frame names the score list's, or `frame` as wide.
std::vector<ScreenLine> screenHead(const std::string& title, const std::string& what, const char* frame = nullptr) {
  const ListBlock head = ScoreHead();
  std::vector<ScreenLine> lines;
  ScreenLine top;
  top.line = head.lines[0];
  if (frame) {
    std::string named = std::string("-=\xF0[ ") + frame + " ]\xF0=";
    // Dashes fill the named frame up to the width of the score list's; the max keeps resize from
    // cutting a longer name. "Cinderlattice News" makes 5 + 18 + 4 = 27 bytes before the dashes.
    named.resize(std::max(named.size(), textOf(top.line).size()), '-');
    top.line = lineOf(RoleFrame, named);
  }
  lines.push_back(top);
  lines.push_back(titleLine(title));
  lines.push_back(screenLine(RoleHeading, "  " + what));
  return lines;
}

// The frame's bottom, the same whatever the counts above it.
ScreenLine screenTail() {
  const ListBlock tail = ScoreTail(KindTotals{});
  ScreenLine line;
  line.line = tail.lines[tail.count - 1];
  return line;
}

std::string shownName(const Standing& s) { return s.name.empty() ? "(no name)" : s.name; }

// Items after a label, as many lines as they take at the screen's width.
void addWrapped(std::vector<ScreenLine>& lines, const std::string& label, const std::vector<std::string>& items,
                MoveMood mood, size_t more) {
  if (items.empty()) return;
  std::string line = label;
  const std::string indent(label.size(), ' ');
  for (size_t i = 0; i < items.size(); ++i) {
    // The comma is part of the item, so it counts in the width and never starts a line. The last
    // item gets one only when "and n more" follows.
    const std::string item = items[i] + (i + 1 < items.size() || more ? "," : "");
    // The indent is as long as the label, so a longer line already holds an item. Without that
    // test an item too wide for any line would first push out a bare label or indent.
    if (line.size() > indent.size() && line.size() + 1 + item.size() > ScreenWidth) {
      lines.push_back(screenLine(RoleTotal, line, mood));
      line = indent;
    }
    line += (line.size() > indent.size() || line == label ? " " : "") + item;
  }
  if (more) line += " and " + std::to_string(more) + " more";
  lines.push_back(screenLine(RoleTotal, line, mood));
}

std::string nightsText(int64_t n) { return std::to_string(n) + (n == 1 ? " night" : " nights"); }

}  // namespace

bool ParseFormat(const std::string& word, Format& format) {
  static const std::pair<const char*, Format> names[] = {
      {"text", Format::Text}, {"utf8", Format::Utf8}, {"ansi", Format::Ansi}, {"html", Format::Html}};
  return ChosenWord(word, names, format);
}

// There is no branch for Html, which would come out as the Text form. Ansi here shows the role's
// colour only, since a ListLine carries no mark.
std::string FormattedLine(Format format, const ListLine& line) {
  if (format == Format::Utf8) return Cp437ToUtf8Pictures(textOf(line)) + "\r\n";
  if (format == Format::Ansi) return ansiLine(line);
  return textOf(line) + "\r\n";
}

// Rank 1 is the best, so a smaller number is a climb: from 5 to 3 is MoodUp. The 0 of a player
// without a previous rank is tested first, or it would count as a fall.
MoveMood MoodOf(int64_t previousRank, int64_t rank) {
  return !previousRank ? MoodNew : previousRank > rank ? MoodUp : previousRank < rank ? MoodDown : MoodNone;
}

std::string FormattedScreen(Format format, const std::vector<ScreenLine>& lines) {
  std::string out = format == Format::Ansi ? ClearAndHome : "";
  for (const ScreenLine& l : lines) {
    if (format == Format::Ansi)
      out += ansiLine(l.line, l.markAt, l.markSize, l.mood);
    else if (format == Format::Utf8 && !l.asGiven.empty())
      out += l.asGiven + "\r\n";
    else
      out += FormattedLine(format, l.line);
  }
  return out;
}

std::vector<ScreenLine> RankedLines(const ShownNight& shown, const std::string& title, size_t most) {
  std::vector<ScreenLine> lines = screenHead(title, "Standings of " + shown.night);
  lines.push_back(screenLine(RoleColumns, " Rank Move Player Name     Game I.P.               Cash        Score"));
  lines.push_back(screenLine(RoleColumns, " ---- ---- --------------- --------------- ------------ ------------"));
  for (size_t i = 0; i < shown.listed.size() && i < most; ++i) {
    const ShownPlayer& player = shown.listed[i];
    const Standing& p = player.standing;
    // Without a history there are no previous ranks, and MoveText would call every player "new";
    // the column stays blank instead.
    const std::string move = shown.fromHistory ? MoveText(player.previousRank, player.rank) : "";
    ScreenLine line =
        screenLine(RolePlayer, " " + RightAligned(std::to_string(player.rank), 4) + " " + RightAligned(move, 4) + " " +
                                   LeftAligned(p.name, 15) + " " + LeftAligned(p.gameIp, 15) + " " +
                                   TextOf(GroupThousands(p.cash, 12)) + " " + TextOf(GroupThousands(p.score, 12)));
    if (shown.fromHistory) {
      // The move starts at byte 6, after a space, the rank's 4 and a space. These numbers must
      // follow any change of the widths above.
      line.markAt = 6;
      line.markSize = 4;
      line.mood = MoodOf(player.previousRank, player.rank);
    }
    lines.push_back(line);
  }
  lines.push_back(screenTail());
  return lines;
}

std::vector<ScreenLine> NewsLines(const ShownNight& shown, const std::string& title) {
  std::vector<ScreenLine> lines = screenHead(title, "News of " + shown.night, "Cinderlattice News");
  lines.push_back(screenLine(RoleFrame, ""));
  const NightStory& story = shown.story;
  // Must come before the call of back() below, which is undefined on an empty vector.
  if (story.nights.empty()) {
    lines.push_back(screenLine(RoleTotal, "  No night has been recorded."));
    lines.push_back(screenTail());
    return lines;
  }
  const NightNews& news = story.nights.back();
  if (!news.hasLeader)
    lines.push_back(screenLine(RoleTotal, "  Nobody plays yet."));
  else if (news.leaderNights == 1)
    lines.push_back(screenLine(RoleTotal, "  " + shownName(news.leader) + " leads, a first night at the top."));
  else
    lines.push_back(screenLine(
        RoleTotal, "  " + shownName(news.leader) + " leads, for " + nightsText(news.leaderNights) + " in a row."));
  // A climb from rank 5 to rank 3 reads "+2 to 3" after the name.
  const auto moved = [](const std::vector<Mover>& movers) {
    std::vector<std::string> items;
    for (const Mover& m : movers)
      items.push_back(shownName(m.standing) + " " + MoveText(m.fromRank, m.rank) + " to " + std::to_string(m.rank));
    return items;
  };
  const auto named = [](const auto& players) {
    std::vector<std::string> items;
    for (const auto& p : players) items.push_back(shownName(p));
    return items;
  };
  std::vector<Standing> left;
  for (const Leaver& l : news.left) left.push_back(l.standing);
  addWrapped(lines, "  Climbed:", moved(news.climbers), MoodUp, 0);
  addWrapped(lines, "  Fell:   ", moved(news.fallers), MoodDown, 0);
  // The lists name some of the players and the counts cover them all: with 12 joined and 5 named
  // the line ends in "and 7 more". A count below its list's size would wrap round to a huge
  // number, as the sum is unsigned.
  addWrapped(lines, "  Joined: ", named(news.joined), MoodNew, news.joinedCount - news.joined.size());
  addWrapped(lines, "  Left:   ", named(left), MoodNone, news.leftCount - news.left.size());
  if (news.climbers.empty() && news.fallers.empty() && !news.joinedCount && !news.leftCount)
    lines.push_back(screenLine(RoleTotal, story.nights.size() == 1 && news.joinedCount == 0 ? "  Nothing else moved."
                                                                                            : "  Nobody else moved."));
  lines.push_back(screenLine(RoleFrame, ""));
  lines.push_back(screenLine(RoleTotal, "  Players tonight: " + TextOf(GroupThousands(news.players, 0))));
  lines.push_back(screenTail());
  return lines;
}

std::vector<ScreenLine> GainedLines(const ShownNight& shown, const std::string& title, bool week, int64_t top) {
  const std::vector<Gainer>& gained = week ? shown.story.gained7 : shown.story.gained30;
  std::vector<ScreenLine> lines =
      screenHead(title, std::string(week ? "Top of the week" : "Top of the month") + " to " + shown.night +
                            (week ? ", score gained over 7 nights" : ", score gained over 30 nights"));
  lines.push_back(screenLine(RoleColumns, " Rank Player Name     Game I.P.              Gained        Score"));
  lines.push_back(screenLine(RoleColumns, " ---- --------------- --------------- ------------ ------------"));
  // A `top` of 0 or less means the full 17, and 40 is cut to 17. The sign is tested before the
  // cast, which would make a negative number huge.
  const size_t most = static_cast<size_t>(top > 0 ? std::min(top, MostScreenPlayers) : MostScreenPlayers);
  for (size_t i = 0; i < gained.size() && i < most; ++i) {
    const Gainer& g = gained[i];
    // The gain starts at byte 38 (1 + 4 + 1 + 15 + 1 + 15 + 1) and is 12 wide; the mark below
    // relies on these widths.
    ScreenLine line = screenLine(
        RolePlayer, " " + RightAligned(std::to_string(g.rank), 4) + " " + LeftAligned(g.standing.name, 15) + " " +
                        LeftAligned(g.standing.gameIp, 15) + " " + TextOf(GroupThousands(g.score, 12)) + " " +
                        TextOf(GroupThousands(g.standing.score, 12)));
    // The gain in the colour of its sign.
    line.markAt = 38;
    line.markSize = 12;
    line.mood = g.score > 0 ? MoodUp : g.score < 0 ? MoodDown : MoodNone;
    lines.push_back(line);
  }
  // A gain over 7 nights lies between two scores 7 nights apart, so it takes 8 nights; over 30 it
  // takes 31.
  if (gained.empty())
    lines.push_back(screenLine(RoleTotal, std::string("  Not yet: the history needs ") + (week ? "8" : "31") +
                                              " recorded nights for this list."));
  lines.push_back(screenTail());
  return lines;
}

std::vector<ScreenLine> LeagueLines(const LeagueTable& table, const std::string& title, int64_t top) {
  // The night first: a long league name is cut at the line's end, never the night.
  std::vector<ScreenLine> lines =
      screenHead(title, "Standings of " + table.newest + " in " + Utf8ToCp437(table.league));
  // The other columns and the spaces between take 1 + 4 + 1 + 4 + 1 + 15 + 1 before the board and
  // 1 + 12 + 1 + 12 after it, 53 in all, and 79 - 53 = 26.
  constexpr size_t BoardWidth = 26;  // what the line leaves of 79 columns
  lines.push_back(screenLine(
      RoleColumns, " Rank Move Player Name     " + LeftAligned("Board", BoardWidth) + "         Cash        Score"));
  lines.push_back(screenLine(
      RoleColumns, " ---- ---- --------------- " + std::string(BoardWidth, '-') + " ------------ ------------"));
  // Three lines of head, two of column names, 17 players and the tail make 23, so the line end
  // after the last leaves the cursor on row 24 without scrolling.
  const size_t most = static_cast<size_t>(top > 0 ? std::min(top, MostScreenPlayers) : MostScreenPlayers);
  for (size_t i = 0; i < table.rows.size() && i < most; ++i) {
    const LeagueRow& row = table.rows[i];
    // One byte a character in code page 437: a column is cut by bytes.
    const std::string name = row.player.name.empty() ? "(no name)" : Utf8ToCp437(row.player.name);
    // `row.board` is used as an index into `table.boards` unchecked, so the table must keep the
    // two in step.
    const std::string board = Utf8ToCp437(table.boards[row.board].board).substr(0, BoardWidth);
    ScreenLine line = screenLine(RolePlayer, " " + RightAligned(std::to_string(row.rank), 4) + " " +
                                                 RightAligned(MoveText(row.previousRank, row.rank), 4) + " " +
                                                 LeftAligned(name, 15) + " " + LeftAligned(board, BoardWidth) + " " +
                                                 TextOf(GroupThousands(row.player.cash, 12)) + " " +
                                                 TextOf(GroupThousands(row.player.score, 12)));
    // The same place as in RankedLines, as the rank and move columns match. The mark is set on
    // each row here, since a row without a previous rank reads "new" and has a colour too.
    line.markAt = 6;
    line.markSize = 4;
    line.mood = MoodOf(row.previousRank, row.rank);
    lines.push_back(line);
  }
  if (table.rows.empty()) lines.push_back(screenLine(RoleTotal, "  No players yet."));
  lines.push_back(screenTail());
  return lines;
}
