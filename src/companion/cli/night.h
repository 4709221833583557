// Nights are named by their local date, "YYYY-MM-DD".
#pragma once

#include <cstdint>
#include <string>

// Whether `text` is a real date in that form (2026-02-29 is not).
bool IsNightDate(const std::string& text);
// The local date at `seconds` since 1970 (UTC), in `date`; false, with
// `date` left alone, for a time that has no such date: one that the system
// cannot turn into a local time, or one outside the years 1 to 9999.
bool LocalDateAt(int64_t seconds, std::string& date);
