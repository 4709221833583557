// Record-level access to "User.dat". Every operation either succeeds or ends
// the program through FatalIoError at its own step.
#pragma once

#include <cstdint>

#include "common/os_file.h"
#include "data/entity_record.h"

struct RecordFile {
  OsHandle handle = NoHandle;
};

// Opens the game file in the working directory, whatever the case of its
// name, for reading and writing. Whatever the system's reason, a failed open
// ends the run with IoFileNotOpen (103).
void OpenRecordFile(RecordFile& file);
int64_t CountRecords(const RecordFile& file);  // file length div 220
// Positioned: one system call each, and no seek.
void ReadRecordAt(const RecordFile& file, int64_t index, EntityRecord& record);
void WriteRecordAt(const RecordFile& file, int64_t index, const EntityRecord& record);
void CloseRecordFile(RecordFile& file);
