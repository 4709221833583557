#include "companion/cli/new_file.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "common/os_file_info.h"
#include "common/path_parts.h"
#include "companion/cli/output.h"

namespace {

// The temporary file being written, where a signal handler can reach it:
// the name is complete before it is marked as kept.
char pendingName[8192];
volatile std::sig_atomic_t pendingKept = 0;

void keepPending(const std::string& temp) {
  if (temp.size() >= sizeof pendingName) return;  // longer than any name the system takes
  std::memcpy(pendingName, temp.c_str(), temp.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pendingKept = 1;
}

void forgetPending() {
  pendingKept = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// The temporary name beside `path` (or in its folder, `path` a bare name).
// A mailed file's starts with a dot, so that a mailer sending whatever
// lands in an outbound folder (binkd's file boxes skip such names) never
// takes one that is still being written.
std::string temporaryName(const std::string& path, NewFileUse use, int attempt) {
  const std::string name = NameOf(path);
  const std::string start =
      use == MailedFile ? path.substr(0, path.size() - name.size()) + "." + name + ".new-" : path + ".new-";
  return start + std::to_string(OsProcessId()) + "-" + std::to_string(attempt);
}

}  // namespace

// Only a regular file, or a link, is ever replaced: renaming over a device,
// a FIFO or a socket would put a file in the place of something that the
// system or another program relies on (as root, /dev/null itself).
static bool replaceable(const NewFile& file, bool& found, OsFileInfo& info) {
  found = (file.folder ? OsLookIn(*file.folder, file.name.c_str(), &info, true)
                       : OsLookAt(file.path.c_str(), true, &info)) == 0;
  return !found || info.kind == EntryFile;
}

static void stopMatching(NewFile& file) {
  if (file.old != NoHandle) OsClose(file.old);
  file.old = NoHandle;
}

// Whether the old file's next bytes are `data`: any failure to read them
// counts as a difference, and the new file is then placed.
static bool matchOld(NewFile& file, const void* data, size_t size) {
  char buffer[16384];
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const size_t part = size < sizeof buffer ? size : sizeof buffer;
    size_t done = 0;
    if (OsReadAt(file.old, buffer, part, file.matched, &done) != 0 || done != part ||
        std::memcmp(buffer, bytes, part) != 0)
      return false;
    file.matched += static_cast<int64_t>(part);
    bytes += part;
    size -= part;
  }
  return true;
}

// The old file matched to its end and still has the name: it stays.
static bool oldStays(NewFile& file) {
  char extra;
  size_t done = 1;
  OsFileInfo now;
  return OsReadAt(file.old, &extra, 1, file.matched, &done) == 0 && done == 0 &&
         OsLookIn(*file.folder, file.name.c_str(), &now) == 0 && !now.link && now.kind == EntryFile &&
         now.device == file.oldInfo.device && now.inode == file.oldInfo.inode;
}

// Ready for a new Begin, the last one's discarded.
static void fresh(NewFile& file) {
  stopMatching(file);
  file.temp.clear();
  file.error = 0;
  file.existed = file.notAFile = file.unchanged = false;
  file.folder = nullptr;
  file.name.clear();
  file.matched = 0;
}

NewFile::~NewFile() {
  if (handle != NoHandle) DiscardNewFile(*this);
  stopMatching(*this);
}

bool BeginNewFile(NewFile& file, const std::string& path, bool replace, std::string& error, NewFileUse use) {
  if (file.handle != NoHandle) DiscardNewFile(file);
  fresh(file);
  file.path = path;
  file.replace = replace;
  const std::string shown = ShownPath(path);
  bool found = false;
  OsFileInfo old;
  if (!replace && OsLookAt(path.c_str(), false, &old) == 0) {
    // Told at once rather than after the whole file is written; the move
    // into place looks again.
    file.existed = true;
    error = shown + " exists";
    return false;
  }
  if (replace && !replaceable(file, found, old)) {
    file.notAFile = true;
    error = "cannot replace " + shown + ": not a regular file";
    return false;
  }
  // A name of our own beside the target: never one that someone else
  // could have put there first.
  int osError = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temp = temporaryName(path, use, attempt);
    osError = use == SecretFile ? OsCreatePrivate(file.temp.c_str(), &file.handle)
                                : OsOpen(file.temp.c_str(), OpenCreateNew, RegularFile, &file.handle);
    if (osError != OsNameTaken) break;
  }
  if (!osError) keepPending(file.temp);
  // The file replaced keeps its mode and, where it may, its group; a new
  // one is made as any file is (0666 less the umask).
  if (!osError && found && use != SecretFile && (osError = OsKeepModeAndGroup(file.handle, old)) != 0)
    DiscardNewFile(file);
  if (osError) {
    error = "cannot create " + shown + ": " + SystemReason(osError);
    return false;
  }
  return true;
}

