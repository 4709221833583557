// The callers' screens made from hand-made nights: every line's bytes in
// each form, the columns of the ranked list, the news in words, the top
// lists and the league's table, and what keeps a name from driving a
// terminal.
#include "companion/page/screens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "companion/cli/cp437.h"
#include "page_text.h"
#include "shown_values.h"

namespace {

ListLine Line(LineRole role, const std::string& text) {
  ListLine line{role, {}};
  // The bytes go in by pointer and length, just as written, so a test can put escapes, bells and
  // code page 437 bytes in a line.
  StoreText(line.text, text.data(), static_cast<int>(text.size()));
  return line;
}

// The texts of a screen's lines, code page 437.
std::vector<std::string> Texts(const std::vector<ScreenLine>& lines) {
  std::vector<std::string> texts;
  for (const ScreenLine& l : lines) texts.push_back(TextOf(l.line.text));
  return texts;
}

// The line that holds `part`, "" for none.
const ScreenLine* LineWith(const std::vector<ScreenLine>& lines, const std::string& part) {
  // The first match from the top wins, so a part that occurs in several lines finds the uppermost.
  // The pointer goes into the caller's vector: on a list made within the same statement it may be
  // tested for null but not kept.
  for (const ScreenLine& l : lines)
    if (TextOf(l.line.text).find(part) != std::string::npos) return &l;
  // Null, not an empty text, says that no line holds the part, so callers must test the result
  // before they read through it.
  return nullptr;
}

// ANSI text with its colour sequences taken out: ESC [ digits ; m, or the
// clear screen and home.
std::string WithoutColours(const std::string& ansi, bool& strayEscape) {
  std::string out;
  strayEscape = false;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] != '\x1b') {
      out += ansi[i];
      continue;
    }
    // Looks ahead from the escape without moving i, so that a sequence which turns out malformed
    // can still be read as plain text.
    size_t end = i + 1;
    if (end < ansi.size() && ansi[end] == '[') {
      ++end;
      while (end < ansi.size() && (isdigit(static_cast<unsigned char>(ansi[end])) || ansi[end] == ';')) ++end;
      // The final letter decides: m for colours, J for clear, H for home. Digits before J or H are
      // not checked, so a clear from inside a name would also be taken out here without being
      // called stray; tests that care count the clears themselves.
      if (end < ansi.size() && (ansi[end] == 'm' || ansi[end] == 'J' || ansi[end] == 'H')) {
        // Leaves i on the final letter, and the loop's own step moves past it.
        i = end;
        continue;
      }
    }
    // The escape itself is dropped and reported by the flag, while the bytes after it are copied
    // as text on the next rounds.
    strayEscape = true;
  }
  return out;
}

// Every line of `bytes` ends CR LF, and no LF stands alone.
bool AllCrLf(const std::string& bytes) {
  if (bytes.empty() || bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
  // Both sides are false for a byte other than LF, so the test fails just for an LF with no CR
  // before it: in "a\nb\r\n" the LF at 1 follows an "a" and gives false.
  for (size_t i = 0; i < bytes.size(); ++i)
    if ((bytes[i] == '\n') != (i > 0 && bytes[i - 1] == '\r' && bytes[i] == '\n')) return false;
  // The other direction: a CR must have its LF. The last byte can be left out, as the first check
  // has shown it to be an LF.
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == '\r' && bytes[i + 1] != '\n') return false;
  return true;
}

// One line goes through the three forms. Text keeps the bytes, Utf8 turns control bytes and the
// triple bar into printable characters, and Ansi puts "?" for the control bytes but leaves \xF0 as
// it is, since that byte is a printable one in code page 437.
TEST(ScreenLines, EachFormKeepsATerminalFromBeingDriven) {
  // A name with an escape, a bell and the code page's triple bar.
  const ListLine line = Line(RolePlayer, "A\x1b[2J\x07\xF0Z");
  EXPECT_EQ(FormattedLine(Format::Text, line), "A\x1b[2J\x07\xF0Z\r\n") << "text is the bulletin's bytes";
  EXPECT_EQ(FormattedLine(Format::Utf8, line), "A\u2190[2J\u2022\u2261Z\r\n") << "control bytes as their pictures";
  const std::string ansi = FormattedLine(Format::Ansi, line);
  bool stray = false;
  EXPECT_EQ(WithoutColours(ansi, stray), "A?[2J?\xF0Z\r\n");
  EXPECT_FALSE(stray) << ansi;
  // Six bytes: the four of the reset, then CR and LF. With the reset inside the line, its colour
  // cannot run on into the next.
  EXPECT_EQ(ansi.compare(ansi.size() - 6, 6, "\x1b[0m\r\n"), 0) << "colours reset before the line's end";
}

