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

// The date after `date`, a real date in that form; false for 9999-12-31.
bool DayAfter(const std::string& date, std::string& next);
// Tomorrow's local date at `seconds`: the latest night a history takes
// without being told it is meant, since no later night has come anywhere.
// False where the clock gives no such date.
bool TomorrowAt(int64_t seconds, std::string& date);
// The words for a night later than tomorrow at `seconds`, as each command
// that refuses one says them: "the night N is later than tomorrow (T)";
// "" for a night no later, or where the clock gives no date to judge by.
std::string LaterThanTomorrow(const std::string& night, int64_t seconds);
