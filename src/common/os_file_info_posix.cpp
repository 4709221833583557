#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_file_info.h"
#include "common/os_stat_posix.h"

static OsEntryKind kindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryFile;
  if (S_ISDIR(info.st_mode)) return EntryDirectory;
  if (S_ISCHR(info.st_mode)) return OsIsMemoryDevice(info.st_rdev) ? EntryMemoryDevice : EntryDevice;
  if (S_ISBLK(info.st_mode)) return EntryDevice;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return EntryPipeOrSocket;
  return EntryOther;
}

OsFileInfo OsFileInfoOf(const struct stat& st) {
  OsFileInfo info = {};
  info.link = S_ISLNK(st.st_mode);
  info.kind = info.link ? EntryOther : kindOf(st);
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.mode = st.st_mode & 07777;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  return info;
}

int OsLookAt(const char* path, bool followLink, OsFileInfo* info) {
  struct stat st;
  if ((followLink ? ::stat(path, &st) : ::lstat(path, &st)) != 0) return errno;
  *info = OsFileInfoOf(st);
  return 0;
}

int OsFileModified(OsHandle handle, int64_t* seconds) {
  struct stat st;
  if (::fstat(static_cast<int>(handle), &st) != 0) return errno;
  *seconds = static_cast<int64_t>(st.st_mtime);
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

// The most groups an account may be in for a switch to take them all.
constexpr int MostGroups = 1024;

static bool holdsExactly(const gid_t* wanted, int count) {
  static gid_t held[MostGroups];
  if (::getgroups(MostGroups, held) != count) return false;
  for (int i = 0; i < count; ++i) {
    bool found = false;
    for (int j = 0; j < count && !found; ++j) found = held[j] == wanted[i];
    if (!found) return false;
  }
  return true;
}

// Exactly the owner or nothing: its uid, its own group and its supplementary
// groups, none of root's, checked once made. An owner with no account has no
// groups of its own to take.
int OsBecomeOwner(const OsFileInfo& directory) {
  const uid_t uid = directory.owner;
  const passwd* account = ::getpwuid(uid);
  if (!account) return OsNoAccount;
  const gid_t gid = account->pw_gid;
  static gid_t groups[MostGroups];
  int count = MostGroups;
  if (::getgrouplist(account->pw_name, gid, groups, &count) < 0) return EPERM;  // more groups than it can take
  if (::setgroups(static_cast<size_t>(count), groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return errno;
  uid_t realUid = static_cast<uid_t>(-1), effectiveUid = realUid, savedUid = realUid;
  gid_t realGid = static_cast<gid_t>(-1), effectiveGid = realGid, savedGid = realGid;
  const bool exact = ::getresuid(&realUid, &effectiveUid, &savedUid) == 0 &&
                     ::getresgid(&realGid, &effectiveGid, &savedGid) == 0 && realUid == uid && effectiveUid == uid &&
                     savedUid == uid && realGid == gid && effectiveGid == gid && savedGid == gid &&
                     holdsExactly(groups, count);
  // ... and the switch must not be undoable.
  if (!exact || ::setuid(0) == 0) return EPERM;
  return 0;
}
#endif
