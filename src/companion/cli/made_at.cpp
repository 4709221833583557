#include "companion/cli/made_at.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct Civil {
  int64_t year;
  int month, day, hour, minute, second;
};

// Days since 1970 to a date of the proleptic Gregorian calendar, in whole
// numbers, so that no platform's time functions or zone come into it.
Civil civilOf(int64_t seconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  Civil c;
  c.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yearOfEra + era * 400 + (c.month <= 2);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

}  // namespace

int64_t MadeAt() {
  // A value that is not a whole number of seconds in the years 1970 to
  // 9999 is no time to make a page at; the clock is taken instead.
  if (const char* given = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(given, &end, 10);
    if (*given && end && !*end && seconds >= 0 && seconds < 253402300800LL) return seconds;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

std::string Rfc3339Utc(int64_t seconds) {
  const Civil c = civilOf(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute, c.second);
  return text;
}

std::string ShownUtc(int64_t seconds) {
  const Civil c = civilOf(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d UTC", static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute);
  return text;
}