// A previous rank of 0 means there was none, so it gives MoodNew whatever the rank now. Otherwise
// a smaller number is better: 5 to 2 is up, 2 to 5 is down.
TEST(ScreenLines, MoodOfAMove) {
  const struct {
    int64_t previous, rank;
    MoveMood mood;
  } cases[] = {{0, 1, MoodNew}, {0, 9, MoodNew}, {5, 2, MoodUp}, {2, 5, MoodDown}, {3, 3, MoodNone}};
  for (const auto& c : cases) EXPECT_EQ(MoodOf(c.previous, c.rank), c.mood) << c.previous << " to " << c.rank;
}

TEST(ScreenLines, AnsiScreenClearsFirstAndColoursOnlyTheMark) {
  ScreenLine marked;
  marked.line = Line(RolePlayer, "    1   +2 Ann");
  // Columns 6 to 9 hold "  +2", so the colour change falls after the six bytes "    1 " and the
  // line's own colour returns before " Ann".
  marked.markAt = 6;
  marked.markSize = 4;
  marked.mood = MoodUp;
  ScreenLine past;  // a mark beyond the text colours nothing
  past.line = Line(RoleTotal, "short");
  past.markAt = 40;
  past.markSize = 4;
  past.mood = MoodDown;
  ScreenLine titled;
  titled.line = Line(RoleHeading, "  Caf\x82");
  // The title in UTF-8, kept beside the code page 437 text because that text has no snowman. The
  // Utf8 form shows this one, the Text form the other.
  titled.asGiven = "  Caf\u00e9 \u2603";
  const std::vector<ScreenLine> lines = {marked, past, titled};

  const std::string ansi = FormattedScreen(Format::Ansi, lines);
  // A reverse search limited to position 0 asks whether the text starts with the clear and home.
  EXPECT_EQ(ansi.rfind("\x1b[2J\x1b[H", 0), 0u);
  EXPECT_EQ(Count(ansi, "\x1b[2J"), 1u);
  EXPECT_TRUE(AllCrLf(ansi));
  EXPECT_TRUE(Has(ansi, "\x1b[0;32m    1 \x1b[1;32m  +2\x1b[0;32m Ann\x1b[0m\r\n"))
      << "bright green on the move, back to the line's colour after";
  EXPECT_FALSE(Has(ansi, "\x1b[1;31m")) << "no red for a mark past the text";
  bool stray = false;
  // This equality needs lines without control bytes, because Ansi would show those as "?" where
  // Text keeps them.
  EXPECT_EQ(WithoutColours(ansi, stray), FormattedScreen(Format::Text, lines)) << "colours add no text";

  for (const Format f : {Format::Text, Format::Utf8}) {
    const std::string plain = FormattedScreen(f, lines);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_TRUE(AllCrLf(plain));
    // As many line ends as lines: none is lost, and none is broken in two.
    EXPECT_EQ(Count(plain, "\r\n"), lines.size());
  }
  EXPECT_TRUE(Has(FormattedScreen(Format::Utf8, lines), "  Caf\u00e9 \u2603\r\n")) << "the title as given";
  EXPECT_TRUE(Has(FormattedScreen(Format::Text, lines), "  Caf\x82\r\n"));
}

