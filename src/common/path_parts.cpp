#include "common/path_parts.h"

std::string DirectoryOf(const std::string& path) {
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  const size_t top = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  return slash == top ? path.substr(0, top + 1) : path.substr(0, slash);
#else
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
#endif
}
