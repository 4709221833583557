#include <cerrno>
#include <cstdio>

#include "companion/companion.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32
static int syncFile(OsHandle handle) {
  return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) ? 0 : static_cast<int>(GetLastError());
}
static int replaceFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : static_cast<int>(GetLastError());
}
static int processId() { return static_cast<int>(GetCurrentProcessId()); }
constexpr int NameTaken = ERROR_FILE_EXISTS;
constexpr int NoSpace = ERROR_DISK_FULL;
static void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }
#else
static int syncFile(OsHandle handle) { return ::fsync(static_cast<int>(handle)) == 0 ? 0 : errno; }
static int replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
static int processId() { return static_cast<int>(::getpid()); }
constexpr int NameTaken = EEXIST;
constexpr int NoSpace = ENOSPC;
static void removeFile(const std::string& path) { ::unlink(path.c_str()); }
#endif

bool BeginNewFile(NewFile& file, const std::string& path, bool replace, std::string& error) {
  file = NewFile{};
  file.path = path;
  int os_error = 0;
  if (!replace) {
    os_error = OsOpen(path.c_str(), OpenCreateNew, RegularFile, &file.handle);
    if (os_error == NameTaken) {
      file.existed = true;
      error = path + " exists";
      return false;
    }
  } else {
    // A name of our own beside the target: never one that someone else
    // could have put there first.
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.temp = path + ".new-" + std::to_string(processId()) + "-" + std::to_string(attempt);
      os_error = OsOpen(file.temp.c_str(), OpenCreateNew, RegularFile, &file.handle);
      if (os_error != NameTaken) break;
    }
  }
  if (os_error) {
    error = "cannot create " + (file.temp.empty() ? path : file.temp) + ": " + SystemReason(os_error);
    return false;
  }
  return true;
}

void WriteNewFile(NewFile& file, const void* data, size_t size) {
  if (file.error) return;
  size_t done = 0;
  file.error = OsWrite(file.handle, data, size, &done);
  if (!file.error && done < size) file.error = NoSpace;
}

bool CommitNewFile(NewFile& file, std::string& error) {
  if (!file.error) file.error = syncFile(file.handle);
  const int close_error = OsClose(file.handle);
  file.handle = NoHandle;
  if (!file.error) file.error = close_error;
  if (!file.error && !file.temp.empty()) file.error = replaceFile(file.temp, file.path);
  if (!file.error) return true;
  error = "cannot write " + file.path + ": " + SystemReason(file.error);
  removeFile(file.temp.empty() ? file.path : file.temp);
  return false;
}
