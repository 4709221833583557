// A file that readers see only whole: it is written under a fresh temporary
// name in the same directory, flushed to disk, then moved to its own name,
// so that a failure part-way (a full disk, a file-size limit) never leaves
// half a file there. Without `replace` it is moved only if nothing, not even
// a link, has that name by then, in one step. With it, it is renamed over
// the old name, which replaces a link rather than writing through it. Only a
// regular file or a link is replaced (after following links, a device,
// FIFO, socket or directory is refused), and the new file keeps the old
// one's mode and group. Messages name the user's path, never the temporary
// one.
#pragma once

#include <cstddef>
#include <string>

#include "common/os_file.h"
#include "common/os_folder.h"

struct NewFile {
  std::string path;
  std::string temp;
  bool replace = false;  // renamed over an old file, not only into a free name
  OsHandle handle = NoHandle;
  int error = 0;          // the first failure, kept until Commit reports it
  bool existed = false;   // Begin found the name taken
  bool notAFile = false;  // the name is something other than a regular file or a link
  // A published file's: its folder, held open, and its name there (`path`
  // and `temp` are then the names shown and the one in the folder).
  const OsFolder* folder = nullptr;
  std::string name;
  // The old file's bytes as far as they matched those written, while they do.
  OsHandle old = NoHandle;
  OsFileInfo oldInfo{};
  int64_t matched = 0;
  bool unchanged = false;  // committed by leaving the old file as it was
  // One not committed by the time it goes is discarded.
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();
};

enum NewFileUse {
  OrdinaryFile,  // its temporary name is the name and ".new-PID-N"
  SecretFile,    // the same, readable by its owner alone from its first byte (POSIX mode 0600)
  // One a mailer carries away: its temporary name starts with a dot, as
  // names that mailers pass over do, so that no half-written file is sent.
  MailedFile,
};
bool BeginNewFile(NewFile& file, const std::string& path, bool replace, std::string& error,
                  NewFileUse use = OrdinaryFile);
void WriteNewFile(NewFile& file, const void* data, size_t size);
// Syncs, closes and renames; on any failure the new file is removed again.
bool CommitNewFile(NewFile& file, std::string& error);
// Closes and removes a new file that is not to be kept.
void DiscardNewFile(NewFile& file);
// A published file: `name` in `folder`, written as a new file that
// replaces the old one, all through the open folder. Where the old file is
// one this account made (OsOpenOwnFileIn) and the bytes written are its
// bytes, compared as they are written, Commit leaves it as it is (the same
// file, its time unchanged), discards the new one unsynced and sets
// `unchanged`. A link at the name is replaced, never followed or read.
bool BeginPublishedFile(NewFile& file, const OsFolder& folder, const std::string& name, std::string& error);
bool WritePublishedFile(const OsFolder& folder, const std::string& name, const std::string& text, std::string& error);
// A new file holding `text`, begun, written and committed in one call.
bool WriteWholeFile(const std::string& path, const std::string& text, bool replace, std::string& error,
                    NewFileUse use = OrdinaryFile);

// A file a mailer carries away, made in a folder held open (a box that the
// mailer's account may change): written under a temporary name made
// exclusively in that folder, flushed, then moved to `name` only if nothing
// has that name there, all through the open folder. Messages name the
// folder's path and `name`; `nameTaken`, where given, says whether it was
// not written because something had that name. The folder is flushed too,
// so that the name outlasts a crash, unless the caller flushes it itself
// (OsSyncFolder) once after all the files it writes there.
enum MailedFolderFlush { FlushFolderNow, FlushFolderLater };
bool WriteMailedFileIn(const OsFolder& folder, const std::string& name, const std::string& text, std::string& error,
                       bool* nameTaken = nullptr, MailedFolderFlush flush = FlushFolderNow);

// Removes the temporary file of a new file that is being written, if there
// is one: when the run must end before it can be discarded. Safe in a
// signal handler, and allocates nothing.
void RemovePendingNewFile();