// Each row is checked from both ends: its start for rank, move and name, its tail for the
// right-aligned numbers, so the padding between need not be spelled out.
TEST(RankedScreen, ColumnsAndMovesOfEachPlayer) {
  const std::vector<ScreenLine> lines = RankedLines(SmallNight(), "");
  const std::vector<std::string> texts = Texts(lines);
  EXPECT_TRUE(LineWith(lines, "Cinderlattice BBS Door Game Version 1.0")) << "the game's name without a title";
  EXPECT_TRUE(LineWith(lines, "  Standings of 2026-01-12"));
  const struct {
    const char* start;  // rank and move columns
    MoveMood mood;
    const char* rest;
  } rows[] = {
      {"    1   +1 Ann", MoodUp, "003.012.004.015        2,500    1,234,567"},
      {"    2   -1 Bob", MoodDown, "        -40        1,000"},
      {"    3  new ", MoodNew, "          10"},
      {"    4    = <b>&\"'\x1b[2J", MoodNone, "          -5"},
  };
  for (const auto& row : rows) {
    const ScreenLine* l = LineWith(lines, row.start);
    ASSERT_TRUE(l) << row.start;
    const std::string text = TextOf(l->line.text);
    // The search above accepts a match anywhere in the line; this pins it to column 0.
    EXPECT_EQ(text.rfind(row.start, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(row.rest).size()), row.rest) << text;
    EXPECT_EQ(l->line.role, RolePlayer);
    EXPECT_EQ(l->mood, row.mood) << text;
    // The move column is bytes 6 to 9 of the row, padding included: "  +1" for Ann, " new" for the
    // third player.
    EXPECT_EQ(text.substr(l->markAt, l->markSize), std::string(row.start).substr(6, 4)) << "the mark is the move";
  }
  // The name column is 15 wide whatever the name: the columns after it line up.
  const size_t ipAt = TextOf(LineWith(lines, "Ann")->line.text).find("003.012");
  EXPECT_EQ(TextOf(LineWith(lines, "Bob")->line.text).find("001.002"), ipAt);
  EXPECT_EQ(TextOf(LineWith(lines, "    3  new")->line.text).find("001.002"), ipAt);
  // 79 leaves the last column of an 80-column terminal free, where a full line could make it wrap.
  for (const std::string& t : texts) EXPECT_LE(t.size(), 79u) << t;

  // The terminal gets no escape from the hostile name.
  const std::string ansi = FormattedScreen(Format::Ansi, lines);
  bool stray = false;
  // The stripped text is not needed here, just the flag. A whole clear sequence would not raise
  // it, hence the count of clears that follows.
  WithoutColours(ansi, stray);
  EXPECT_FALSE(stray);
  EXPECT_EQ(Count(ansi, "\x1b[2J"), 1u) << "only the screen's own clear";
  EXPECT_TRUE(Has(ansi, "<b>&\"'?[2J")) << "the name's escape shown as \"?\"";
}

TEST(RankedScreen, WithoutAHistoryNoMoveIsShownOrColoured) {
  ShownNight now = SmallNight();
  // The same night with just this flag turned off, so the blank moves come from the flag and not
  // from different players. The column keeps its width: "Ann" starts at 11 with or without a move.
  now.fromHistory = false;
  const std::vector<ScreenLine> lines = RankedLines(now, "");
  const ScreenLine* ann = LineWith(lines, "Ann");
  ASSERT_TRUE(ann);
  EXPECT_EQ(TextOf(ann->line.text).rfind("    1      Ann", 0), 0u) << TextOf(ann->line.text);
  for (const ScreenLine& l : lines) EXPECT_EQ(l.mood, MoodNone) << TextOf(l.line.text);
}

// A character that code page 437 has gets its byte there, and one that it lacks becomes "?" in
// Text alone. A control byte becomes "?" in the UTF-8 title too.
TEST(RankedScreen, TitleInCodePage437AndAsGiven) {
  const struct {
    const char* title;
    const char* text;  // code page 437
    const char* given;
  } cases[] = {
      {"Caf\u00e9 Board", "  Caf\x82 Board", "  Caf\u00e9 Board"},
      {"Snow \u2603", "  Snow ?", "  Snow \u2603"},
      {"Bell\x07", "  Bell?", "  Bell?"},
  };
  for (const auto& c : cases) {
    const std::vector<ScreenLine> lines = RankedLines(SmallNight(), c.title);
    EXPECT_TRUE(Has(FormattedScreen(Format::Text, lines), std::string(c.text) + "\r\n")) << c.title;
    EXPECT_TRUE(Has(FormattedScreen(Format::Utf8, lines), std::string(c.given) + "\r\n")) << c.title;
    EXPECT_FALSE(Has(FormattedScreen(Format::Text, lines), "Door Game")) << "the title replaces the game's name";
  }
  // A long title is cut at the screen's width, by characters in UTF-8.
  std::string snow;
  for (int i = 0; i < 100; ++i) snow += "\u2603";
  const std::vector<ScreenLine> lines = RankedLines(SmallNight(), snow);
  // Each snowman is "?" in code page 437, which is how the title is found.
  const ScreenLine* title = LineWith(lines, "  ???");
  ASSERT_TRUE(title);
  EXPECT_EQ(TextOf(title->line.text).size(), 79u);
  // Two spaces of indent and 77 snowmen make 79 characters; at 3 bytes each the UTF-8 title is 233
  // bytes long. Cutting by bytes would leave fewer characters and could split one.
  EXPECT_EQ(title->asGiven.size(), 2 + 77 * std::string("\u2603").size());
}

