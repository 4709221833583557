/*
 * Splits and joins paths as plain text, without asking the file system, so a path need not exist.
 */
#include "common/path_parts.h"

std::string NameOf(const std::string& path) {
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\:");
#else
  const size_t slash = path.find_last_of('/');
#endif
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinedPath(const std::string& dir, const std::string& name, char separator) {
  if (dir.empty()) return name;
#ifdef _WIN32
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
#else
  if (dir.back() == '/') return dir + name;
#endif
  return dir + separator + name;
}

std::string DirectoryOf(const std::string& path) {
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  // The index a root separator would have. In "C:\a.txt" the slash is at 2, equal to `top`, so
  // "C:\" keeps it; in "C:\dir\a.txt" it is at 6, giving "C:\dir".
  const size_t top = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  return slash == top ? path.substr(0, top + 1) : path.substr(0, slash);
#else
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
#endif
}
