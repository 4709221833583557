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

void OsCloseFolder(OsFolder& folder) { folder = OsFolder{}; }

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

int OsLookIn(const OsFolder& folder, const char* name, OsFileInfo* info) {
  return OsLookAt(inFolder(folder, name).c_str(), false, info);
}

int OsPlaceNewBetween(const OsFolder& from, const char* name, const OsFolder& to, const char* newName) {
  return OsPlaceNew(inFolder(from, name).c_str(), inFolder(to, newName).c_str());
}

// A folder's owner is not what decides who may write it on Windows.
bool OsOwnedByThisAccount(const OsFileInfo&) { return true; }

int OsRemoveIn(const OsFolder& folder, const char* name) { return OsRemove(inFolder(folder, name).c_str()); }

int OsOpenIn(const OsFolder& folder, const char* name, OpenMode mode, OsHandle* handle) {
  return OsOpen(inFolder(folder, name).c_str(), mode, RegularFile, handle);
}

// A folder's entries are not flushed on their own on Windows.
int OsSyncFolder(const OsFolder&) { return 0; }
#endif
