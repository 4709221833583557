/*
 * Opens a file by path or within a folder, then reads it through one shared routine. `osError`
 * carries the state: each step runs only while it is zero, and its final value decides between
 * read and failed.
 */
#include "companion/cli/small_file.h"

#include "common/os_file.h"
#include "common/os_file_info.h"

namespace {

// The file opened (or not, with `osError`), read whole.
SmallFileResult readOpened(OsHandle handle, int64_t most, std::string& text, int& osError) {
  if (osError == OsNoEntry) return SmallFileMissing;
  int64_t size = 0;
  if (!osError) osError = OsFileSize(handle, &size);
  // Tested before the text is sized, so `most` bounds the memory used; a file of exactly `most`
  // bytes is still read.
  if (!osError && size > most) {
    OsClose(handle);
    return SmallFileTooLarge;
  }
  if (!osError) {
    text.resize(static_cast<size_t>(size));
    size_t done = 0;
    osError = OsReadAt(handle, &text[0], text.size(), 0, &done);
    // Keeps just the bytes reported as read, should the file have shrunk since it was measured.
    text.resize(done);
  }
  if (handle != NoHandle) OsClose(handle);
  return osError ? SmallFileFailed : SmallFileRead;
}

}  // namespace

SmallFileResult ReadSmallFile(const std::string& path, int64_t most, std::string& text, int& osError) {
  text.clear();
  OsHandle handle = NoHandle;
  osError = OsOpen(path.c_str(), OpenRead, RegularFile, &handle);
  return readOpened(handle, most, text, osError);
}

SmallFileResult ReadSmallFileIn(const OsFolder& folder, const std::string& name, int64_t most, std::string& text,
                                int& osError) {
  text.clear();
  OsHandle handle = NoHandle;
  osError = OsOpenIn(folder, name.c_str(), OpenRead, &handle);
  return readOpened(handle, most, text, osError);
}
