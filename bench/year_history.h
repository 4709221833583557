// A year of nightly history over the sample world in a folder, shared by the
// benchmarks that read or add to one: 365 nights recorded one after another,
// on each of which about one player in five plays and changes score and cash.
#pragma once

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "data/entity_record.h"

// The night DAY of YEAR, day 0 being January 1st.
inline std::string NightOfYear(int year, int day) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (day >= days[month]) day -= days[month++];
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month + 1, day + 1);
  return text;
}

// The next night of a world: about one player in five plays, and changes
// score and cash, drawn from SEED.
inline void PlayANight(std::string& world, unsigned& seed) {
  for (int64_t i = 1; i < static_cast<int64_t>(world.size() / RecordSize); ++i) {
    EntityRecord r = DecodeRecord(&world[0], i);
    if (Get(r.Kind) != KindHuman) continue;
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 5 != 0) continue;
    Set(r.Score, Get(r.Score) + static_cast<int32_t>((seed >> 8) % 5000));
    Set(r.Cash, Get(r.Cash) + static_cast<int32_t>((seed >> 4) % 9000) - 4000);
    EncodeRecord(r, &world[0], i);
  }
}

// Records the 365 nights from January 1st of YEAR into DIR/history.sqlite,
// changing DIR/User.dat before each, and returns the number of players. The
// same world and seed make the same year. With NIGHTS, only the first
// NIGHTS of them, and SEED, where given, goes on from there.
inline int RecordYear(const std::string& companion, const std::string& dir, int year, int nights = 365,
                      unsigned* seed = nullptr) {
  std::string world = ReadWhole(dir + "/User.dat");
  unsigned own = 7;
  unsigned& drawn = seed ? *seed : own;
  drawn = 7;
  for (int night = 0; night < nights; ++night) {
    PlayANight(world, drawn);
    WriteWhole(dir + "/User.dat", world);
    TimedRunIn(dir, {companion, "record", dir, "--night", NightOfYear(year, night)});
  }
  int humans = 0;
  for (int64_t i = 1; i < static_cast<int64_t>(world.size() / RecordSize); ++i)
    humans += Get(DecodeRecord(&world[0], i).Kind) == KindHuman;
  return humans;
}
