// Record-level access to "User.dat". Every operation either succeeds or ends
// the program through FatalIoError; the open alone reports nothing, and a
// failed open is caught by the Count that follows it (code 103).
#pragma once

#include <cstdint>

#include "common/os_file.h"
#include "data/entity_record.h"

extern const char GameFileName[];  // "User.dat"

struct RecordFile {
  OsHandle handle = NoHandle;
  int64_t position = 0;  // record index of the next Read or Write
};

// Opens the file of that name in the working directory, whatever the case
// of its letters (see MatchFileNames).
void OpenRecordFile(RecordFile& file, const char* name);
int64_t CountRecords(RecordFile& file);  // file length div 220
void SeekRecord(RecordFile& file, int64_t index);
void ReadRecord(RecordFile& file, EntityRecord& record);
void WriteRecord(RecordFile& file, const EntityRecord& record);
void CloseRecordFile(RecordFile& file);
