// The 220-byte record of "User.dat", its kind codes and its text fields.
// Every field type is a byte buffer of alignment 1, so the struct is exactly
// the record's bytes on any host and is read and written raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct LeU16 {
  uint8_t b[2];
};
struct LeI32 {
  uint8_t b[4];
};

inline uint16_t Get(LeU16 v) { return static_cast<uint16_t>(v.b[0] | (unsigned{v.b[1]} << 8)); }
inline void Set(LeU16& v, uint16_t x) {
  v.b[0] = static_cast<uint8_t>(x);
  v.b[1] = static_cast<uint8_t>(x >> 8);
}
inline int32_t Get(LeI32 v) {
  return static_cast<int32_t>(uint32_t{v.b[0]} | (uint32_t{v.b[1]} << 8) | (uint32_t{v.b[2]} << 16) |
                              (uint32_t{v.b[3]} << 24));
}
inline void Set(LeI32& v, int32_t x) {
  const uint32_t u = static_cast<uint32_t>(x);
  v.b[0] = static_cast<uint8_t>(u);
  v.b[1] = static_cast<uint8_t>(u >> 8);
  v.b[2] = static_cast<uint8_t>(u >> 16);
  v.b[3] = static_cast<uint8_t>(u >> 24);
}

// A length byte and M characters; the bytes after the length are slack and
// keep whatever was last there.
template <int M>
struct ShortString {
  static constexpr int Max = M;
  uint8_t Length;
  uint8_t Chars[M];
};

// A stored length above the maximum reads as the maximum.
constexpr int ClampLength(int stored, int maximum) { return stored > maximum ? maximum : stored; }

template <int M>
inline int TextLength(const ShortString<M>& s) {
  return ClampLength(s.Length, M);
}

// Stores `size` bytes, cut to M; the slack bytes are left alone.
template <int M>
inline void StoreText(ShortString<M>& s, const void* data, int size) {
  if (size > M) size = M;
  std::memmove(s.Chars, data, static_cast<size_t>(size));
  s.Length = static_cast<uint8_t>(size);
}

// Appends to a text, cutting at M.
template <int M>
inline void AppendText(ShortString<M>& s, const void* data, int size) {
  const int length = TextLength(s);
  if (size > M - length) size = M - length;
  std::memcpy(s.Chars + length, data, static_cast<size_t>(size));
  s.Length = static_cast<uint8_t>(length + size);
}

template <int M, int N>
inline void AppendText(ShortString<M>& s, const ShortString<N>& t) {
  AppendText(s, t.Chars, TextLength(t));
}

using Text255 = ShortString<255>;

enum EntityKind : uint16_t {
  KindEmpty = 0,
  KindHuman = 1,
  KindNetwork = 2,
  KindIsp = 3,
  KindGovernment = 4,
  KindBank = 5,
  KindHacker = 6,
};

// The kind's name for people, or nullptr for the unnamed kinds 7 and above.
inline const char* KindName(uint16_t kind) {
  static const char* const names[] = {"empty", "human", "network", "ISP", "government", "bank", "hacker"};
  return kind <= KindHacker ? names[kind] : nullptr;
}

constexpr int RecordSize = 220;

struct EntityRecord {
  ShortString<15> Name;
  ShortString<50> LongText;
  ShortString<15> GameIp;
  LeU16 Info1;
  LeU16 Info2;
  LeU16 Info3;
  LeU16 Kind;
  LeU16 Info4;
  ShortString<10> DatePlayed;
  LeU16 Stat1;
  LeI32 Score;
  LeU16 Quota;
  LeI32 Cash;
  LeI32 Stat2;
  LeI32 Stat3;
  LeI32 Stat4;
  LeU16 Stat5;
  LeU16 Stat6;
  LeI32 Amounts[11];
  LeI32 Stat7;
  LeI32 Stat8;
  LeU16 Stat9;
  LeU16 Stat10;
  LeU16 Stat11;
  LeU16 Tail[15];
};

