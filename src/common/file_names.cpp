#include "common/file_names.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
void MatchFileNames(const std::string&, std::string*, int) {}
#else
#include <dirent.h>

static bool sameLetters(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

void MatchFileNames(const std::string& dir, std::string* names, int count) {
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;  // the opens that follow report what is wrong
  std::vector<std::string> found(static_cast<size_t>(count));
  std::vector<bool> exact(static_cast<size_t>(count), false);
  while (const dirent* entry = ::readdir(listing)) {
    for (int i = 0; i < count; ++i) {
      if (exact[i] || !sameLetters(entry->d_name, names[i])) continue;
      if (names[i] == entry->d_name)
        exact[i] = true;
      else if (found[i].empty() || std::strcmp(entry->d_name, found[i].c_str()) < 0)
        found[i] = entry->d_name;
    }
  }
  ::closedir(listing);
  for (int i = 0; i < count; ++i)
    if (!exact[i] && !found[i].empty()) names[i] = found[i];
}
#endif