TEST(NewsScreen, TellsTheLastNight) {
  const std::vector<ScreenLine> lines = NewsLines(SmallNight(), "");
  // Its frame names the news, as wide as the standings' frame.
  const std::string frame = TextOf(lines[0].line.text);
  const std::string named = "-=\xF0[ Cinderlattice News ]\xF0=-";
  EXPECT_EQ(frame.substr(0, named.size()), named);
  EXPECT_EQ(frame.size(), TextOf(RankedLines(SmallNight(), "")[0].line.text).size());
  EXPECT_TRUE(LineWith(lines, "  News of 2026-01-12"));
  EXPECT_TRUE(LineWith(lines, "  Ann leads, a first night at the top."));
  const struct {
    const char* line;
    MoveMood mood;
  } cases[] = {
      {"  Climbed: Ann +1 to 1", MoodUp},
      {"  Fell:    Bob -1 to 2", MoodDown},
      {"  Joined:  (no name)", MoodNew},
      {"  Left:    Dee", MoodNone},
  };
  for (const auto& c : cases) {
    const ScreenLine* l = LineWith(lines, c.line);
    ASSERT_TRUE(l) << c.line;
    // The whole line is compared, so a trailing comma or a second item would fail.
    EXPECT_EQ(TextOf(l->line.text), c.line) << "one item, no comma after it";
    EXPECT_EQ(l->mood, c.mood) << c.line;
  }
  EXPECT_TRUE(LineWith(lines, "  Players tonight: 4"));
  // "moved." ends both quiet lines, "Nothing else moved." and "Nobody else moved.", so one search
  // rules out both.
  EXPECT_FALSE(LineWith(lines, "moved.")) << "something moved";
}

TEST(NewsScreen, LeaderAndQuietNightsInWords) {
  const struct {
    const char* what;
    size_t nights;  // told
    bool hasLeader;
    int64_t leaderNights;
    const char* leaderLine;
    const char* quietLine;
  } cases[] = {
      {"one night, nothing moved", 1, true, 1, "  Ann leads, a first night at the top.", "  Nothing else moved."},
      {"later, nothing moved", 2, true, 1, "  Ann leads, a first night at the top.", "  Nobody else moved."},
      {"a long lead", 2, true, 12, "  Ann leads, for 12 nights in a row.", "  Nobody else moved."},
      {"nobody recorded", 1, false, 0, "  Nobody plays yet.", "  Nothing else moved."},
  };
  for (const auto& c : cases) {
    ShownNight shown = SmallNight();
    // Starts from news with no movers, so that one of the quiet lines must appear. How many nights
    // are told picks its wording: "Nothing" for one, "Nobody" for more.
    NightNews quiet;
    quiet.night = shown.night;
    quiet.hasLeader = c.hasLeader;
    quiet.leader = shown.listed[0].standing;
    quiet.leaderNights = c.leaderNights;
    quiet.players = 1234;
    shown.story.nights.assign(c.nights, quiet);
    const std::vector<ScreenLine> lines = NewsLines(shown, "");
    EXPECT_TRUE(LineWith(lines, c.leaderLine)) << c.what;
    EXPECT_TRUE(LineWith(lines, c.quietLine)) << c.what;
    EXPECT_TRUE(LineWith(lines, "  Players tonight: 1,234")) << c.what;
  }
  ShownNight none = SmallNight();
  // With no night to tell, one sentence replaces the news, and the count of players goes as well.
  none.story.nights.clear();
  const std::vector<ScreenLine> lines = NewsLines(none, "");
  EXPECT_TRUE(LineWith(lines, "  No night has been recorded."));
  EXPECT_FALSE(LineWith(lines, "Players tonight"));
}

