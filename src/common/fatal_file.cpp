/*
 * Wraps the system's file calls so that a caller gets a complete result or no return at all.
 * failOn ends the run on a nonzero error, and reads and writes then also check how many bytes were
 * moved.
 */
#include "common/fatal_file.h"

static void failOn(int error, IoStep step, FatalLocation where) {
  if (error) FatalIoError(MapOsError(error, step), where);
}

OsHandle MustOpen(const char* path, OpenMode mode, OpenTarget target, FatalLocation where) {
  OsHandle handle = NoHandle;
  // The step changes the code: a missing name gives IoPathNotFound when creating and
  // IoFileNotFound when opening.
  failOn(OsOpen(path, mode, target, &handle), mode == OpenCreate ? StepCreate : StepOpenExisting, where);
  return handle;
}

int64_t MustFileSize(OsHandle handle, FatalLocation where) {
  int64_t size = 0;
  failOn(OsFileSize(handle, &size), StepRead, where);
  return size;
}

void MustReadAt(OsHandle handle, void* data, size_t size, int64_t offset, FatalLocation where) {
  size_t done = 0;
  failOn(OsReadAt(handle, data, size, offset, &done), StepRead, where);
  if (done < size) FatalIoError(IoReadPastEnd, where);
}

void MustWriteAt(OsHandle handle, const void* data, size_t size, int64_t offset, FatalLocation where) {
  size_t done = 0;
  failOn(OsWriteAt(handle, data, size, offset, &done), StepWrite, where);
  if (done < size) FatalIoError(IoDiskFull, where);
}

void MustWrite(OsHandle handle, const void* data, size_t size, FatalLocation where) {
  size_t done = 0;
  failOn(OsWrite(handle, data, size, &done), StepWrite, where);
  // A short write can come without an error, so the count is checked separately: 512 of 1,024
  // bytes written ends the run.
  if (done < size) FatalIoError(IoDiskFull, where);
}

void MustClose(OsHandle handle, FatalLocation where) { failOn(OsClose(handle), StepClose, where); }
