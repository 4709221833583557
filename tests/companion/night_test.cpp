// Nights are named by local dates: which texts are dates, and which date a
// moment falls on where the sysop is.
#include "companion/night.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(LocalDateAt(c.seconds), c.date) << c.zone << " at " << c.seconds;
    EXPECT_TRUE(IsNightDate(LocalDateAt(c.seconds))) << c.zone << " at " << c.seconds;
  }
  // Tonight is the date of now (of a moment just before or after the call,
  // should midnight fall in between).
  Zone("UTC0");
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const std::string tonight = Tonight();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_TRUE(tonight == LocalDateAt(before) || tonight == LocalDateAt(after)) << tonight;
}

}  // namespace
