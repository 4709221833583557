// A night's date from a time: only a time with a local date in the years a
// night can have (1 to 9999) gives one; any other is refused, never turned
// into some other night.
#include "companion/cli/night.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The tests read dates in UTC, whatever zone the machine is in.
void InUtc() {
#ifdef _WIN32
  _putenv_s("TZ", "UTC0");
  _tzset();
#else
  setenv("TZ", "UTC0", 1);
  tzset();
#endif
}

TEST(LocalDateAt, OnlyATimeWithADateInTheCalendarGivesOne) {
  InUtc();
  const struct {
    const char* name;
    int64_t seconds;
    const char* date;  // nullptr: refused
  } cases[] = {
      {"the start of 1970", 0, "1970-01-01"},
      {"an ordinary night", 1768219200, "2026-01-12"},
      {"beyond the years the system counts", 67768036191676800, nullptr},
      {"the largest time", INT64_MAX, nullptr},
      {"the smallest time", INT64_MIN, nullptr},
#ifndef _WIN32  // Windows has no local time before 1970 or after 3000
      {"the calendar's last second", 253402300799, "9999-12-31"},
      {"a second later, in the year 10000", 253402300800, nullptr},
      {"the calendar's first second", -62135596800, "0001-01-01"},
      {"a second before it, in the year 0", -62135596801, nullptr},
#endif
  };
  for (const auto& c : cases) {
    std::string date = "left alone";
    EXPECT_EQ(LocalDateAt(c.seconds, date), c.date != nullptr) << c.name;
    EXPECT_EQ(date, c.date ? c.date : "left alone") << c.name;
    if (c.date) {
      EXPECT_TRUE(IsNightDate(date)) << c.name;
    }
  }
}

}  // namespace
