/*
 * Builds the heads and tails of both lists as blocks of lines, each with a role, for writers to
 * show in their own way. The fixed heads come from tables whose parts blockOf joins, while the
 * tails are put together line by line with addLine and the append helpers. Every block is built
 * from a zero count and returned by value, so calls share nothing that changes.
 */
#include "bulletins/list_layout.h"

#include <cstring>

#include "bulletins/number_format.h"

namespace {

// A line of fixed text, written as its parts one after another.
constexpr int MostParts = 11;
// Slots a line doesn't use are null, because an initializer with fewer parts zeroes the rest. An
// empty string is still a part and gives an empty line. The column header fills all eleven slots,
// so a longer line needs a larger MostParts to compile.
struct FixedLine {
  LineRole role;
  const char* parts[MostParts];
};

// A hex escape takes in every hex digit that follows it, so the character after \xF0 must not be
// 0-9 or A-F in either case; here "[" and "=" end it. Lines of one space and empty lines differ in
// the bytes written.
const FixedLine ProvisionalScoreLines[] = {
    {RoleFrame, {"-=\xF0[ ", ScoreListTitle, " ]\xF0=----------------------------------------------"}},
    {RoleFrame, {" "}},
};
const FixedLine ProvisionalUserLines[] = {
    {RoleFrame, {"-=\xF0[ Cinderlattice Player List ]\xF0=-----------------------------------------"}},
    {RoleFrame, {" "}},
    {RoleFrame, {""}},
};
const FixedLine ScoreHeadLines[] = {
    {RoleFrame, {"-=\xF0[ ", ScoreListTitle, " ]\xF0=----------------------------------------------"}},
    {RoleHeading, {"                 ", GameTitle, "  "}},
    {RoleFrame, {"==========================================================================="}},
    {RoleFrame, {" "}},
    {RoleColumns,
     {" ", ScoreColumns[0], " ", ScoreColumns[1], "         ", ScoreColumns[2], "          ", ScoreColumns[3],
      "         ", ScoreColumns[4], "   "}},
    {RoleColumns, {" ----------- ------------------  --------------- -----------  -----------"}},
};
// These 16 lines fill a block exactly; one more fails the assertion in blockOf until
// MostBlockLines is raised.
const FixedLine UserHeadLines[] = {
    {RoleFrame, {"-=\xF0[ Cinderlattice User List ]\xF0=-------------------------------------------"}},
    {RoleFrame, {" "}},
    {RoleGuide, {"   You can use this list to identify and locate other Human Players!"}},
    {RoleGuide, {" "}},
    {RoleGuide, {"   Simply look at the First 3 Numbers of their IP Address.  That # is"}},
    {RoleGuide, {"   the Home Region... i.e. Zone 003 is Arizona.  So when you go to Surf"}},
    {RoleGuide, {"   the web looking to attack someone, remember the Region Number, then"}},
    {RoleGuide, {"   enter that number when selecting the Region.  "}},
    {RoleGuide, {""}},
    {RoleGuide, {"   The next 2 numbers in their IP Address is the Row , Column where they"}},
    {RoleGuide, {"   reside in that Region.  i.e. 003.012.004.015 is Region 3 (Arizona)"}},
    {RoleGuide, {"   Row 4 Column 15.  The last number in the IP Address is how many "}},
    {RoleGuide, {"   Entities are in that Region.  Enjoy and Happy Hunting!"}},
    {RoleGuide, {""}},
    {RoleFrame, {"==========================================================================="}},
    {RoleFrame, {""}},
};
const char ClosingRule[] = "--------------------------------------------------------------------------";
const char ScoreClosing[] = "----------------------------------------------------=\xF0[ By Quorvantel ]\xF0=-";

void appendText(Text255& line, const char* text) { AppendText(line, text, static_cast<int>(std::strlen(text))); }

// FormatDecimal fills the space from its end and adds no terminator, so the length is the distance
// between the two pointers: 42 takes the last two bytes and gives 2.
void appendNumber(Text255& line, int64_t value) {
  char digits[DecimalSpace];
  char* end = digits + sizeof digits;
  const char* start = FormatDecimal(value, false, end);
  AppendText(line, start, static_cast<int>(end - start));
}

// Starts a new line of the block and returns its text.
Text255& addLine(ListBlock& block, LineRole role, const char* text = "") {
  // The count must be below MostBlockLines on entry. The length is set to zero first because a new
  // block's lines hold no defined values. The returned text lies inside the block, so it can be
  // extended only while that block exists.
  ListLine& line = block.lines[block.count++];
  line.role = role;
  line.text.Length = 0;
  appendText(line.text, text);
  return line.text;
}

template <size_t N>
ListBlock blockOf(const FixedLine (&lines)[N]) {
  static_assert(N <= MostBlockLines, "a block holds at most MostBlockLines lines");
  ListBlock block;
  block.count = 0;
  for (const FixedLine& line : lines) {
    Text255& text = addLine(block, line.role);
    for (const char* part : line.parts)
      if (part) appendText(text, part);
  }
  return block;
}

}  // namespace

ListBlock ScoreHead() { return blockOf(ScoreHeadLines); }
ListBlock UserHead() { return blockOf(UserHeadLines); }
ListBlock ProvisionalScoreHead() { return blockOf(ProvisionalScoreLines); }
ListBlock ProvisionalUserHead() { return blockOf(ProvisionalUserLines); }

ListBlock UserTail() {
  ListBlock block;
  block.count = 0;
  addLine(block, RoleFrame, ClosingRule);
  return block;
}

// The five count lines carry seven numbers, as two of the lines hold a pair each. With the rule
// and the closing line the block has seven lines.
ListBlock ScoreTail(const KindTotals& totals) {
  ListBlock block;
  block.count = 0;
  addLine(block, RoleFrame, ClosingRule);
  appendNumber(addLine(block, RoleTotal, "  Total Human Players (This could be you!) : "), totals.humans);
  appendNumber(addLine(block, RoleTotal, "  Total Non-Human Entities (Potential Victims) : "), totals.nonHumans);
  // The text is kept by reference so that a second label and count can follow on the same line.
  // The gap before that label is fixed, so a wider first count moves it to the right.
  Text255& kinds = addLine(block, RoleTotal, "  Total Networks: ");
  appendNumber(kinds, totals.networks);
  appendText(kinds, "         Total ISPs: ");
  appendNumber(kinds, totals.isps);
  Text255& more = addLine(block, RoleTotal, "  Total Governments: ");
  appendNumber(more, totals.governments);
  appendText(more, "       Total Banks: ");
  appendNumber(more, totals.banks);
  appendNumber(addLine(block, RoleTotal, "  Total Hackers: "), totals.hackers);
  addLine(block, RoleFrame, ScoreClosing);
  return block;
}
