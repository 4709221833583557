// A night's standings packed for recording: each a varint of its record
// index, its cash and score (zigzag, as either may be below zero), and its
// name and game address, each a varint of length and its bytes.
#include <algorithm>

#include "companion/history/store.h"

namespace {

// The usual room of a block; a standing that needs more gets a block of its own size.
constexpr size_t BlockBytes = 1 << 20;

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void putVarint(std::string& to, uint64_t value) {
  while (value >= 0x80) {
    to.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  to.push_back(static_cast<char>(value));
}

// Leaves `at` just past the varint. Nothing here checks for the end of `from`, so `at` must stand
// where putVarint began one.
uint64_t getVarint(const std::string& from, size_t& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(from[at++]);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

// Puts the sign in the lowest bit, so that small negatives stay short too: 0, -1, 1, -2 become 0,
// 1, 2, 3.
uint64_t zigzag(int64_t value) { return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63); }
int64_t unzigzag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

void putText(std::string& to, const std::string& text) {
  putVarint(to, text.size());
  to.append(text);
}

void getText(const std::string& from, size_t& at, std::string& out) {
  const size_t size = static_cast<size_t>(getVarint(from, at));
  out.assign(from, at, size);
  at += size;
}

}  // namespace

void AddStanding(PackedStandings& standings, const Standing& s) {
  // Five varints (three numbers, two lengths) of at most 10 bytes each, as 64 bits need ten groups
  // of seven.
  const size_t most = 5 * 10 + s.name.size() + s.gameIp.size();
  // A standing goes whole into one block and never outgrows its reserve, so appending moves no
  // bytes and NextStanding can read all of it from one block.
  if (standings.blocks.empty() || standings.blocks.back().size() + most > standings.blocks.back().capacity()) {
    standings.blocks.emplace_back();
    standings.blocks.back().reserve(std::max(BlockBytes, most));
  }
  std::string& block = standings.blocks.back();
  putVarint(block, zigzag(s.record));
  putVarint(block, zigzag(s.cash));
  putVarint(block, zigzag(s.score));
  putText(block, s.name);
  putText(block, s.gameIp);
  ++standings.count;
}

bool NextStanding(const PackedStandings& standings, StandingCursor& cursor, Standing& out) {
  while (cursor.block < standings.blocks.size() && cursor.at == standings.blocks[cursor.block].size()) {
    ++cursor.block;
    cursor.at = 0;
  }
  if (cursor.block == standings.blocks.size()) return false;
  const std::string& block = standings.blocks[cursor.block];
  // The fields carry no tags: they must be read in the order AddStanding wrote them.
  out.record = unzigzag(getVarint(block, cursor.at));
  // The cast loses nothing, as the value was an int32_t when packed.
  out.cash = static_cast<int32_t>(unzigzag(getVarint(block, cursor.at)));
  out.score = static_cast<int32_t>(unzigzag(getVarint(block, cursor.at)));
  getText(block, cursor.at, out.name);
  getText(block, cursor.at, out.gameIp);
  return true;
}

bool RecordNight(History& history, const std::string& night, const std::vector<Standing>& players,
                 const KindTotals& totals, std::string& error) {
  PackedStandings packed;
  for (const Standing& s : players) AddStanding(packed, s);
  return RecordNight(history, night, packed, totals, error);
}
