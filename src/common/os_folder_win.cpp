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

int OsOpenFolder(const std::string& path, OsFolder& folder) {
  OsCloseFolder(folder);
  if (const int error = folderAt(path)) return error;
  folder.path = path;
  folder.handle = 0;
  return 0;
}

void OsCloseFolder(OsFolder& folder) { folder = OsFolder{}; }

int OsFolderInfo(const OsFolder& folder, OsFileInfo* info) { return OsLookAt(folder.path.c_str(), false, info); }

int OsOpenPrivateFolderIn(const OsFolder& parent, const char* name, OsFolder& folder) {
  OsCloseFolder(folder);
  const std::string path = inFolder(parent, name);
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return static_cast<int>(GetLastError());
  return OsOpenFolder(path, folder);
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
#endif
