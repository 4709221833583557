#include "companion/cli/new_file.h"

#include "common/os_file_info.h"
#include "companion/cli/output.h"

// Only a regular file, or a link, is ever replaced: renaming over a device,
// a FIFO or a socket would put a file in the place of something that the
// system or another program relies on (as root, /dev/null itself).
static bool replaceable(const std::string& path, bool& found, OsFileInfo& info) {
  found = OsLookAt(path.c_str(), true, &info) == 0;
  return !found || info.kind == EntryFile;
}

bool BeginNewFile(NewFile& file, const std::string& path, bool replace, std::string& error) {
  file = NewFile{};
  file.path = path;
  const std::string shown = ShownPath(path);
  int osError = 0;
  if (!replace) {
    osError = OsOpen(path.c_str(), OpenCreateNew, RegularFile, &file.handle);
    if (osError == OsNameTaken) {
      file.existed = true;
      error = shown + " exists";
      return false;
    }
  } else {
    bool found = false;
    OsFileInfo old;
    if (!replaceable(path, found, old)) {
      file.notAFile = true;
      error = "cannot replace " + shown + ": not a regular file";
      return false;
    }
    // A name of our own beside the target: never one that someone else
    // could have put there first.
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.temp = path + ".new-" + std::to_string(OsProcessId()) + "-" + std::to_string(attempt);
      osError = OsOpen(file.temp.c_str(), OpenCreateNew, RegularFile, &file.handle);
      if (osError != OsNameTaken) break;
    }
    // The file replaced keeps its mode and, where it may, its group; a new
    // one is made as any file is (0666 less the umask).
    if (!osError && found && (osError = OsKeepModeAndGroup(file.handle, old)) != 0) DiscardNewFile(file);
  }
  if (osError) {
    error = "cannot create " + shown + ": " + SystemReason(osError);
    return false;
  }
  return true;
}

void WriteNewFile(NewFile& file, const void* data, size_t size) {
  if (file.error) return;
  size_t done = 0;
  file.error = OsWrite(file.handle, data, size, &done);
  if (!file.error && done < size) file.error = OsNoSpace;
}

bool CommitNewFile(NewFile& file, std::string& error) {
  if (!file.error) file.error = OsSync(file.handle);
  const int closeError = OsClose(file.handle);
  file.handle = NoHandle;
  if (!file.error) file.error = closeError;
  bool found = false;
  OsFileInfo now;
  // Looked at again: something else may have taken the name meanwhile.
  if (!file.error && !file.temp.empty() && !replaceable(file.path, found, now)) {
    file.notAFile = true;
    error = "cannot replace " + ShownPath(file.path) + ": not a regular file";
    OsRemove(file.temp.c_str());
    return false;
  }
  if (!file.error && !file.temp.empty()) file.error = OsReplace(file.temp.c_str(), file.path.c_str());
  if (!file.error) return true;
  error = "cannot write " + ShownPath(file.path) + ": " + SystemReason(file.error);
  OsRemove((file.temp.empty() ? file.path : file.temp).c_str());
  return false;
}

void DiscardNewFile(NewFile& file) {
  if (file.handle != NoHandle) OsClose(file.handle);
  file.handle = NoHandle;
  OsRemove((file.temp.empty() ? file.path : file.temp).c_str());
}
