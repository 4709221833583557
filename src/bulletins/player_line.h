// The fixed-column line that both bulletins show for a human player.
#pragma once

#include <cstdint>

#include "data/entity_record.h"

// The text cut to 30 characters and padded with spaces to at least 20.
Text255 PadName(const Text255& text);

// Writes the value in decimal so that it ends just before `end`, with ","
// between groups of three digits if `grouped`; returns where it starts.
// DecimalSpace bytes always suffice.
constexpr int DecimalSpace = 27;
char* FormatDecimal(int64_t value, bool grouped, char* end);

// The value in decimal with "," between groups of three digits, padded on
// the left to `width`. A value too wide for the column is never cut: the
// whole number prints and the line grows. `decimals` above 0 adds that many
// zero places after a ".".
ShortString<32> GroupThousands(int64_t value, int16_t width, int16_t decimals);

// Date, two spaces, padded name, address, cash and score; no leading space
// and no line end.
Text255 PlayerLine(const EntityRecord& record);
