/*
 * Finds the spelling under which files exist on disk, by comparing each directory entry with the
 * wanted names. Larger lists are split into groups, each with its own pass, and on Windows the
 * names stay untouched.
 */
#include "common/file_names.h"

#include <cstring>

#include "common/letter_case.h"

FileName MatchFileName(const char* dir, const char* name) {
  FileName found{};
  std::strncpy(found.text, name, FileNameSpace - 1);
  MatchFileNames(dir, &found, 1);
  return found;
}

#ifdef _WIN32
void MatchFileNames(const char*, FileName*, int) {}
#else
#include <dirent.h>

static bool sameLetters(const char* a, const char* b) { return SameIgnoringCase(a, std::strlen(a), b, std::strlen(b)); }

// Up to MostAtOnce names in one pass over the directory.
constexpr int MostAtOnce = 4;

static void matchSome(const char* dir, FileName* names, int count) {
  DIR* listing = ::opendir(*dir ? dir : ".");
  if (!listing) return;  // the opens that follow report what is wrong
  FileName found[MostAtOnce] = {};
  bool exact[MostAtOnce] = {};
  while (const dirent* entry = ::readdir(listing)) {
    // A longer entry would not fit the buffer it may be copied to.
    if (std::strlen(entry->d_name) >= FileNameSpace) continue;
    for (int i = 0; i < count; ++i) {
      if (exact[i] || !sameLetters(entry->d_name, names[i].text)) continue;
      if (std::strcmp(entry->d_name, names[i].text) == 0)
        exact[i] = true;
      else if (!found[i].text[0] || std::strcmp(entry->d_name, found[i].text) < 0)
        std::strcpy(found[i].text, entry->d_name);
    }
  }
  ::closedir(listing);
  // Names are replaced only after the whole pass, because an exact match may come after one that
  // differs in case and is tested against the original spelling.
  for (int i = 0; i < count; ++i)
    if (!exact[i] && found[i].text[0]) names[i] = found[i];
}

// Six names take two passes, the first for four and the second for two.
void MatchFileNames(const char* dir, FileName* names, int count) {
  for (int first = 0; first < count; first += MostAtOnce)
    matchSome(dir, names + first, count - first < MostAtOnce ? count - first : MostAtOnce);
}
#endif
