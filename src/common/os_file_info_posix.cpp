#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_file_info.h"

// The memory devices on Linux, by number (major 1): null 3, zero 5, full 7.
static bool isMemoryDevice(dev_t device) {
  return ::major(device) == 1 && (::minor(device) == 3 || ::minor(device) == 5 || ::minor(device) == 7);
}

static OsEntryKind kindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryFile;
  if (S_ISDIR(info.st_mode)) return EntryDirectory;
  if (S_ISCHR(info.st_mode)) return isMemoryDevice(info.st_rdev) ? EntryMemoryDevice : EntryDevice;
  if (S_ISBLK(info.st_mode)) return EntryDevice;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return EntryPipeOrSocket;
  return EntryOther;
}

int OsLookAt(const char* path, bool followLink, OsFileInfo* info) {
  struct stat st;
  if ((followLink ? ::stat(path, &st) : ::lstat(path, &st)) != 0) return errno;
  info->link = S_ISLNK(st.st_mode);
  info->kind = info->link ? EntryOther : kindOf(st);
  info->device = st.st_dev;
  info->inode = st.st_ino;
  info->mode = st.st_mode & 07777;
  info->owner = st.st_uid;
  info->group = st.st_gid;
  return 0;
}

int OsKeepModeAndGroup(OsHandle handle, const OsFileInfo& old) {
  const int fd = static_cast<int>(handle);
  // A group this account may not give is no failure: the file keeps its own.
  if (::fchown(fd, static_cast<uid_t>(-1), old.group) != 0 && errno != EPERM) return errno;
  // Set-id bits are not copied onto a page of text.
  return ::fchmod(fd, old.mode & 01777) == 0 ? 0 : errno;
}

int OsMayReadWrite(const char* path) { return ::access(path, R_OK | W_OK) == 0 ? 0 : errno; }

int OsMayCreateIn(const char* dir) { return ::access(*dir ? dir : ".", W_OK | X_OK) == 0 ? 0 : errno; }

int OsReadLink(const char* path, char* target, int size) {
  const ssize_t n = ::readlink(path, target, static_cast<size_t>(size - 1));
  if (n < 0) return errno;
  target[n] = '\0';
  return 0;
}

const int OsNoEntry = ENOENT;
const int OsNoAccount = ESRCH;

bool OsIsAdministrator() { return ::geteuid() == 0; }

int OsBecomeOwner(const OsFileInfo& directory) {
  const passwd* account = ::getpwuid(directory.owner);
  if (!account) return OsNoAccount;
  if (::initgroups(account->pw_name, account->pw_gid) != 0 || ::setgid(account->pw_gid) != 0 ||
      ::setuid(directory.owner) != 0)
    return errno;
  return 0;
}
#endif
