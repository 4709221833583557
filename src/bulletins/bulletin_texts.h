// The fixed texts of both bulletins and the lines of the totals block, kept
// apart from the file writing so every way of showing the scores uses them.
// "\xF0" is the code page 437 triple bar.
#pragma once

#include "data/entity_record.h"
#include "maintenance/kind_totals.h"

struct TextBlock {
  const char* const* lines;
  int count;
};

extern const TextBlock ProvisionalScoreTitle;
extern const TextBlock ProvisionalUserTitle;
extern const TextBlock ScoreTitle;
extern const TextBlock UserTitle;
extern const char ClosingRule[];   // opens the totals, closes the user list
extern const char ScoreClosing[];  // the score list's last line

constexpr int TotalsLineCount = 5;

// The count lines of the totals block, between the rule and the closing line.
void TotalsLines(const KindTotals& totals, Text255 (&lines)[TotalsLineCount]);
