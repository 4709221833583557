// Opening a game world and reading its records a chunk at a time.
#include "companion/world.h"

#include "common/file_names.h"
#include "companion/output.h"
#include "data/game_files.h"

// On success the caller owns the open handle and must pass the world to CloseWorld; on failure it
// is already closed and the reason printed under the command's name.
bool OpenWorldFor(const char* command, const std::string& dir, World& world) {
  const FileName name = MatchFileName(dir.c_str(), GameFileName);
  world.path = dir.empty() ? std::string(name.text) : dir + "/" + name.text;
  int64_t size = 0;
  int osError = OsOpen(world.path.c_str(), OpenRead, RegularFile, &world.handle);
  if (!osError) osError = OsFileSize(world.handle, &size);
  if (osError) {
    CloseWorld(world);
    WriteErr(std::string(command) + ": cannot read " + world.path + ": " +
             (osError == OsNotAFile ? "not a regular file" : SystemReason(osError)));
    return false;
  }
  // Only whole records are counted; leftover bytes at the end go into `stray`.
  world.count = size / RecordSize;
  world.stray = size % RecordSize;
  return true;
}

void CloseWorld(World& world) {
  if (world.handle != NoHandle) OsClose(world.handle);
  // Resetting the handle makes a second call do nothing.
  world.handle = NoHandle;
}

// On success `bytes` holds exactly `count` records starting at index `first`. A short read without
// a system error also fails, so callers never decode a partly filled buffer.
bool ReadRecordChunk(const char* command, const World& world, int64_t first, int64_t count, std::string& bytes) {
  bytes.resize(static_cast<size_t>(count * RecordSize));
  size_t done = 0;
  const int osError = OsReadAt(world.handle, &bytes[0], bytes.size(), first * RecordSize, &done);
  if (osError == 0 && done == bytes.size()) return true;
  WriteErr(std::string(command) + ": cannot read " + world.path + ": " +
           (osError ? SystemReason(osError) : "the file shrank while it was read"));
  return false;
}
