#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/os_confined_open.h"
#include "common/os_retry_posix.h"

namespace {

#ifdef O_PATH
constexpr int HoldFolder = O_PATH;
#else
constexpr int HoldFolder = O_RDONLY;
#endif

int folderHandle = -1;
std::string folderName;  // as the library names it

// Refused with `error`; what was opened is closed again.
int refuse(int fd, int error) {
  if (fd >= 0) ::close(fd);
  errno = error;
  return -1;
}

// The library's open, with its flags and mode, held to the folder.
int confinedOpen(const char* path, int flags, int mode) {
  const int extra = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (folderHandle < 0) return refuse(-1, EPERM);
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  // The folder itself, opened to sync it after a file is made or removed.
  if (folderName == path)
    return reading ? OsOpenRetrying(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0)
                   : refuse(-1, EISDIR);
  // The random source that seeds a journal's checksums.
  if (std::strcmp(path, "/dev/urandom") == 0) {
    if (!reading) return refuse(-1, EPERM);
    const int fd = OsOpenRetrying(AT_FDCWD, path, O_RDONLY | extra, 0);
    struct stat info;
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || major(info.st_rdev) != 1 || minor(info.st_rdev) != 9)
      return refuse(fd, ENXIO);
    return fd;
  }
  // A name directly in the folder, and nothing else.
  const size_t length = folderName.size();
  const size_t start = length == 1 ? 1 : length + 1;  // "/" holds "/name"
  if (std::strncmp(path, folderName.c_str(), length) != 0 || (length != 1 && path[length] != '/') || !path[start] ||
      std::strchr(path + start, '/'))
    return refuse(-1, EPERM);
  const int fd = OsOpenRetrying(folderHandle, path + start, flags | extra, mode);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0) return refuse(fd, errno);
  if (!S_ISREG(info.st_mode)) return refuse(fd, S_ISDIR(info.st_mode) ? EISDIR : ENXIO);
  // Only the open was not to block; reads and writes go on as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OsConfineOpensToFolderOf(const char* file) {
  OsReleaseConfinedOpens();
  const char* slash = std::strrchr(file, '/');
  if (!slash) return EINVAL;  // the library names files by their full paths
  const std::string folder = slash == file ? "/" : std::string(file, static_cast<size_t>(slash - file));
  // Held only to resolve names from: a folder the account may search but
  // not list still serves.
  const int fd = OsOpenRetrying(AT_FDCWD, folder.c_str(), HoldFolder | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return errno;
  folderHandle = fd;
  folderName = folder;
  return 0;
}

void OsReleaseConfinedOpens() {
  if (folderHandle >= 0) ::close(folderHandle);
  folderHandle = -1;
  folderName.clear();
}

OsConfinedOpenCall OsConfinedOpen() { return {"open", reinterpret_cast<void (*)(void)>(&confinedOpen)}; }
#endif
