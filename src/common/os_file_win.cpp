#ifdef _WIN32
#include <windows.h>

#include "common/os_file.h"

static HANDLE win(OsHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// Handles are shared for reading, writing and deleting, as on POSIX: the
// game's files are never locked, so that the game's own tools are never
// stopped (the run's lock is a file of its own, see StartSafely).
static int openWith(const char* path, DWORD access, DWORD disposition, DWORD flags, OsHandle* handle) {
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                         flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *handle = NoHandle;
    return static_cast<int>(GetLastError());
  }
  *handle = reinterpret_cast<OsHandle>(h);
  return 0;
}

// The device type the system gives the handle, not its name: a console or a
// serial port could block a write or show the text on a screen.
bool OsIsNullDevice(OsHandle handle) {
  struct DeviceInformation {
    ULONG deviceType;
    ULONG characteristics;
  };
  struct IoStatus {
    union {
      LONG status;
      PVOID pointer;
    };
    ULONG_PTR information;
  };
  using QueryVolume = LONG(WINAPI*)(HANDLE, IoStatus*, PVOID, ULONG, int);
  constexpr int FileFsDeviceInformation = 4;
  constexpr ULONG FileDeviceNull = 0x15;
  static const QueryVolume query = reinterpret_cast<QueryVolume>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryVolumeInformationFile")));
  IoStatus io = {};
  DeviceInformation info = {};
  return query && query(win(handle), &io, &info, sizeof info, FileFsDeviceInformation) >= 0 &&
         info.deviceType == FileDeviceNull;
}

// Root and its links are a POSIX matter; Windows has no such start.
void OsTrustOnlyRootsLinks() {}
bool OsTakesUntrustedLink(const char*, const char*) { return false; }

int OsOpen(const char* path, OpenMode mode, OpenTarget target, OsHandle* handle) {
  static const DWORD access[] = {GENERIC_READ, GENERIC_READ | GENERIC_WRITE, GENERIC_WRITE, GENERIC_WRITE};
  static const DWORD disposition[] = {OPEN_EXISTING, OPEN_EXISTING, CREATE_ALWAYS, CREATE_NEW};
  int error = openWith(path, access[mode], disposition[mode], FILE_ATTRIBUTE_NORMAL, handle);
  // A directory passes for reading only, as on POSIX: nothing can be read
  // from it, and creating over one fails. Windows opens one only when asked.
  if (error == ERROR_ACCESS_DENIED && mode == OpenRead && target == FileOrDevice) {
    if (openWith(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, handle) != 0) return error;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(win(*handle), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    CloseHandle(win(*handle));
    *handle = NoHandle;
    return error;
  }
  if (error) return error;
  // A pipe is never a game file or a bulletin; NUL is a bulletin switched off.
  const DWORD type = GetFileType(win(*handle));
  if (type == FILE_TYPE_DISK || (type == FILE_TYPE_CHAR && target == FileOrDevice && OsIsNullDevice(*handle))) return 0;
  CloseHandle(win(*handle));
  *handle = NoHandle;
  return ERROR_NOT_READY;
}

int OsClose(OsHandle handle) { return CloseHandle(win(handle)) ? 0 : static_cast<int>(GetLastError()); }

int OsFileSize(OsHandle handle, int64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(win(handle), &length)) return static_cast<int>(GetLastError());
  *size = length.QuadPart;
  return 0;
}

static OVERLAPPED at(int64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

// Makes `call(done, &n)` (one transfer of the bytes from `done` on) until all
// `size` are through, the file ends or an error comes; *done tells how much
// got through before it.
template <typename Call>
static int transferAll(size_t size, size_t* done, Call call) {
  *done = 0;
  while (*done < size) {
    DWORD n = 0;
    if (!call(*done, &n)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return static_cast<int>(error);
    }
    if (n == 0) break;
    *done += n;
  }
  return 0;
}

int OsReadAt(OsHandle handle, void* data, size_t size, int64_t offset, size_t* done) {
  char* p = static_cast<char*>(data);
  return transferAll(size, done, [&](size_t from, DWORD* n) {
    OVERLAPPED where = at(offset + static_cast<int64_t>(from));
    return ReadFile(win(handle), p + from, static_cast<DWORD>(size - from), n, &where);
  });
}

int OsWriteAt(OsHandle handle, const void* data, size_t size, int64_t offset, size_t* done) {
  const char* p = static_cast<const char*>(data);
  return transferAll(size, done, [&](size_t from, DWORD* n) {
    OVERLAPPED where = at(offset + static_cast<int64_t>(from));
    return WriteFile(win(handle), p + from, static_cast<DWORD>(size - from), n, &where);
  });
}

int OsWrite(OsHandle handle, const void* data, size_t size, size_t* done) {
  const char* p = static_cast<const char*>(data);
  return transferAll(size, done, [&](size_t from, DWORD* n) {
    return WriteFile(win(handle), p + from, static_cast<DWORD>(size - from), n, nullptr);
  });
}

void OsWriteStdout(const void* data, size_t size) {
  size_t done;
  OsWrite(reinterpret_cast<OsHandle>(GetStdHandle(STD_OUTPUT_HANDLE)), data, size, &done);
}

void OsWriteStderr(const void* data, size_t size) {
  size_t done;
  OsWrite(reinterpret_cast<OsHandle>(GetStdHandle(STD_ERROR_HANDLE)), data, size, &done);
}

int OsSync(OsHandle handle) { return FlushFileBuffers(win(handle)) ? 0 : static_cast<int>(GetLastError()); }

int OsReplace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0
                                                                                   : static_cast<int>(GetLastError());
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on any name there.
int OsPlaceNew(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD error = GetLastError();
  return static_cast<int>(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error);
}

int OsRemove(const char* path) { return DeleteFileA(path) ? 0 : static_cast<int>(GetLastError()); }

int OsProcessId() { return static_cast<int>(GetCurrentProcessId()); }

// OsOpen turns away a pipe, or a device where only a file may be, as a
// drive that is not ready.
const int OsNotAFile = ERROR_NOT_READY;
const int OsNameTaken = ERROR_FILE_EXISTS;
const int OsNoSpace = ERROR_DISK_FULL;
#endif
