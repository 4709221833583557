/*
 * Carries out the platform calls with Win32: it enters a folder, finds the program's own folder,
 * runs a child program and reads a file's time. Failures come back as GetLastError codes, fetched
 * before any cleanup call can replace them. No account is ever changed, so both ways of entering a
 * folder are the same call, and the log functions do nothing.
 */
#ifdef _WIN32
#include <windows.h>

#include <algorithm>

#include "common/io_error.h"
#include "common/os_night.h"
#include "common/path_parts.h"

// Windows has no link race of this kind to guard against for a scheduler's
// account, and no root: the folder is simply entered.
bool OsEnterDirectory(const std::string& path, EnteredDirectory& entered) {
  entered = EnteredDirectory{};
  entered.stoppedAt = path;
  // An empty path means the working directory, so it counts as entered without a system call.
  if (path.empty() || SetCurrentDirectoryA(path.c_str())) return true;
  entered.osError = static_cast<int>(GetLastError());
  return false;
}

bool OsEnterDirectoryAsRoot(const std::string& path, EnteredDirectory& entered) {
  return OsEnterDirectory(path, entered);
}

int RefusalCode(RunAccount, int) { return IoAccessDenied; }

int OsOwnProgramDirectory(std::string& folder) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return static_cast<int>(GetLastError());
  // At a drive's top, "C:\", which names that top where "C:" would not.
  folder = DirectoryOf(std::string(path, n));
  return 0;
}

int OsRunProgram(const std::string& program, size_t most, std::string& out, int& status, int& signal) {
  status = signal = 0;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return static_cast<int>(GetLastError());
  // Both pipe ends were made inheritable. The child needs only the write end, so the read end is
  // taken out of inheritance.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nullIn =
      CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (nullIn == INVALID_HANDLE_VALUE) {
    const int error = static_cast<int>(GetLastError());
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return error;
  }
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullIn;
  start.hStdOutput = outWrite;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Quoted so that a path with spaces stays one argument. CreateProcessA takes a writable buffer,
  // hence the named string.
  std::string command = "\"" + program + "\"";
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
  const int startError = started ? 0 : static_cast<int>(GetLastError());
  // Must come before the read loop: while this process holds a write end, ReadFile would never
  // report the end of the output.
  CloseHandle(outWrite);
  CloseHandle(nullIn);
  if (started) {
    char buffer[4096];
    DWORD n = 0;
    // Reads on past `most` and drops the surplus; a child facing a full pipe would block, and the
    // wait below would never end. With `most` 5000 and two full reads, 4096 bytes are kept, then
    // 904.
    while (ReadFile(outRead, buffer, sizeof buffer, &n, nullptr) && n > 0)
      if (out.size() < most) out.append(buffer, std::min(static_cast<size_t>(n), most - out.size()));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(outRead);
  return startError;
}

int OsPathModified(const char* path, int64_t* seconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return static_cast<int>(GetLastError());
  // For example, 116444736000000000 ticks make 11644473600 seconds, which gives 0, the start of
  // 1970.
  const uint64_t ticks =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // 100-nanosecond ticks since 1601.
  *seconds = static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
  return 0;
}

void OsOpenSystemLog(const char*) {}
void OsSystemLog(LogPriority, const std::string&) {}
std::string OsProgramFile(const std::string& folder, const char* name) {
  return JoinedPath(folder, name, '\\') + ".exe";
}

bool OsIsLinkOrNotFolder(int osError) { return osError == ERROR_DIRECTORY; }
#endif
