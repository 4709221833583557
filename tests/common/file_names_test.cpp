#include "common/file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

#ifndef _WIN32  // names that differ only in case
// More names than one pass over the directory takes: each is looked up.
TEST(MatchFileNames, EveryNameIsLookedUpHoweverMany) {
  ScratchDir dir;
  const struct {
    const char* wanted;
    const char* present;  // nullptr: nothing by that name in any case
    const char* found;
  } cases[] = {
      {"A.DAT", "a.dat", "a.dat"}, {"B.DAT", "B.DAT", "B.DAT"}, {"C.DAT", nullptr, "C.DAT"},
      {"D.DAT", "d.Dat", "d.Dat"}, {"E.DAT", "e.dat", "e.dat"}, {"F.DAT", "f.DAT", "f.DAT"},
      {"G.DAT", nullptr, "G.DAT"}, {"H.DAT", "h.dat", "h.dat"}, {"I.DAT", "i.DaT", "i.DaT"},
  };
  constexpr int Count = sizeof cases / sizeof cases[0];
  FileName names[Count] = {};
  for (int i = 0; i < Count; ++i) {
    if (cases[i].present) WriteFileBytes(dir / cases[i].present, "");
    std::strcpy(names[i].text, cases[i].wanted);
  }
  MatchFileNames(dir.path.c_str(), names, Count);
  for (int i = 0; i < Count; ++i) EXPECT_STREQ(names[i].text, cases[i].found) << cases[i].wanted;
}
#endif

}  // namespace
