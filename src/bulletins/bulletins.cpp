/*
 * Writes both bulletins through one buffer per file: blocks and rows become lines, lines become
 * bytes in the buffer, and the buffer goes to disk when it is full or its file is closed.
 * PrepareBulletins has to run first, since it opens both files for writing and puts in their
 * heads. ListPlayer then adds one row to each, and FinishBulletins adds the tails and closes. Each
 * file carries its own segment, so shared code still reports which bulletin failed.
 */
#include "bulletins/bulletins.h"

#include <cstring>

#include "common/fatal_file.h"
#include "data/game_files.h"

namespace {

FatalLocation at(const BulletinFile& file, FatalOffset offset) { return {file.segment, offset}; }

void flushBulletin(BulletinFile& file) {
  if (file.used == 0) return;
  MustWrite(file.handle, file.buffer, file.used, at(file, file.writeAt));
  file.used = 0;
}

// A full buffer is flushed only when more bytes arrive, so one filled exactly waits for the next
// byte or the close. With 65,530 bytes held and 10 to add, 6 fill the buffer, it is flushed, and
// the other 4 start it again.
void putBytes(BulletinFile& file, const uint8_t* data, size_t size) {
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

void putLine(BulletinFile& file, const ListLine& line) {
  static const uint8_t lineEnd[] = {'\r', '\n'};
  putBytes(file, line.text.Chars, static_cast<size_t>(TextLength(line.text)));
  putBytes(file, lineEnd, sizeof lineEnd);
}

void putBlock(BulletinFile& file, const ListBlock& block) {
  for (int i = 0; i < block.count; ++i) putLine(file, block.lines[i]);
}

void createBulletin(BulletinFile& file, FatalOffset createAt, FatalOffset writeAt) {
  file.handle = MustOpen(file.name.text, OpenCreate, FileOrDevice, at(file, createAt));
  file.writeAt = writeAt;
  file.used = 0;
}

void closeBulletin(BulletinFile& file, FatalOffset closeAt) {
  // The last partly filled buffer exists only in memory, so it must go out while the handle is
  // still open.
  flushBulletin(file);
  const OsHandle handle = file.handle;
  file.handle = NoHandle;
  MustClose(handle, at(file, closeAt));
}

// Leaves the file open: for reading if it could be read, otherwise created
// and holding its provisional head.
void ensureBulletin(BulletinFile& file, const ListBlock& provisional) {
  // An existing file leaves the buffer empty, so the close that follows writes nothing to this
  // read-only handle.
  if (OsOpen(file.name.text, OpenRead, FileOrDevice, &file.handle) == 0) return;  // a failed probe is expected
  createBulletin(file, OffsetProbeCreate, OffsetProbeWrite);
  putBlock(file, provisional);
}

void startBulletin(BulletinFile& file, const FileName& name, FatalSegment segment) {
  file.name = name;
  file.segment = segment;
  file.handle = NoHandle;
  file.used = 0;
}

}  // namespace

void PrepareBulletins(Bulletins& bulletins) {
  BulletinFile& score = bulletins.score;
  BulletinFile& user = bulletins.user;
  FileName names[2] = {};
  std::strcpy(names[0].text, ScoreListName);
  std::strcpy(names[1].text, UserListName);
  // The spelling found on disk replaces the constant, so an existing "scores.txt" is rewritten
  // instead of gaining a second file beside it.
  MatchFileNames("", names, 2);
  startBulletin(score, names[0], SegmentScoreList);
  startBulletin(user, names[1], SegmentUserList);

  ensureBulletin(score, ProvisionalScoreHead());
  ensureBulletin(user, ProvisionalUserHead());
  closeBulletin(score, OffsetProbeClose);
  closeBulletin(user, OffsetProbeClose);

  score.handle = MustOpen(score.name.text, OpenRead, FileOrDevice, at(score, OffsetReopenRead));
  user.handle = MustOpen(user.name.text, OpenRead, FileOrDevice, at(user, OffsetReopenRead));

  // Each reading handle is closed before the same file is created again for writing.
  closeBulletin(score, OffsetReadClose);
  createBulletin(score, OffsetCreate, OffsetWrite);
  closeBulletin(user, OffsetReadClose);
  createBulletin(user, OffsetCreate, OffsetWrite);

  putBlock(score, ScoreHead());
  putBlock(user, UserHead());
}

void ListPlayer(Bulletins& bulletins, const ListLine& row) {
  putLine(bulletins.score, row);
  putLine(bulletins.user, row);
}

void FinishBulletins(Bulletins& bulletins, const KindTotals& totals) {
  putBlock(bulletins.score, ScoreTail(totals));
  closeBulletin(bulletins.score, OffsetClose);
  putBlock(bulletins.user, UserTail());
  closeBulletin(bulletins.user, OffsetClose);
}
