#ifdef _WIN32
#include <windows.h>

#include "common/os_folder.h"
#include "common/path_parts.h"

namespace {

std::string inFolder(const OsFolder& folder, const char* name) { return JoinedPath(folder.path, name); }

// A folder, and no link (a reparse point) to one.
int folderAt(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.empty() ? "." : path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_ACCESS_FILE;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ERROR_DIRECTORY;
}

}  // namespace

// Ownership does not decide who may write a folder here: only a link (a
// reparse point) at the folder's path is refused, and names are used by path.
OsFolderReach OsReachFolder(const std::string& path, FolderUse, OsFolder& folder) {
  OsCloseFolder(folder);
  OsFolderReach reach;
  if ((reach.osError = folderAt(path)) != 0) {
    reach.stoppedAt = path;
    return reach;
  }
  folder.path = path;
  folder.handle = 0;
  return reach;
}

// Nothing is opened: each call by name fails as the same call on the path would.
int OsOpenFolder(const std::string& path, OsFolder& folder) {
  folder.path = path;
  folder.handle = 0;
  return 0;
}

void OsCloseFolder(OsFolder& folder) { folder = OsFolder{}; }

// A folder kept only by its path has no handle to lock.
const int OsLockBusy = ERROR_LOCK_VIOLATION;
int OsLockFolder(const OsFolder&, int) { return ERROR_NOT_SUPPORTED; }

int OsFolderInfo(const OsFolder& folder, OsFileInfo* info) { return OsLookAt(folder.path.c_str(), false, info); }

int OsOpenPrivateFolderIn(const OsFolder& parent, const char* name, OsFolder& folder) {
  OsCloseFolder(folder);
  const std::string path = inFolder(parent, name);
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return static_cast<int>(GetLastError());
  const OsFolderReach reach = OsReachFolder(path, FolderWorkedIn, folder);
  return reach.osError;
}

int OsListFolder(const OsFolder& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(inFolder(folder, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

int OsLookIn(const OsFolder& folder, const char* name, OsFileInfo* info, bool followLink) {
  return OsLookAt(inFolder(folder, name).c_str(), followLink, info);
}

int OsPlaceNewBetween(const OsFolder& from, const char* name, const OsFolder& to, const char* newName) {
  return OsPlaceNew(inFolder(from, name).c_str(), inFolder(to, newName).c_str());
}

// A folder's owner is not what decides who may write it on Windows.
bool OsOwnedByThisAccount(const OsFileInfo&) { return true; }

int OsReplaceIn(const OsFolder& folder, const char* from, const char* to) {
  return OsReplace(inFolder(folder, from).c_str(), inFolder(folder, to).c_str());
}

const int OsNotAsMade = ERROR_ACCESS_DENIED;

// Owners and modes do not decide who may write a file here: one of one
// name, no reparse point, is as made.
int OsOpenOwnFileIn(const OsFolder& folder, const char* name, OsHandle* handle, OsFileInfo* info) {
  *handle = NoHandle;
  const std::string path = inFolder(folder, name);
  if (const int error = OsLookAt(path.c_str(), false, info)) return error;
  if (info->kind != EntryFile || info->link) return OsNotAsMade;
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  BY_HANDLE_FILE_INFORMATION file = {};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &file) || file.nNumberOfLinks != 1 ||
      (file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(h);
    return OsNotAsMade;
  }
  *handle = reinterpret_cast<OsHandle>(h);
  return 0;
}

int OsRemoveIn(const OsFolder& folder, const char* name) { return OsRemove(inFolder(folder, name).c_str()); }

int OsOpenIn(const OsFolder& folder, const char* name, OpenMode mode, OsHandle* handle) {
  return OsOpen(inFolder(folder, name).c_str(), mode, RegularFile, handle);
}

// A folder's entries are not flushed on their own on Windows.
int OsSyncFolder(const OsFolder&) { return 0; }
#endif