TEST(NewsScreen, ManyMoversWrapUnderTheirLabelAndFitTheScreen) {
  ShownNight shown = SmallNight();
  // A reference into the story, so the changes below reach the screen. No night may be added to
  // the story while it is in use.
  NightNews& news = shown.story.nights.back();
  news.climbers.clear();
  news.fallers.clear();
  news.joined.clear();
  news.left.clear();
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Longest Name N" + std::to_string(i);  // the game's 15 bytes
    // The rank now comes first, then the one before: for the last climber 104 and 9004, shown as
    // "+8900 to 104". The fallers have the two swapped.
    news.climbers.push_back({MadeStanding(i, name, 0), 100 + i, 9000 + i});
    news.fallers.push_back({MadeStanding(i, name, 0), 9000 + i, 100 + i});
    news.joined.push_back(MadeStanding(i, name, 0));
    news.left.push_back({MadeStanding(i, name, 0), 1, "2026-01-11"});
  }
  // Five are named out of 12 joined, which gives "and 7 more". The leavers' count equals the names
  // listed, so nothing is added there.
  news.joinedCount = 12;
  news.leftCount = 5;
  const std::vector<ScreenLine> lines = NewsLines(shown, "");
  EXPECT_LE(lines.size(), 23u) << "the last line must not scroll the first away";
  std::string climbed;
  size_t climbedLines = 0;
  for (const ScreenLine& l : lines) {
    const std::string t = TextOf(l.line.text);
    EXPECT_LE(t.size(), 79u) << t;
    if (l.mood == MoodUp) {
      // The counter steps inside the check, which evaluates it once: the first climbers' line must
      // carry the label, the later ones ten spaces.
      EXPECT_EQ(t.rfind(++climbedLines == 1 ? "  Climbed: L" : "          ", 0), 0u) << "under the label: " << t;
      // Drops the ten columns of label or indent, so the wrapped items join into one text for the
      // comma count.
      climbed += t.substr(10);
    }
  }
  EXPECT_GT(climbedLines, 1u);
  // Five items have four commas between them. The count works because neither the names nor the
  // moves hold a comma: it is "+8900", not "+8,900".
  EXPECT_EQ(Count(climbed, ","), 4u) << "a comma between items, none after the last: " << climbed;
  EXPECT_TRUE(Has(climbed, "Longest Name N4 +8900 to 104")) << climbed;
  const ScreenLine* joinedEnd = LineWith(lines, "and 7 more");
  ASSERT_TRUE(joinedEnd);
  EXPECT_EQ(joinedEnd->mood, MoodNew);
  EXPECT_TRUE(Has(TextOf(joinedEnd->line.text), "Longest Name N4, and 7 more"));
  EXPECT_FALSE(LineWith(lines, "and 0 more")) << "every leaver named";
}

