/*
 * Checks, steps and compares dates held as fixed-width text, whose alphabetical order is also
 * calendar order. LocalDateAt turns a time into such a text, TomorrowAt passes it on to DayAfter,
 * and LaterThanTomorrow compares a night with the result. A date is handed back only on success,
 * so the caller's string keeps its old value after a false.
 */
#include "companion/cli/night.h"

#include <cstdio>
#include <ctime>

namespace {

// `month` must be 1 to 12, since it indexes the table unchecked. 1900 is no leap year, 2000 is.
int daysIn(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

bool IsNightDate(const std::string& text) {
  // The length is tested first, so that every index below lies within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8}, widths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < widths[p]; ++i) {
      const char c = text[static_cast<size_t>(starts[p] + i)];
      if (c < '0' || c > '9') return false;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const int year = parts[0], month = parts[1], day = parts[2];
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  // Only now is the month known to fit daysIn's table.
  return day <= daysIn(year, month);
}

bool DayAfter(const std::string& date, std::string& next) {
  int year = 0, month = 0, day = 0;
  if (!IsNightDate(date) || std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) return false;
  // By the calendar, not by adding a day of seconds: a day is 23 or 25
  // hours long where the clocks change.
  if (++day > daysIn(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      if (++year > 9999) return false;
    }
  }
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  next = text;
  return true;
}

bool TomorrowAt(int64_t seconds, std::string& date) {
  std::string today;
  return LocalDateAt(seconds, today) && DayAfter(today, date);
}

std::string LaterThanTomorrow(const std::string& night, int64_t seconds) {
  std::string tomorrow;
  if (!TomorrowAt(seconds, tomorrow) || night <= tomorrow) return "";
  return "the night " + night + " is later than tomorrow (" + tomorrow + ")";
}

bool LocalDateAt(int64_t seconds, std::string& date) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  if (static_cast<int64_t>(at) != seconds) return false;  // beyond a narrower time_t
  const std::tm* local = std::localtime(&at);             // one thread: the shared buffer is ours
  // tm_year counts from 1900, so year 1 is -1899 here.
  if (!local || local->tm_year < 1 - 1900 || local->tm_year > 9999 - 1900) return false;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
  date = text;
  return true;
}
