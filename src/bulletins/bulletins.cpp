#include "bulletins/bulletins.h"

#include <cstring>
#include <initializer_list>

#include "bulletins/bulletin_texts.h"
#include "common/file_names.h"
#include "common/io_error.h"
#include "common/os_file.h"

const char ScoreListName[] = "SCORES.TXT";
const char UserListName[] = "UserList.Txt";

namespace {

struct BulletinFile {
  FileName name;  // as found in the directory, or as spelled here
  FatalSegment segment;
  OsHandle handle;
  FatalOffset writeAt;  // where a failed flush is reported
  size_t used;
  char buffer[64 * 1024];
};

BulletinFile ScoreList{{}, SegmentScoreList, NoHandle, OffsetWrite, 0, {}};
BulletinFile UserList{{}, SegmentUserList, NoHandle, OffsetWrite, 0, {}};

[[noreturn]] void fail(const BulletinFile& file, int code, FatalOffset at) { FatalIoError(code, {file.segment, at}); }

void flushBulletin(BulletinFile& file) {
  if (file.used == 0) return;
  size_t done = 0;
  const int error = OsWrite(file.handle, file.buffer, file.used, &done);
  if (error) fail(file, MapOsError(error, StepWrite), file.writeAt);
  if (done < file.used) fail(file, IoDiskFull, file.writeAt);
  file.used = 0;
}

void putBytes(BulletinFile& file, const char* data, size_t size) {
  while (size > 0) {
    if (file.used == sizeof file.buffer) flushBulletin(file);
    size_t chunk = sizeof file.buffer - file.used;
    if (chunk > size) chunk = size;
    std::memcpy(file.buffer + file.used, data, chunk);
    file.used += chunk;
    data += chunk;
    size -= chunk;
  }
}

void putText(BulletinFile& file, const char* text) { putBytes(file, text, std::strlen(text)); }
void endLine(BulletinFile& file) { putBytes(file, "\r\n", 2); }
void putLine(BulletinFile& file, const char* text) {
  putText(file, text);
  endLine(file);
}

void putLine(BulletinFile& file, const Text255& text) {
  putBytes(file, reinterpret_cast<const char*>(text.Chars), static_cast<size_t>(TextLength(text)));
  endLine(file);
}

void putLines(BulletinFile& file, const TextBlock& block) {
  for (int i = 0; i < block.count; ++i) putLine(file, block.lines[i]);
}

void createBulletin(BulletinFile& file, FatalOffset createAt, FatalOffset writeAt) {
  if (const int error = OsCreate(file.name.text, &file.handle)) fail(file, MapOsError(error, StepCreate), createAt);
  file.writeAt = writeAt;
  file.used = 0;
}

void closeBulletin(BulletinFile& file, FatalOffset closeAt) {
  flushBulletin(file);
  const int error = OsClose(file.handle);
  file.handle = NoHandle;
  if (error) fail(file, MapOsError(error, StepClose), closeAt);
}

void openForReading(BulletinFile& file) {
  if (const int error = OsOpenRead(file.name.text, &file.handle))
    fail(file, MapOsError(error, StepOpenExisting), OffsetReopenRead);
}

// Leaves the file open: for reading if it could be read, otherwise created
// and holding its provisional title.
void ensureBulletin(BulletinFile& file, const TextBlock& provisional) {
  if (OsOpenRead(file.name.text, &file.handle) == 0) return;  // a failed probe is expected
  createBulletin(file, OffsetProbeCreate, OffsetProbeWrite);
  putLines(file, provisional);
}

}  // namespace

void PrepareBulletins() {
  FileName names[2] = {};
  std::strcpy(names[0].text, ScoreListName);
  std::strcpy(names[1].text, UserListName);
  MatchFileNames("", names, 2);
  ScoreList.name = names[0];
  UserList.name = names[1];

  ensureBulletin(ScoreList, ProvisionalScoreTitle);
  ensureBulletin(UserList, ProvisionalUserTitle);
  closeBulletin(ScoreList, OffsetProbeClose);
  closeBulletin(UserList, OffsetProbeClose);

  openForReading(ScoreList);
  openForReading(UserList);

  closeBulletin(ScoreList, OffsetReadClose);
  createBulletin(ScoreList, OffsetCreate, OffsetWrite);
  closeBulletin(UserList, OffsetReadClose);
  createBulletin(UserList, OffsetCreate, OffsetWrite);

  putLines(ScoreList, ScoreTitle);
  putLines(UserList, UserTitle);
}

void ListPlayer(const Text255& line) {
  for (BulletinFile* file : {&ScoreList, &UserList}) {
    putBytes(*file, " ", 1);
    putLine(*file, line);
  }
}

void FinishBulletins(const KindTotals& totals) {
  Text255 lines[TotalsLineCount];
  TotalsLines(totals, lines);
  putLine(ScoreList, ClosingRule);
  for (const Text255& line : lines) putLine(ScoreList, line);
  putLine(ScoreList, ScoreClosing);
  closeBulletin(ScoreList, OffsetClose);

  putLine(UserList, ClosingRule);
  closeBulletin(UserList, OffsetClose);
}
