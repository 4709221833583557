// The few file services the program needs, over the platform's own calls.
// Each returns 0 or the operating system's error number; interrupted calls
// are made again and partial transfers continued, so a caller sees either
// the whole transfer, a short one at end of file or device, or an error.
#pragma once

#include <cstddef>
#include <cstdint>

using OsHandle = intptr_t;
constexpr OsHandle NoHandle = -1;

enum OpenMode {
  OpenRead,       // an existing file, for reading
  OpenReadWrite,  // an existing file, for reading and writing
  OpenCreate,     // created or emptied, for writing
  OpenCreateNew,  // created for writing; fails if the name exists, even as a link
};

int OsOpen(const char* path, OpenMode mode, OsHandle* handle);
int OsClose(OsHandle handle);
int OsFileSize(OsHandle handle, int64_t* size);

int OsReadAt(OsHandle handle, void* data, size_t size, int64_t offset, size_t* done);
int OsWriteAt(OsHandle handle, const void* data, size_t size, int64_t offset, size_t* done);
int OsWrite(OsHandle handle, const void* data, size_t size, size_t* done);

void OsWriteStdout(const void* data, size_t size);
