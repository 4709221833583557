// Opening a game world and reading its records a chunk at a time.
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/file_names.h"
#include "companion/companion.h"
#include "data/game_files.h"

// The open turns away what is not a regular file with the "no such device"
// error; for a game file that means it is something else.
#ifdef _WIN32
static bool notAFile(int os_error) { return os_error == ERROR_NOT_READY; }
#else
static bool notAFile(int os_error) { return os_error == ENXIO; }
#endif

bool OpenWorldFor(const char* command, const std::string& dir, World& world) {
  const FileName name = MatchFileName(dir.c_str(), GameFileName);
  world.path = dir.empty() ? std::string(name.text) : dir + "/" + name.text;
  int64_t size = 0;
  int os_error = OsOpen(world.path.c_str(), OpenRead, RegularFile, &world.handle);
  if (!os_error) os_error = OsFileSize(world.handle, &size);
  if (os_error) {
    CloseWorld(world);
    WriteErr(std::string(command) + ": cannot read " + world.path + ": " +
             (notAFile(os_error) ? "not a regular file" : SystemReason(os_error)));
    return false;
  }
  world.count = size / RecordSize;
  world.stray = size % RecordSize;
  return true;
}

void CloseWorld(World& world) {
  if (world.handle != NoHandle) OsClose(world.handle);
  world.handle = NoHandle;
}

bool ReadRecordChunk(const char* command, const World& world, int64_t first, int64_t count, std::string& bytes) {
  bytes.resize(static_cast<size_t>(count * RecordSize));
  size_t done = 0;
  const int os_error = OsReadAt(world.handle, &bytes[0], bytes.size(), first * RecordSize, &done);
  if (os_error == 0 && done == bytes.size()) return true;
  WriteErr(std::string(command) + ": cannot read " + world.path + ": " +
           (os_error ? SystemReason(os_error) : "the file shrank while it was read"));
  return false;
}
