#include "bulletins/bulletins.h"

#include <cstring>
#include <initializer_list>

#include "bulletins/player_line.h"
#include "common/io_error.h"
#include "common/os_file.h"

const char ScoreListName[] = "SCORES.TXT";
const char UserListName[] = "UserList.Txt";

namespace {

struct BulletinFile {
  const char* name;
  FatalSegment segment;
  OsHandle handle;
  FatalOffset writeAt;  // where a failed flush is reported
  size_t used;
  char buffer[64 * 1024];
};

BulletinFile ScoreList{ScoreListName, SegmentScoreList, NoHandle, OffsetWrite, 0, {}};
BulletinFile UserList{UserListName, SegmentUserList, NoHandle, OffsetWrite, 0, {}};

// "\xF0" is the code page 437 triple bar.
const char* const ProvisionalScoreTitle[] = {
    "-=\xF0[ Cinderlattice Scores ]\xF0=----------------------------------------------",
    " ",
};
const char* const ProvisionalUserTitle[] = {
    "-=\xF0[ Cinderlattice Player List ]\xF0=-----------------------------------------",
    " ",
    "",
};
const char* const ScoreTitle[] = {
    "-=\xF0[ Cinderlattice Scores ]\xF0=----------------------------------------------",
    "                 Cinderlattice BBS Door Game Version 1.0  ",
    "===========================================================================",
    " ",
    " Date Played Player Name         Game I.P.          Cash         Score   ",
    " ----------- ------------------  --------------- -----------  -----------",
};
const char* const UserTitle[] = {
    "-=\xF0[ Cinderlattice User List ]\xF0=-------------------------------------------",
    " ",
    "   You can use this list to identify and locate other Human Players!",
    " ",
    "   Simply look at the First 3 Numbers of their IP Address.  That # is",
    "   the Home Region... i.e. Zone 003 is Arizona.  So when you go to Surf",
    "   the web looking to attack someone, remember the Region Number, then",
    "   enter that number when selecting the Region.  ",
    "",
    "   The next 2 numbers in their IP Address is the Row , Column where they",
    "   reside in that Region.  i.e. 003.012.004.015 is Region 3 (Arizona)",
    "   Row 4 Column 15.  The last number in the IP Address is how many ",
    "   Entities are in that Region.  Enjoy and Happy Hunting!",
    "",
    "===========================================================================",
    "",
};
const char ClosingRule[] = "--------------------------------------------------------------------------";
const char ScoreClosing[] = "----------------------------------------------------=\xF0[ By Quorvantel ]\xF0=-";

[[noreturn]] void fail(const BulletinFile& file, int code, FatalOffset at) {
  FatalIoError(code, {file.segment, at});
}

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

template <size_t N>
void putLines(BulletinFile& file, const char* const (&lines)[N]) {
  for (const char* line : lines) putLine(file, line);
}

void putNumber(BulletinFile& file, int64_t value) {
  char digits[DecimalSpace];
  char* end = digits + sizeof digits;
  const char* start = FormatDecimal(value, false, end);
  putBytes(file, start, static_cast<size_t>(end - start));
}

void createBulletin(BulletinFile& file, FatalOffset createAt, FatalOffset writeAt) {
  if (const int error = OsCreate(file.name, &file.handle)) fail(file, MapOsError(error, StepCreate), createAt);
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
  if (const int error = OsOpenRead(file.name, &file.handle))
    fail(file, MapOsError(error, StepOpenExisting), OffsetReopenRead);
}

// Leaves the file open: for reading if it could be read, otherwise created
// and holding its provisional title.
template <size_t N>
void ensureBulletin(BulletinFile& file, const char* const (&provisional)[N]) {
  if (OsOpenRead(file.name, &file.handle) == 0) return;  // a failed probe is expected
  createBulletin(file, OffsetProbeCreate, OffsetProbeWrite);
  putLines(file, provisional);
}

}  // namespace

void PrepareBulletins() {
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
    putBytes(*file, reinterpret_cast<const char*>(line.Chars), static_cast<size_t>(TextLength(line)));
    endLine(*file);
  }
}

void FinishBulletins(const KindTotals& totals) {
  BulletinFile& s = ScoreList;
  putLine(s, ClosingRule);
  putText(s, "  Total Human Players (This could be you!) : ");
  putNumber(s, totals.humans);
  endLine(s);
  putText(s, "  Total Non-Human Entities (Potential Victims) : ");
  putNumber(s, totals.nonHumans);
  endLine(s);
  putText(s, "  Total Networks: ");
  putNumber(s, totals.networks);
  putText(s, "         Total ISPs: ");
  putNumber(s, totals.isps);
  endLine(s);
  putText(s, "  Total Governments: ");
  putNumber(s, totals.governments);
  putText(s, "       Total Banks: ");
  putNumber(s, totals.banks);
  endLine(s);
  putText(s, "  Total Hackers: ");
  putNumber(s, totals.hackers);
  endLine(s);
  putLine(s, ScoreClosing);
  closeBulletin(s, OffsetClose);

  putLine(UserList, ClosingRule);
  closeBulletin(UserList, OffsetClose);
}
