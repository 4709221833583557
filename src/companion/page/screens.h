// The score list on callers' screens and the sysop's terminal: a line of
// the list as text, UTF-8 or ANSI colour, and the ranked list of a night.
#pragma once

#include <string>
#include <vector>

#include "bulletins/list_layout.h"
#include "companion/page/shown_night.h"

// A ranked list on an 80x24 caller's screen: its frame takes six lines,
// and the last line must not scroll the first away.
constexpr int64_t MostScreenPlayers = 17;

// A line of the list in `format`: "text" (code page 437, as the bulletin),
// "utf8" (control bytes as code page 437 draws them) or "ansi" (colour,
// control bytes as "?"); each ends CR LF.
std::string FormattedLine(const std::string& format, const ListLine& line);

// The ranked list for callers' screens, code page 437 lines; `title` names
// the board (UTF-8 from the command line; what code page 437 lacks shows
// as "?").
std::vector<ListLine> RankedLines(const ShownNight& shown, const std::string& title);
