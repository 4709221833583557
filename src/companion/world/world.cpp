// Opening a game world and reading its records a chunk at a time.
#include "companion/world/world.h"

#include <cstring>

#include "common/file_names.h"
#include "common/letter_case.h"
#include "common/os_file_info.h"
#include "common/path_parts.h"
#include "common/process_start.h"
#include "companion/cli/output.h"
#include "data/game_files.h"

// Opens a game file, splits its length into whole records and stray bytes, and reads chunks of
// records by position through the one handle kept in World. A caller that must not read during a
// maintenance run takes LockWorld before OpenWorld, since opening does not lock. Both destructors
// go through the explicit release functions, which reset the handle so that an early release and
// the later destructor do not clash. NamesGameFile stands apart: it works on paths alone and needs
// no open world.
World::~World() { CloseWorld(*this); }

WorldLock::~WorldLock() { UnlockWorld(*this); }

void UnlockWorld(WorldLock& lock) {
  LetGoRunLock(lock.handle);
  lock.handle = NoHandle;
}

bool LockWorld(const std::string& dir, int64_t waitSeconds, WorldLock& lock, std::string& error) {
  // Only a busy lock fails; any other result, even a lock that could not be taken, lets the caller
  // go on. The wait is passed in milliseconds, 30 s as 30000, and the product must fit an int.
  if (HoldRunLock(dir.c_str(), static_cast<int>(waitSeconds * 1000), &lock.handle) != RunLockBusy) return true;
  error = ShownPath(dir.empty() ? "." : dir) + " is held by a maintenance run that has not ended in " +
          std::to_string(waitSeconds) + " s; nothing was read";
  return false;
}

bool OpenWorld(const std::string& dir, World& world, std::string& error) {
  const FileName name = MatchFileName(dir.c_str(), GameFileName);
  world.path = JoinedPath(dir, name.text);
  int64_t size = 0;
  int osError = OsOpen(world.path.c_str(), OpenRead, RegularFile, &world.handle);
  if (!osError) osError = OsFileSize(world.handle, &size);
  if (osError) {
    // Also covers a file that opened but whose size could not be read.
    CloseWorld(world);
    error = "cannot read " + ShownPath(world.path) + ": " +
            (osError == OsNotAFile ? "not a regular file" : SystemReason(osError));
    return false;
  }
  // A file of 665 bytes gives count 3 and stray 5.
  world.count = size / RecordSize;
  world.stray = size % RecordSize;
  return true;
}

void CloseWorld(World& world) {
  if (world.handle != NoHandle) OsClose(world.handle);
  world.handle = NoHandle;
}

bool ReadRecordChunk(const World& world, int64_t first, int64_t count, std::string& bytes, std::string& error) {
  bytes.resize(static_cast<size_t>(count * RecordSize));
  size_t done = 0;
  const int osError = OsReadAt(world.handle, &bytes[0], bytes.size(), first * RecordSize, &done);
  // A short read without a system error also fails, so `bytes` may be decoded only after true.
  if (osError == 0 && done == bytes.size()) return true;
  error = "cannot read " + ShownPath(world.path) + ": " +
          (osError ? SystemReason(osError) : "the file shrank while it was read");
  return false;
}

static bool sameLetters(const std::string& a, const char* b) {
  return SameIgnoringCase(a.data(), a.size(), b, std::strlen(b));
}

bool NamesGameFile(const std::string& path, const std::string& worldDir, std::string& reason) {
  std::string name = NameOf(path);
  // Cut before the name is trimmed: "w/User.dat." must give "w/", but the trimmed length would
  // leave "w/U".
  const std::string dir = path.substr(0, path.size() - name.size());  // with its separator
  // Windows drops trailing dots and spaces from a name: "User.dat." is User.dat.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  for (const char* own : {GameFileName, ScoreListName, UserListName}) {
    if (!sameLetters(name, own)) continue;
    OsFileInfo target, world, game;
    if (OsLookAt(dir.empty() ? "." : dir.c_str(), true, &target) == 0 &&
        OsLookAt(worldDir.empty() ? "." : worldDir.c_str(), true, &world) == 0 && target.device == world.device &&
        target.inode == world.inode) {
      reason = std::string("it is the game world's own ") + own;
      return true;
    }
    // Another world is a directory with a game file of its own; anywhere
    // else (a web folder) the names are anyone's.
    const FileName found = MatchFileName(dir.c_str(), GameFileName);
    // The link itself is looked at, so a dangling User.dat link still marks a world.
    if (OsLookAt((dir + found.text).c_str(), false, &game) != 0) return false;
    reason = std::string("it is another game world's own ") + own;
    return true;
  }
  return false;
}
