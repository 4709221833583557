/*
 * Turns record indexes into byte offsets in the game file and hands a fatal location to each file
 * call, so callers have no error to check. OpenRecordFile comes first, as the others use the
 * handle it stores.
 */
#include "data/record_file.h"

#include "common/fatal_file.h"
#include "common/file_names.h"
#include "data/game_files.h"

static FatalLocation at(FatalOffset offset) { return {SegmentGameFile, offset}; }

void OpenRecordFile(RecordFile& file) {
  const FileName found = MatchFileName("", GameFileName);
  if (OsOpen(found.text, OpenReadWrite, RegularFile, &file.handle) != 0)
    FatalIoError(IoFileNotOpen, at(OffsetGameOpen));
}

// A partial record at the end is not counted: 500 bytes make 2 records.
int64_t CountRecords(const RecordFile& file) { return MustFileSize(file.handle, at(OffsetGameOpen)) / RecordSize; }

void ReadRecordAt(const RecordFile& file, int64_t index, EntityRecord& record) {
  MustReadAt(file.handle, &record, RecordSize, index * RecordSize, at(OffsetGameRead));
}

void WriteRecordAt(const RecordFile& file, int64_t index, const EntityRecord& record) {
  MustWriteAt(file.handle, &record, RecordSize, index * RecordSize, at(OffsetGameWrite));
}

void CloseRecordFile(RecordFile& file) {
  const OsHandle handle = file.handle;
  // Cleared before the close, so the struct no longer holds a handle that is being given up.
  file.handle = NoHandle;
  MustClose(handle, at(OffsetGameClose));
}
