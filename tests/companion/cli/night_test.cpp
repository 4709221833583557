// Nights are named by local dates: which texts are dates, which date a
// moment falls on where the sysop is, and that only a time with a local
// date in the years a night can have (1 to 9999) gives one; any other is
// refused, never turned into some other night.
#include "companion/cli/night.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(Night, OnlyRealDatesInTheirOneForm) {
  const struct {
    const char* text;
    bool date;
  } cases[] = {
      {"2026-01-10", true},
      {"0001-01-01", true},
      {"9999-12-31", true},
      {"2026-12-31", true},
      {"2026-04-30", true},
      {"2026-04-31", false},
      {"2026-06-31", false},
      {"2026-09-31", false},
      {"2026-11-31", false},
      {"2026-01-32", false},
      {"2026-01-00", false},
      {"2026-00-10", false},
      {"2026-13-10", false},
      {"0000-01-01", false},
      // February: 29 days in years divisible by 4, except centuries that 400 does not divide.
      {"2024-02-29", true},
      {"2026-02-29", false},
      {"2026-02-28", true},
      {"2000-02-29", true},
      {"1900-02-29", false},
      {"2100-02-29", false},
      {"2024-02-30", false},
      // The one form: four digits, two, two, with dashes between.
      {"2026-1-10", false},
      {"2026-01-1", false},
      {"26-01-10", false},
      {"2026/01/10", false},
      {"2026-01-10 ", false},
      {" 2026-01-10", false},
      {"2026-0a-10", false},
      {"+026-01-10", false},
      {"2026-01--1", false},
      {"20260110", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNightDate(c.text), c.date) << "'" << c.text << "'";
}

// Sets the time zone for one test and puts the old one back after it.
class LocalDate : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadZone = old != nullptr;
    if (old) oldZone = old;
  }
  void TearDown() override { Zone(hadZone ? oldZone.c_str() : nullptr); }
  static void Zone(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone ? zone : "");
#else
    if (zone)
      setenv("TZ", zone, 1);
    else
      unsetenv("TZ");
#endif
    tzset();
  }
  bool hadZone = false;
  std::string oldZone;
};

TEST_F(LocalDate, TheDateWhereTheSysopIs) {
  const struct {
    const char* zone;  // hours west of UTC, as the C library reads them
    int64_t seconds;
    const char* date;
  } cases[] = {
      {"UTC0", 0, "1970-01-01"},
      {"UTC0", 86399, "1970-01-01"},
      {"UTC0", 86400, "1970-01-02"},
      {"UTC0", 1709164800, "2024-02-29"},
      {"UTC0", 1772323200 - 1, "2026-02-28"},
      {"UTC0", 1772323200, "2026-03-01"},
      {"UTC0", 951868800 - 1, "2000-02-29"},
      {"UTC0", 2147472000, "2038-01-19"},
      // Five hours behind: the night before until five in the morning UTC.
      {"EST5", 0, "1969-12-31"},
      {"EST5", 5 * 3600 - 1, "1969-12-31"},
      {"EST5", 5 * 3600, "1970-01-01"},
      {"EST5", 1772323200 + 5 * 3600 - 1, "2026-02-28"},
      // Nine hours ahead: the next day from three in the afternoon UTC.
      {"JST-9", 15 * 3600 - 1, "1970-01-01"},
      {"JST-9", 15 * 3600, "1970-01-02"},
      {"JST-9", 1772323200 - 9 * 3600, "2026-03-01"},
  };
  for (const auto& c : cases) {
    Zone(c.zone);
    std::string date;
    EXPECT_TRUE(LocalDateAt(c.seconds, date)) << c.zone << " at " << c.seconds;
    EXPECT_EQ(date, c.date) << c.zone << " at " << c.seconds;
    EXPECT_TRUE(IsNightDate(date)) << c.zone << " at " << c.seconds;
  }
}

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
