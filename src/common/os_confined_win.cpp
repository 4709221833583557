#ifdef _WIN32
#include <windows.h>

#include <string>

#include "common/os_confined_open.h"

namespace {

std::wstring folderName;  // as the library names it, in UTF-16
bool confined = false;

bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

HANDLE refuse(HANDLE handle, DWORD error) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The library's CreateFileW, held to a file directly in the folder: no
// reparse point (link or junction) is followed, no stream or device name
// taken, and only a file on a disk is kept open.
HANDLE WINAPI confinedCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model) {
  if (!confined || !name) return refuse(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED);
  const size_t length = folderName.size();
  const std::wstring path = name;
  if (path.size() <= length + 1 || !separator(path[length]) ||
      CompareStringOrdinal(path.c_str(), static_cast<int>(length), folderName.c_str(), static_cast<int>(length),
                           TRUE) != CSTR_EQUAL ||
      path.find_first_of(L"\\/:", length + 1) != std::wstring::npos)
    return refuse(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED);
  const HANDLE handle =
      CreateFileW(name, access, share, security, disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT, model);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return refuse(handle, ERROR_ACCESS_DENIED);
  return handle;
}

}  // namespace

int OsConfineOpensToFolderOf(const char* file) {
  OsReleaseConfinedOpens();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, file, -1, nullptr, 0);
  if (size <= 0) return static_cast<int>(GetLastError());
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, file, -1, &wide[0], size);
  const size_t last = wide.find_last_of(L"\\/");
  if (last == std::wstring::npos) return ERROR_BAD_PATHNAME;  // the library names files by their full paths
  wide.resize(last);                                          // "C:\x" is in the folder "C:"
  folderName = wide;
  confined = true;
  return 0;
}

void OsReleaseConfinedOpens() {
  folderName.clear();
  confined = false;
}

OsConfinedOpenCall OsConfinedOpen() { return {"CreateFileW", reinterpret_cast<void (*)(void)>(&confinedCreateFile)}; }
#endif
