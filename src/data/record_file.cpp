#include "data/record_file.h"

#include "common/file_names.h"
#include "common/io_error.h"

const char GameFileName[] = "User.dat";

static void failGameFile(int code, FatalOffset offset) { FatalIoError(code, {SegmentGameFile, offset}); }

static void requireOpen(const RecordFile& file, FatalOffset offset) {
  if (file.handle == NoHandle) failGameFile(IoFileNotOpen, offset);
}

void OpenRecordFile(RecordFile& file, const char* name) {
  const FileName found = MatchFileName("", name);
  // Whatever the reason, a failed open leaves the handle closed; the Count
  // that follows reports it as 103.
  OsOpenReadWrite(found.text, &file.handle);
  file.position = 0;
}

int64_t CountRecords(RecordFile& file) {
  requireOpen(file, OffsetGameCount);
  int64_t size = 0;
  if (const int error = OsFileSize(file.handle, &size)) failGameFile(MapOsError(error, StepRead), OffsetGameCount);
  return size / RecordSize;
}

// Positioned reads and writes make Seek free: it costs no system call.
void SeekRecord(RecordFile& file, int64_t index) { file.position = index; }

void ReadRecord(RecordFile& file, EntityRecord& record) {
  requireOpen(file, OffsetGameRead);
  size_t done = 0;
  const int error = OsReadAt(file.handle, &record, RecordSize, file.position * RecordSize, &done);
  if (error) failGameFile(MapOsError(error, StepRead), OffsetGameRead);
  if (done < RecordSize) failGameFile(IoReadPastEnd, OffsetGameRead);
  ++file.position;
}

void WriteRecord(RecordFile& file, const EntityRecord& record) {
  requireOpen(file, OffsetGameWrite);
  size_t done = 0;
  const int error = OsWriteAt(file.handle, &record, RecordSize, file.position * RecordSize, &done);
  if (error) failGameFile(MapOsError(error, StepWrite), OffsetGameWrite);
  if (done < RecordSize) failGameFile(IoDiskFull, OffsetGameWrite);
  ++file.position;
}

void CloseRecordFile(RecordFile& file) {
  requireOpen(file, OffsetGameClose);
  const int error = OsClose(file.handle);
  file.handle = NoHandle;
  if (error) failGameFile(MapOsError(error, StepClose), OffsetGameClose);
}
