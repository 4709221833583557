/*
 * Writes a file in steps: BeginNewFile creates it, WriteNewFile adds to it, and CommitNewFile or
 * DiscardNewFile ends it. The first failed write is kept in the NewFile and makes later writes do
 * nothing, so callers may check once, at the commit. When replacing, the target stays untouched
 * until the finished file is renamed over it.
 */
#include "companion/new_file.h"

#include "companion/output.h"

bool BeginNewFile(NewFile& file, const std::string& path, bool replace, std::string& error) {
  file = NewFile{};
  file.path = path;
  int osError = 0;
  if (!replace) {
    osError = OsOpen(path.c_str(), OpenCreateNew, RegularFile, &file.handle);
    if (osError == OsNameTaken) {
      file.existed = true;
      error = path + " exists";
      return false;
    }
  } else {
    // A name of our own beside the target: never one that someone else
    // could have put there first.
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.temp = path + ".new-" + std::to_string(OsProcessId()) + "-" + std::to_string(attempt);
      osError = OsOpen(file.temp.c_str(), OpenCreateNew, RegularFile, &file.handle);
      if (osError != OsNameTaken) break;
    }
  }
  // Also reached when all 100 names were taken.
  if (osError) {
    error = "cannot create " + (file.temp.empty() ? path : file.temp) + ": " + SystemReason(osError);
    return false;
  }
  return true;
}

void WriteNewFile(NewFile& file, const void* data, size_t size) {
  if (file.error) return;
  size_t done = 0;
  file.error = OsWrite(file.handle, data, size, &done);
  // A short write without an error is counted as a full disk.
  if (!file.error && done < size) file.error = OsNoSpace;
}

bool CommitNewFile(NewFile& file, std::string& error) {
  // Synced before the rename, so that the target's name does not get contents still unwritten.
  if (!file.error) file.error = OsSync(file.handle);
  const int closeError = OsClose(file.handle);
  file.handle = NoHandle;
  if (!file.error) file.error = closeError;
  if (!file.error && !file.temp.empty()) file.error = OsReplace(file.temp.c_str(), file.path.c_str());
  if (!file.error) return true;
  error = "cannot write " + file.path + ": " + SystemReason(file.error);
  OsRemove((file.temp.empty() ? file.path : file.temp).c_str());
  return false;
}

// Only for a file begun and not committed: without a temporary name this removes `path` itself.
void DiscardNewFile(NewFile& file) {
  if (file.handle != NoHandle) OsClose(file.handle);
  file.handle = NoHandle;
  OsRemove((file.temp.empty() ? file.path : file.temp).c_str());
}
