/*
 * Holds the fixed wording of the two bulletins and builds the lines of totals. The titles are
 * static arrays of lines, each exposed as a pointer with a count, so using one copies no text. The
 * totals are assembled at run time in buffers the caller owns, label first and number after it,
 * through two small append helpers.
 */
#include "bulletins/bulletin_texts.h"

#include <cstring>

#include "bulletins/player_line.h"

namespace {

// A \xF0 escape takes in every hex digit after it, so the character that follows must not be one;
// here it is '[' or '='.
const char* const ProvisionalScoreLines[] = {
    "-=\xF0[ Cinderlattice Scores ]\xF0=----------------------------------------------",
    " ",
};
const char* const ProvisionalUserLines[] = {
    "-=\xF0[ Cinderlattice Player List ]\xF0=-----------------------------------------",
    " ",
    "",
};
const char* const ScoreTitleLines[] = {
    "-=\xF0[ Cinderlattice Scores ]\xF0=----------------------------------------------",
    "                 Cinderlattice BBS Door Game Version 1.0  ",
    "===========================================================================",
    " ",
    " Date Played Player Name         Game I.P.          Cash         Score   ",
    " ----------- ------------------  --------------- -----------  -----------",
};
const char* const UserTitleLines[] = {
    "-=\xF0[ Cinderlattice User List ]\xF0=-------------------------------------------",
    " ",
    "   You can use this list to identify and locate other Human Players!",
    " ",
    "   Simply look at the First 3 Numbers of their IP Address.  That # is",
    "   the Home Region... i.e. Zone 003 is Arizona.  So when you go to Surf",
    "   the web looking to attack someone, remember the Region Number, then",
    "   enter that number when selecting the Region.  ",
    "",
    "   The next 2 numbers in their IP Address is the Row , Column where they",
    "   reside in that Region.  i.e. 003.012.004.015 is Region 3 (Arizona)",
    "   Row 4 Column 15.  The last number in the IP Address is how many ",
    "   Entities are in that Region.  Enjoy and Happy Hunting!",
    "",
    "===========================================================================",
    "",
};

// N is deduced from the array, so adding or removing a title line updates the count by itself. The
// block only points at the array, which therefore needs static lifetime.
template <size_t N>
constexpr TextBlock blockOf(const char* const (&lines)[N]) {
  return {lines, static_cast<int>(N)};
}

void appendText(Text255& line, const char* text) { AppendText(line, text, static_cast<int>(std::strlen(text))); }

// FormatDecimal fills the buffer backwards from end and returns the first character, so the length
// is end - start and no terminator is needed: 1250 gives start = end - 4.
void appendNumber(Text255& line, int64_t value) {
  char digits[DecimalSpace];
  char* end = digits + sizeof digits;
  const char* start = FormatDecimal(value, false, end);
  AppendText(line, start, static_cast<int>(end - start));
}

}  // namespace

const TextBlock ProvisionalScoreTitle = blockOf(ProvisionalScoreLines);
const TextBlock ProvisionalUserTitle = blockOf(ProvisionalUserLines);
const TextBlock ScoreTitle = blockOf(ScoreTitleLines);
const TextBlock UserTitle = blockOf(UserTitleLines);
const char ClosingRule[] = "--------------------------------------------------------------------------";
const char ScoreClosing[] = "----------------------------------------------------=\xF0[ By Quorvantel ]\xF0=-";

// Lengths are reset first because every append continues from the current one, which also lets a
// caller reuse the same buffers. Indexes 0 to 4 are written, so TotalsLineCount must be at least
// 5.
void TotalsLines(const KindTotals& totals, Text255 (&lines)[TotalsLineCount]) {
  for (Text255& line : lines) line.Length = 0;
  appendText(lines[0], "  Total Human Players (This could be you!) : ");
  appendNumber(lines[0], totals.humans);
  appendText(lines[1], "  Total Non-Human Entities (Potential Victims) : ");
  appendNumber(lines[1], totals.nonHumans);
  appendText(lines[2], "  Total Networks: ");
  appendNumber(lines[2], totals.networks);
  // Nothing pads the first number, so this label shifts with its width: 120 networks push it two
  // columns further right than 9 do.
  appendText(lines[2], "         Total ISPs: ");
  appendNumber(lines[2], totals.isps);
  appendText(lines[3], "  Total Governments: ");
  appendNumber(lines[3], totals.governments);
  appendText(lines[3], "       Total Banks: ");
  appendNumber(lines[3], totals.banks);
  appendText(lines[4], "  Total Hackers: ");
  appendNumber(lines[4], totals.hackers);
}
