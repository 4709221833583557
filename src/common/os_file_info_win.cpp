#ifdef _WIN32
#include <windows.h>

#include "common/os_file_info.h"

int OsLookAt(const char* path, bool followLink, OsFileInfo* info) {
  *info = OsFileInfo{};
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  info->link = !followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // Device names such as NUL or CON are no files; NUL is the one that
  // neither blocks nor reaches anyone, known by its device type.
  const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  const DWORD type = GetFileType(h);
  BY_HANDLE_FILE_INFORMATION file = {};
  const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &file);
  const bool null = type == FILE_TYPE_CHAR && OsIsNullDevice(reinterpret_cast<OsHandle>(h));
  CloseHandle(h);
  if (type == FILE_TYPE_CHAR)
    info->kind = null ? EntryMemoryDevice : EntryDevice;
  else if (type == FILE_TYPE_PIPE)
    info->kind = EntryPipeOrSocket;
  else if (info->link)
    info->kind = EntryOther;
  else
    info->kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryDirectory : EntryFile;
  if (known) {
    info->device = file.dwVolumeSerialNumber;
    info->inode = (uint64_t{file.nFileIndexHigh} << 32) | file.nFileIndexLow;
  }
  info->mode = attributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
  return 0;
}

int OsFileModified(OsHandle handle, int64_t* seconds) {
  FILETIME written;
  if (!GetFileTime(reinterpret_cast<HANDLE>(handle), nullptr, nullptr, &written))
    return static_cast<int>(GetLastError());
  // 100 ns steps since 1601.
  const uint64_t ticks = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  *seconds = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
  return 0;
}

// Windows files carry no mode bits or group of this kind; the new file
// gets the folder's permissions, as any new file there does.
int OsKeepModeAndGroup(OsHandle, const OsFileInfo&) { return 0; }

int OsMayReadWrite(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  return attributes & FILE_ATTRIBUTE_READONLY ? ERROR_ACCESS_DENIED : 0;
}

int OsMayCreateIn(const char* dir) {
  const DWORD attributes = GetFileAttributesA(*dir ? dir : ".");
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ERROR_DIRECTORY;
}

int OsReadLink(const char*, char* target, int) {
  target[0] = '\0';
  return ERROR_NOT_SUPPORTED;
}

const int OsNoEntry = ERROR_FILE_NOT_FOUND;
const int OsNoAccount = ERROR_NO_SUCH_USER;

// The maintenance never changes accounts on Windows.
bool OsIsAdministrator() { return false; }
int OsBecomeOwner(const OsFileInfo&) { return ERROR_NOT_SUPPORTED; }
#endif
