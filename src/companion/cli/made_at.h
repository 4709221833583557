// When a page or feed is made: now, or the time SOURCE_DATE_EPOCH gives
// (seconds since 1970, UTC), so that the same history makes the same bytes
// on every machine and in every test. Shown in UTC, which every platform
// and reader agrees on.
#pragma once

#include <cstdint>
#include <string>

int64_t MadeAt();

// `seconds` since 1970 as RFC 3339 in UTC, "2026-01-13T05:00:00Z".
std::string Rfc3339Utc(int64_t seconds);
// The same for people: "2026-01-13 05:00 UTC".
std::string ShownUtc(int64_t seconds);
