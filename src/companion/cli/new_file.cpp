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
static bool replaceable(const std::string& path, bool& found, OsFileInfo& info) {
  found = OsLookAt(path.c_str(), true, &info) == 0;
  return !found || info.kind == EntryFile;
}

NewFile::~NewFile() {
  if (handle != NoHandle) DiscardNewFile(*this);
}

bool BeginNewFile(NewFile& file, const std::string& path, bool replace, std::string& error, NewFileUse use) {
  if (file.handle != NoHandle) DiscardNewFile(file);
  file.path = path;
  file.temp.clear();
  file.error = 0;
  file.existed = file.notAFile = false;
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
  if (replace && !replaceable(path, found, old)) {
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

void WriteNewFile(NewFile& file, const void* data, size_t size) {
  if (file.error) return;
  size_t done = 0;
  file.error = OsWrite(file.handle, data, size, &done);
  if (!file.error && done < size) file.error = OsNoSpace;
}

bool CommitNewFile(NewFile& file, std::string& error) {
  if (!file.error) file.error = OsSync(file.handle);
  const int closeError = OsClose(file.handle);
  file.handle = NoHandle;
  if (!file.error) file.error = closeError;
  bool found = false;
  OsFileInfo now;
  // Looked at again: something else may have taken the name meanwhile.
  if (!file.error && file.replace && !replaceable(file.path, found, now)) {
    file.notAFile = true;
    error = "cannot replace " + ShownPath(file.path) + ": not a regular file";
    DiscardNewFile(file);
    return false;
  }
  if (!file.error) {
    const int placed = file.replace ? OsReplace(file.temp.c_str(), file.path.c_str())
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

bool WriteMailedFileIn(const OsFolder& folder, const std::string& name, const std::string& text, std::string& error) {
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
    OsSyncFolder(folder);
    return true;
  }
  OsRemoveIn(folder, temp.c_str());
  forgetPending();
  error = osError == OsNameTaken ? shown + " exists" : "cannot write " + shown + ": " + SystemReason(osError);
  return false;
}

void RemovePendingNewFile() {
  if (!pendingKept) return;
  OsRemove(pendingName);
  forgetPending();
}