// The flag picks the week's list or the month's. The last argument limits the players shown, where
// 0 sets no limit but the screen's own.
TEST(GainedScreen, RanksByGainAndColoursItsSign) {
  ShownNight shown = SmallNight();
  for (int i = 0; i < 20; ++i)
    shown.story.gained7.push_back({MadeStanding(i, "P" + std::to_string(i), 5000), 300 - 100 * i, i + 1});
  shown.story.gained30 = {{MadeStanding(3, "Ann", 1234567), 1234000, 1}};
  const std::vector<ScreenLine> week = GainedLines(shown, "", true, 0);
  EXPECT_TRUE(LineWith(week, "  Top of the week to 2026-01-12, score gained over 7 nights"));
  size_t players = 0;
  for (const ScreenLine& l : week)
    if (l.line.role == RolePlayer) ++players;
  EXPECT_EQ(players, static_cast<size_t>(MostScreenPlayers)) << "no more than a screen holds";
  const struct {
    const char* name;
    const char* gained;
    MoveMood mood;
  } cases[] = {{"P0 ", "         300", MoodUp}, {"P3 ", "           0", MoodNone}, {"P4 ", "        -100", MoodDown}};
  for (const auto& c : cases) {
    const ScreenLine* l = LineWith(week, c.name);
    ASSERT_TRUE(l) << c.name;
    // The gain's column is 12 wide and right-aligned, and the mark covers its padding too.
    EXPECT_EQ(TextOf(l->line.text).substr(l->markAt, l->markSize), c.gained) << "the mark is the gain";
    EXPECT_EQ(l->mood, c.mood) << c.name;
  }
  // A limit of 3 keeps ranks 1 to 3, which are P0 to P2, and drops P3.
  EXPECT_TRUE(LineWith(GainedLines(shown, "", true, 3), "    3 P2 "));
  EXPECT_FALSE(LineWith(GainedLines(shown, "", true, 3), "P3 "));

  const std::vector<ScreenLine> month = GainedLines(shown, "", false, 0);
  EXPECT_TRUE(LineWith(month, "  Top of the month to 2026-01-12, score gained over 30 nights"));
  EXPECT_TRUE(LineWith(month, "    1 Ann             001.002.003.004    1,234,000    1,234,567"))
      << FormattedScreen(Format::Text, month);

  shown.story.gained7.clear();
  shown.story.gained30.clear();
  // A gain over 7 nights compares two nights that lie 7 apart, which takes 8 recorded ones; in the
  // same way 30 takes 31.
  EXPECT_TRUE(LineWith(GainedLines(shown, "", true, 0), "  Not yet: the history needs 8 recorded nights"));
  EXPECT_TRUE(LineWith(GainedLines(shown, "", false, 0), "  Not yet: the history needs 31 recorded nights"));
}

LeagueTable TwoBoards() {
  LeagueTable table;
  table.league = "Cinder \u00c9lite";
  table.newest = "2026-01-11";
  table.boards = {{1, "Ember Board", "2026-01-11", 2, false, {}, false},
                  {2, "A Board Whose Name Runs On Far Too Long", "2026-01-07", 1, false, {}, true}};
  // After the player come the board's place in the list above, counted from 0, then the rank now
  // and the one before. So the first row is on the second board and rose from 2 to 1, and a 0 at
  // the end marks a newcomer.
  table.rows = {{{"Zo\u00eb", 300, 12}, 1, 1, 2}, {{"", 200, 5}, 0, 2, 1}, {{"Ann\x1b", 10, 0}, 0, 3, 0}};
  return table;
}

// The table's names are UTF-8 and must arrive as code page 437: \x89 and \x90 are the accented
// letters, the escape is "?", and an empty name reads "(no name)". The long board name is cut so
// that the numbers after it stay in their columns.
TEST(LeagueScreen, RowsWithMoveAndBoardInCodePage437) {
  const std::vector<ScreenLine> lines = LeagueLines(TwoBoards(), "", 0);
  EXPECT_TRUE(LineWith(lines, "  Standings of 2026-01-11 in Cinder \x90lite"));
  const struct {
    const char* start;
    MoveMood mood;
  } rows[] = {
      {"    1   +1 Zo\x89             A Board Whose Name Runs On           12          300", MoodUp},
      {"    2   -1 (no name)       Ember Board                           5          200", MoodDown},
      {"    3  new Ann?            Ember Board                           0           10", MoodNew},
  };
  for (const auto& row : rows) {
    const ScreenLine* l = LineWith(lines, row.start);
    ASSERT_TRUE(l) << row.start << "\n" << FormattedScreen(Format::Text, lines);
    EXPECT_EQ(l->mood, row.mood);
    EXPECT_EQ(TextOf(l->line.text).substr(l->markAt, l->markSize), std::string(row.start).substr(6, 4));
  }
  for (const std::string& t : Texts(lines)) EXPECT_LE(t.size(), 79u) << t;
  // A limit of 2 leaves out rank 3, which is Ann.
  EXPECT_FALSE(LineWith(LeagueLines(TwoBoards(), "", 2), "Ann"));
  LeagueTable empty = TwoBoards();
  empty.rows.clear();
  EXPECT_TRUE(LineWith(LeagueLines(empty, "", 0), "  No players yet."));
}

}  // namespace
