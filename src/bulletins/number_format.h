// Numbers as the lists print them: plain in the totals, grouped in
// thousands in the players' columns.
#pragma once

#include <cstdint>

#include "data/entity_record.h"

// Writes the value in decimal so that it ends just before `end`, with ","
// between groups of three digits if `grouped`; returns where it starts.
// DecimalSpace bytes always suffice.
constexpr int DecimalSpace = 27;
char* FormatDecimal(int64_t value, bool grouped, char* end);

// The value in decimal with "," between groups of three digits, padded on
// the left to `width`. A value too wide for the column is never cut: the
// whole number prints and the line grows.
ShortString<32> GroupThousands(int64_t value, int width);