bool BeginPublishedFile(NewFile& file, const OsFolder& folder, const std::string& name, std::string& error) {
  if (file.handle != NoHandle) DiscardNewFile(file);
  fresh(file);
  file.folder = &folder;
  file.name = name;
  file.path = JoinedPath(folder.path, name);
  file.replace = true;
  const std::string shown = ShownPath(file.path);
  bool found = false;
  OsFileInfo old;
  if (!replaceable(file, found, old)) {
    file.notAFile = true;
    error = "cannot replace " + shown + ": not a regular file";
    return false;
  }
  int osError = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temp = temporaryName(name, OrdinaryFile, attempt);
    if ((osError = OsOpenIn(folder, file.temp.c_str(), OpenCreateNew, &file.handle)) != OsNameTaken) break;
  }
  if (!osError) keepPending(JoinedPath(folder.path, file.temp));
  if (!osError && found && (osError = OsKeepModeAndGroup(file.handle, old)) != 0) DiscardNewFile(file);
  if (osError) {
    error = "cannot create " + shown + ": " + SystemReason(osError);
    return false;
  }
  // Only a plain file of ours is compared; anything else is replaced unread.
  OsFileInfo named;
  if (found && OsLookIn(folder, name.c_str(), &named) == 0 && !named.link && named.kind == EntryFile &&
      OsOpenOwnFileIn(folder, name.c_str(), &file.old, &file.oldInfo) != 0)
    file.old = NoHandle;
  return true;
}

void WriteNewFile(NewFile& file, const void* data, size_t size) {
  if (file.error) return;
  if (file.old != NoHandle && !matchOld(file, data, size)) stopMatching(file);
  size_t done = 0;
  file.error = OsWrite(file.handle, data, size, &done);
  if (!file.error && done < size) file.error = OsNoSpace;
}

bool CommitNewFile(NewFile& file, std::string& error) {
  if (!file.error && file.old != NoHandle && oldStays(file)) {
    stopMatching(file);
    DiscardNewFile(file);
    file.unchanged = true;
    return true;
  }
  stopMatching(file);
  if (!file.error) file.error = OsSync(file.handle);
  const int closeError = OsClose(file.handle);
  file.handle = NoHandle;
  if (!file.error) file.error = closeError;
  bool found = false;
  OsFileInfo now;
  // Looked at again: something else may have taken the name meanwhile.
  if (!file.error && file.replace && !replaceable(file, found, now)) {
    file.notAFile = true;
    error = "cannot replace " + ShownPath(file.path) + ": not a regular file";
    DiscardNewFile(file);
    return false;
  }
  if (!file.error) {
    const int placed = file.folder    ? OsReplaceIn(*file.folder, file.temp.c_str(), file.name.c_str())
                       : file.replace ? OsReplace(file.temp.c_str(), file.path.c_str())
                                      : OsPlaceNew(file.temp.c_str(), file.path.c_str());
    if (!placed) {
      forgetPending();
      return true;
    }
    if (!file.replace && placed == OsNameTaken) {
      file.existed = true;
      error = ShownPath(file.path) + " exists";
      DiscardNewFile(file);
      return false;
    }
    file.error = placed;
  }
  error = "cannot write " + ShownPath(file.path) + ": " + SystemReason(file.error);
  DiscardNewFile(file);
  return false;
}

void DiscardNewFile(NewFile& file) {
  if (file.handle != NoHandle) OsClose(file.handle);
  file.handle = NoHandle;
  stopMatching(file);
  if (file.folder)
    OsRemoveIn(*file.folder, file.temp.c_str());
  else
    OsRemove(file.temp.c_str());
  forgetPending();
}

bool WriteWholeFile(const std::string& path, const std::string& text, bool replace, std::string& error,
                    NewFileUse use) {
  NewFile file;
  if (!BeginNewFile(file, path, replace, error, use)) return false;
  WriteNewFile(file, text.data(), text.size());
  return CommitNewFile(file, error);
}

bool WritePublishedFile(const OsFolder& folder, const std::string& name, const std::string& text, std::string& error) {
  NewFile file;
  if (!BeginPublishedFile(file, folder, name, error)) return false;
  WriteNewFile(file, text.data(), text.size());
  return CommitNewFile(file, error);
}

bool WriteMailedFileIn(const OsFolder& folder, const std::string& name, const std::string& text, std::string& error,
                       bool* nameTaken, MailedFolderFlush flush) {
  const std::string shown = ShownPath(JoinedPath(folder.path, name));
  std::string temp;
  OsHandle handle = NoHandle;
  int osError = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = temporaryName(name, MailedFile, attempt);
    if ((osError = OsOpenIn(folder, temp.c_str(), OpenCreateNew, &handle)) != OsNameTaken) break;
  }
  if (osError) {
    error = "cannot create " + shown + ": " + SystemReason(osError);
    return false;
  }
  keepPending(JoinedPath(folder.path, temp));
  size_t done = 0;
  osError = OsWrite(handle, text.data(), text.size(), &done);
  if (!osError && done < text.size()) osError = OsNoSpace;
  if (!osError) osError = OsSync(handle);
  const int closed = OsClose(handle);
  if (!osError) osError = closed;
  // Moved to its name within the same open folder, never over anything there.
  if (!osError) osError = OsPlaceNewBetween(folder, temp.c_str(), folder, name.c_str());
  if (!osError) {
    forgetPending();
    if (flush == FlushFolderNow) OsSyncFolder(folder);
    return true;
  }
  OsRemoveIn(folder, temp.c_str());
  forgetPending();
  if (nameTaken) *nameTaken = osError == OsNameTaken;
  error = osError == OsNameTaken ? shown + " exists" : "cannot write " + shown + ": " + SystemReason(osError);
  return false;
}

void RemovePendingNewFile() {
  if (!pendingKept) return;
  OsRemove(pendingName);
  forgetPending();
}
