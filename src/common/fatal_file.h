// File calls that either succeed or end the run: each maps a failure to its
// code and reports it through FatalIoError at the location it is given, so
// every failure is reported by the step where it happens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/io_error.h"
#include "common/os_file.h"

OsHandle MustOpen(const char* path, OpenMode mode, OpenTarget target, FatalLocation where);
int64_t MustFileSize(OsHandle handle, FatalLocation where);
// A read that comes up short ends the run with IoReadPastEnd.
void MustReadAt(OsHandle handle, void* data, size_t size, int64_t offset, FatalLocation where);
// A write that comes up short ends the run with IoDiskFull.
void MustWriteAt(OsHandle handle, const void* data, size_t size, int64_t offset, FatalLocation where);
void MustWrite(OsHandle handle, const void* data, size_t size, FatalLocation where);
void MustClose(OsHandle handle, FatalLocation where);
