/*
 * Opens the path, takes the size from the open handle and reads the file in a single call, so that
 * a file above the caller's cap is refused before any buffer grows to its size.
 */
#include "companion/cli/small_file.h"

#include "common/os_file.h"
#include "common/os_file_info.h"

SmallFileResult ReadSmallFile(const std::string& path, int64_t most, std::string& text, int& osError) {
  text.clear();
  OsHandle handle = NoHandle;
  osError = OsOpen(path.c_str(), OpenRead, RegularFile, &handle);
  if (osError == OsNoEntry) return SmallFileMissing;
  int64_t size = 0;
  if (!osError) osError = OsFileSize(handle, &size);
  if (!osError && size > most) {
    OsClose(handle);
    return SmallFileTooLarge;
  }
  if (!osError) {
    text.resize(static_cast<size_t>(size));
    size_t done = 0;
    osError = OsReadAt(handle, &text[0], text.size(), 0, &done);
    // A read that ends early leaves only the bytes that came, not the zeros resize put there.
    text.resize(done);
  }
  if (handle != NoHandle) OsClose(handle);
  return osError ? SmallFileFailed : SmallFileRead;
}
