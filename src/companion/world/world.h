// A game world opened for reading, its records read in fixed chunks so that
// memory stays flat whatever the file's size. A failure comes back as the
// words of the command's one-line error ("cannot read PATH: why").
#pragma once

#include <cstdint>
#include <string>

#include "common/os_file.h"
#include "data/entity_record.h"

// Closed when it goes, or earlier by CloseWorld.
struct World {
  std::string path;
  OsHandle handle = NoHandle;
  int64_t count = 0;  // whole records
  int64_t stray = 0;  // bytes after the last whole record
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();
};

// The game directory's lock, the maintenance's own, held while a command
// reads the game file to publish it: never a world halfway through a run's
// rewrite. Let go when it goes.
struct WorldLock {
  OsHandle handle = NoHandle;
  WorldLock() = default;
  WorldLock(const WorldLock&) = delete;
  WorldLock& operator=(const WorldLock&) = delete;
  ~WorldLock();
};

// How long a command waits by default for a run that holds the lock.
constexpr int64_t LockWaitSeconds = 30;

// Takes DIR's lock, waiting up to `waitSeconds` for a run that holds it to
// end; false, with `error`, where one still does. A directory that cannot
// be locked is read unlocked, as the maintenance runs in it.
bool LockWorld(const std::string& dir, int64_t waitSeconds, WorldLock& lock, std::string& error);
void UnlockWorld(WorldLock& lock);

// Opens DIR's game file, whatever the case of its name.
bool OpenWorld(const std::string& dir, World& world, std::string& error);
void CloseWorld(World& world);

// Whether `path` names one of a game world's own files (User.dat,
// SCORES.TXT or UserList.Txt, in any letter case, as the maintenance looks
// them up), which the companion never writes: in the world `worldDir`
// (the same directory, by identity, however it is spelled) or in another
// world, a directory that holds a User.dat of its own (in any case).
// Elsewhere they are ordinary names. `reason` says which, for the refusal.
bool NamesGameFile(const std::string& path, const std::string& worldDir, std::string& reason);

// Records are read and written this many at a time.
constexpr int64_t ChunkRecords = 1024;

// Reads records first..first+count-1 into `bytes`; false, with `error`, if
// they cannot be read whole.
bool ReadRecordChunk(const World& world, int64_t first, int64_t count, std::string& bytes, std::string& error);

// Calls visit(index, record) for records first..count-1 in order; false,
// with `error`, if a read fails.
template <typename Visit>
bool VisitRecords(const World& world, int64_t first, Visit visit, std::string& error) {
  std::string bytes;
  for (int64_t start = first; start < world.count; start += ChunkRecords) {
    const int64_t n = world.count - start < ChunkRecords ? world.count - start : ChunkRecords;
    if (!ReadRecordChunk(world, start, n, bytes, error)) return false;
    for (int64_t i = 0; i < n; ++i) visit(start + i, DecodeRecord(bytes.data(), i));
  }
  return true;
}
