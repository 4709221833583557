// The score list on callers' screens and the sysop's terminal: a line of
// the list as text, UTF-8 or ANSI colour, and the ranked list, the news
// and the top lists of a night, each a screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bulletins/list_layout.h"
#include "companion/page/league_table.h"
#include "companion/page/shown_night.h"

// A ranked list on an 80x24 caller's screen: its frame takes six lines,
// and the last line must not scroll the first away.
constexpr int64_t MostScreenPlayers = 17;

// The forms the standings take: the bulletin's code page 437 text, that
// text in UTF-8 (control bytes as code page 437 draws them), ANSI colour
// (control bytes as "?"), each line ending CR LF; and the web page.
enum class Format { Text, Utf8, Ansi, Html };
// The format a word names ("text", "utf8", "ansi", "html"); false for none.
bool ParseFormat(const std::string& word, Format& format);

// A line of the list in `format` (not Html).
std::string FormattedLine(Format format, const ListLine& line);

// How a move is coloured on a caller's screen, as on the page.
enum MoveMood { MoodNone, MoodUp, MoodDown, MoodNew };
MoveMood MoodOf(int64_t previousRank, int64_t rank);

// A line of a screen: a line of the list, the bytes from `markAt` on for
// `markSize` in the colour of `mood`, and for the utf8 form the text as
// the sysop gave it where there is one (a title).
struct ScreenLine {
  ListLine line;
  size_t markAt = 0, markSize = 0;
  MoveMood mood = MoodNone;
  std::string asGiven;
};

// A screen in `format`: in Ansi, clear screen and home first, each line
// in its colour and each move in its own; in Text and Utf8 the lines.
std::string FormattedScreen(Format format, const std::vector<ScreenLine>& lines);

// The ranked list; `title` names the board (UTF-8 from the command line:
// code page 437 keeps every character it has, the rest shows as "?").
// Only the first `most` listed are shown.
std::vector<ScreenLine> RankedLines(const ShownNight& shown, const std::string& title, size_t most = SIZE_MAX);

// The night's news in a few lines: who leads and for how many nights, the
// biggest climbers and fallers, who joined and who left, at most 23 lines.
std::vector<ScreenLine> NewsLines(const ShownNight& shown, const std::string& title);

// The best `top` (at most MostScreenPlayers) by score gained over the last
// 7 (`week`) or 30 recorded nights.
std::vector<ScreenLine> GainedLines(const ShownNight& shown, const std::string& title, bool week, int64_t top);

// The league's table: its best `top` (at most MostScreenPlayers), each
// with its move and its board; names from the league in code page 437.
std::vector<ScreenLine> LeagueLines(const LeagueTable& table, const std::string& title, int64_t top);
