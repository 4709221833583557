/*
 * Checks that the record's bytes in memory are the file layout itself: fixed offsets,
 * little-endian numbers, no padding. One patterned record is decoded field by field and then
 * rebuilt through the setters, both tests walking the same two tables of offsets and member
 * pointers. The remaining tests cover negative numbers and the length limits of the counted
 * strings.
 */
#include "data/entity_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Byte i of the golden record holds i, so a wrong offset, width or byte order
// reads a different value.
EntityRecord GoldenRecord() {
  EntityRecord record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  // The last tail word ends at byte 219, so the index fits in a byte and no value repeats.
  for (int i = 0; i < RecordSize; ++i) bytes[i] = static_cast<uint8_t>(i);
  return record;
}

// Computes the expected number from the offset alone, highest byte first: offset 83, size 2 gives
// 84 << 8 | 83 = 0x5453.
uint32_t LittleEndianAt(int offset, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint32_t>(offset + i);
  return value;
}

struct WordField {
  const char* name;
  int offset;
  LeU16 EntityRecord::*field;
};
struct LongField {
  const char* name;
  int offset;
  LeI32 EntityRecord::*field;
};

const WordField WordFields[] = {
    {"Info1", 83, &EntityRecord::Info1},    {"Info2", 85, &EntityRecord::Info2},
    {"Info3", 87, &EntityRecord::Info3},    {"Kind", 89, &EntityRecord::Kind},
    {"Info4", 91, &EntityRecord::Info4},    {"Stat1", 104, &EntityRecord::Stat1},
    {"Quota", 110, &EntityRecord::Quota},   {"Stat5", 128, &EntityRecord::Stat5},
    {"Stat6", 130, &EntityRecord::Stat6},   {"Stat9", 184, &EntityRecord::Stat9},
    {"Stat10", 186, &EntityRecord::Stat10}, {"Stat11", 188, &EntityRecord::Stat11},
};
const LongField LongFields[] = {
    {"Score", 106, &EntityRecord::Score}, {"Cash", 112, &EntityRecord::Cash},   {"Stat2", 116, &EntityRecord::Stat2},
    {"Stat3", 120, &EntityRecord::Stat3}, {"Stat4", 124, &EntityRecord::Stat4}, {"Stat7", 176, &EntityRecord::Stat7},
    {"Stat8", 180, &EntityRecord::Stat8},
};

TEST(EntityRecordLayout, GoldenRecordDecodes) {
  const EntityRecord golden = GoldenRecord();
  for (const WordField& f : WordFields) EXPECT_EQ(Get(golden.*f.field), LittleEndianAt(f.offset, 2)) << f.name;
  // Compared as unsigned because from offset 128 on the top byte has its high bit set, so Stat7
  // and Stat8 read as negative.
  for (const LongField& f : LongFields)
    EXPECT_EQ(static_cast<uint32_t>(Get(golden.*f.field)), LittleEndianAt(f.offset, 4)) << f.name;
  for (int j = 0; j < 11; ++j)
    EXPECT_EQ(static_cast<uint32_t>(Get(golden.Amounts[j])), LittleEndianAt(132 + 4 * j, 4)) << "Amounts " << j;
  for (int j = 0; j < 15; ++j) EXPECT_EQ(Get(golden.Tail[j]), LittleEndianAt(190 + 2 * j, 2)) << "Tail " << j;
  // The length byte is read raw here, so it equals the string's own offset, even where that
  // exceeds the text's capacity.
  EXPECT_EQ(golden.Name.Length, 0);
  EXPECT_EQ(golden.LongText.Length, 16);
  EXPECT_EQ(golden.GameIp.Length, 67);
  EXPECT_EQ(golden.DatePlayed.Length, 93);
  EXPECT_EQ(golden.LongText.Chars[0], 17);
  EXPECT_EQ(golden.DatePlayed.Chars[9], 103);
}

TEST(EntityRecordLayout, GoldenRecordEncodesBack) {
  const EntityRecord golden = GoldenRecord();
  EntityRecord rebuilt;
  // Zeroed first, so a byte that no field below covers stays 0 and fails the final comparison.
  std::memset(&rebuilt, 0, sizeof rebuilt);
  rebuilt.Name = golden.Name;
  rebuilt.LongText = golden.LongText;
  rebuilt.GameIp = golden.GameIp;
  rebuilt.DatePlayed = golden.DatePlayed;
  for (const WordField& f : WordFields) Set(rebuilt.*f.field, Get(golden.*f.field));
  for (const LongField& f : LongFields) Set(rebuilt.*f.field, Get(golden.*f.field));
  for (int j = 0; j < 11; ++j) Set(rebuilt.Amounts[j], Get(golden.Amounts[j]));
  for (int j = 0; j < 15; ++j) Set(rebuilt.Tail[j], Get(golden.Tail[j]));
  EXPECT_EQ(std::memcmp(&rebuilt, &golden, sizeof golden), 0);
}

TEST(EntityRecordLayout, SignedLongsRoundTripNegative) {
  EntityRecord record{};
  Set(record.Cash, -5000);
  EXPECT_EQ(Get(record.Cash), -5000);
  // -5000 is 0xFFFFEC78: low byte 0x78 first, sign byte 0xFF last.
  EXPECT_EQ(record.Cash.b[0], 0x78);
  EXPECT_EQ(record.Cash.b[3], 0xFF);
}

TEST(ShortStringText, StoredLengthAboveMaximumReadsAsMaximum) {
  ShortString<15> s{};
  s.Length = 20;
  EXPECT_EQ(TextLength(s), 15);
  s.Length = 255;
  EXPECT_EQ(TextLength(s), 15);
  s.Length = 7;
  EXPECT_EQ(TextLength(s), 7);
}

TEST(ShortStringText, StoringCutsToMaximumAndKeepsSlack) {
  ShortString<10> s;
  // The filler shows which bytes a store leaves alone: after "abc" the other seven are still x.
  std::memset(&s, 'x', sizeof s);
  StoreText(s, "abc", 3);
  EXPECT_EQ(s.Length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Chars), 10), "abcxxxxxxx");
  StoreText(s, "0123456789ABCDEF", 16);
  EXPECT_EQ(s.Length, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Chars), 10), "0123456789");
}

TEST(ShortStringText, AppendingStopsAtMaximum) {
  ShortString<5> s{};
  AppendText(s, "abc", 3);
  // Only two of the four characters fit after "abc", so "fg" is dropped.
  AppendText(s, "defg", 4);
  EXPECT_EQ(s.Length, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Chars), 5), "abcde");
}

}  // namespace