// Record 0 is the game's own: the maintenance never reads or writes it.
constexpr int64_t FirstVisitedRecord = 1;

// A byte that would drive a terminal rather than show as a character.
constexpr bool IsControlByte(uint8_t c) { return c < 0x20 || c == 0x7F; }

// The four texts of a record, in record order, for code that treats them
// alike: each is a length byte at `offset`, its characters after it.
struct TextFieldInfo {
  const char* name;
  size_t offset;
  int maximum;
};

inline constexpr TextFieldInfo TextFields[] = {
    {"Name", offsetof(EntityRecord, Name), decltype(EntityRecord::Name)::Max},
    {"LongText", offsetof(EntityRecord, LongText), decltype(EntityRecord::LongText)::Max},
    {"GameIp", offsetof(EntityRecord, GameIp), decltype(EntityRecord::GameIp)::Max},
    {"DatePlayed", offsetof(EntityRecord, DatePlayed), decltype(EntityRecord::DatePlayed)::Max},
};

inline const uint8_t* FieldBytes(const EntityRecord& record, const TextFieldInfo& field) {
  return reinterpret_cast<const uint8_t*>(&record) + field.offset;
}

// Stores every text onto itself: a length byte above its maximum becomes the
// maximum, nothing else moves.
inline void ClampTextLengths(EntityRecord& record) {
  for (const TextFieldInfo& field : TextFields) {
    uint8_t& length = reinterpret_cast<uint8_t*>(&record)[field.offset];
    length = static_cast<uint8_t>(ClampLength(length, field.maximum));
  }
}

// Record `index` of a byte image of the file, and back. The struct is its
// bytes, so both are plain copies.
inline EntityRecord DecodeRecord(const void* image, int64_t index) {
  EntityRecord record;
  std::memcpy(&record, static_cast<const uint8_t*>(image) + index * RecordSize, RecordSize);
  return record;
}
inline void EncodeRecord(const EntityRecord& record, void* image, int64_t index) {
  std::memcpy(static_cast<uint8_t*>(image) + index * RecordSize, &record, RecordSize);
}

static_assert(sizeof(EntityRecord) == RecordSize, "a record is 220 bytes");
static_assert(alignof(EntityRecord) == 1, "no padding anywhere");
static_assert(offsetof(EntityRecord, Name) == 0, "");
static_assert(offsetof(EntityRecord, LongText) == 16, "");
static_assert(offsetof(EntityRecord, GameIp) == 67, "");
static_assert(offsetof(EntityRecord, Info1) == 83, "");
static_assert(offsetof(EntityRecord, Info2) == 85, "");
static_assert(offsetof(EntityRecord, Info3) == 87, "");
static_assert(offsetof(EntityRecord, Kind) == 89, "");
static_assert(offsetof(EntityRecord, Info4) == 91, "");
static_assert(offsetof(EntityRecord, DatePlayed) == 93, "");
static_assert(offsetof(EntityRecord, Stat1) == 104, "");
static_assert(offsetof(EntityRecord, Score) == 106, "");
static_assert(offsetof(EntityRecord, Quota) == 110, "");
static_assert(offsetof(EntityRecord, Cash) == 112, "");
static_assert(offsetof(EntityRecord, Stat2) == 116, "");
static_assert(offsetof(EntityRecord, Stat3) == 120, "");
static_assert(offsetof(EntityRecord, Stat4) == 124, "");
static_assert(offsetof(EntityRecord, Stat5) == 128, "");
static_assert(offsetof(EntityRecord, Stat6) == 130, "");
static_assert(offsetof(EntityRecord, Amounts) == 132, "");
static_assert(offsetof(EntityRecord, Stat7) == 176, "");
static_assert(offsetof(EntityRecord, Stat8) == 180, "");
static_assert(offsetof(EntityRecord, Stat9) == 184, "");
static_assert(offsetof(EntityRecord, Stat10) == 186, "");
static_assert(offsetof(EntityRecord, Stat11) == 188, "");
static_assert(offsetof(EntityRecord, Tail) == 190, "");
