// Code page 437 is fixed: one table gives the same UTF-8 on every platform.
#include "companion/cli/cp437.h"

#include <map>

namespace {

// 0x80..0xFF; 0x00..0x7F are ASCII.
const char* const UpperHalf[128] = {
    "\u00C7", "\u00FC", "\u00E9", "\u00E2", "\u00E4", "\u00E0", "\u00E5", "\u00E7", "\u00EA", "\u00EB", "\u00E8",
    "\u00EF", "\u00EE", "\u00EC", "\u00C4", "\u00C5", "\u00C9", "\u00E6", "\u00C6", "\u00F4", "\u00F6", "\u00F2",
    "\u00FB", "\u00F9", "\u00FF", "\u00D6", "\u00DC", "\u00A2", "\u00A3", "\u00A5", "\u20A7", "\u0192", "\u00E1",
    "\u00ED", "\u00F3", "\u00FA", "\u00F1", "\u00D1", "\u00AA", "\u00BA", "\u00BF", "\u2310", "\u00AC", "\u00BD",
    "\u00BC", "\u00A1", "\u00AB", "\u00BB", "\u2591", "\u2592", "\u2593", "\u2502", "\u2524", "\u2561", "\u2562",
    "\u2556", "\u2555", "\u2563", "\u2551", "\u2557", "\u255D", "\u255C", "\u255B", "\u2510", "\u2514", "\u2534",
    "\u252C", "\u251C", "\u2500", "\u253C", "\u255E", "\u255F", "\u255A", "\u2554", "\u2569", "\u2566", "\u2560",
    "\u2550", "\u256C", "\u2567", "\u2568", "\u2564", "\u2565", "\u2559", "\u2558", "\u2552", "\u2553", "\u256B",
    "\u256A", "\u2518", "\u250C", "\u2588", "\u2584", "\u258C", "\u2590", "\u2580", "\u03B1", "\u00DF", "\u0393",
    "\u03C0", "\u03A3", "\u03C3", "\u00B5", "\u03C4", "\u03A6", "\u0398", "\u03A9", "\u03B4", "\u221E", "\u03C6",
    "\u03B5", "\u2229", "\u2261", "\u00B1", "\u2265", "\u2264", "\u2320", "\u2321", "\u00F7", "\u2248", "\u00B0",
    "\u2219", "\u00B7", "\u221A", "\u207F", "\u00B2", "\u25A0", "\u00A0",
};

// What code page 437 draws for 0x00..0x1F; 0x7F is a house.
const char* const Pictures[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022", "\u25D8", "\u25CB", "\u25D9",
    "\u2642", "\u2640", "\u266A", "\u266B", "\u263C", "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7",
    "\u25AC", "\u21A8", "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

// 0x82 takes entry 2, U+00E9. Bytes below 0x80 are copied, control bytes among them, so a caller
// that must not let those through has to catch them first.
void appendCharacter(std::string& out, uint8_t byte) {
  if (byte < 0x80)
    out += static_cast<char>(byte);
  else
    out += UpperHalf[byte - 0x80];
}

}  // namespace

std::string Cp437ToUtf8(const uint8_t* bytes, size_t size) {
  std::string out;
  // Only a starting size: an upper byte becomes two or three bytes of UTF-8, so the string may
  // still grow.
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) appendCharacter(out, bytes[i]);
  return out;
}

std::string Cp437ToUtf8(const std::string& bytes) {
  return Cp437ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Cp437ToUtf8Pictures(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // char may be signed, so the byte is made unsigned before it is compared or used as an index.
    const uint8_t byte = static_cast<uint8_t>(c);
    // 0x7F needs a case of its own, ahead of the lookup: Pictures ends at 0x1F.
    if (byte == 0x7F)
      out += "\u2302";
    else if (IsControlByte(byte))
      out += Pictures[byte];
    else
      appendCharacter(out, byte);
  }
  return out;
}

namespace {

// The next character of `utf8` at `at`, which it passes; -1 for a byte
// that does not start a well-formed one.
int32_t nextCharacter(const std::string& utf8, size_t& at) {
  // Needs at below utf8.size(), which the loops of both callers check. at moves on by at least one
  // byte, even on failure, so those loops end.
  const uint8_t lead = static_cast<uint8_t>(utf8[at++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (extra < 0) return -1;
  // The shift leaves the value bits of the lead byte: a mask of 0x1F, 0x0F or 0x07 for one, two or
  // three bytes to follow. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 joined with 0x29 is 0xE9.
  int32_t c = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // at is left on a byte that does not continue the sequence, so that byte is read next as a
    // start of its own: C3 followed by the letter A gives -1, then A.
    if (at >= utf8.size() || (static_cast<uint8_t>(utf8[at]) & 0xC0) != 0x80) return -1;
    c = (c << 6) | (static_cast<uint8_t>(utf8[at++]) & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  if ((extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
    return -1;
  return c;
}

}  // namespace

std::string Utf8ToCp437(const std::string& utf8) {
  // The table read backwards, once.
  static const std::map<std::string, char> byCharacter = [] {
    std::map<std::string, char> table;
    // The keys are the UTF-8 bytes of the characters, so a lookup needs no code point. The entries
    // of UpperHalf must all differ, or a later one would take the place of an earlier one.
    for (int i = 0; i < 128; ++i) table[UpperHalf[i]] = static_cast<char>(0x80 + i);
    return table;
  }();
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    const int32_t c = nextCharacter(utf8, at);
    // A refused sequence becomes one question mark for all the bytes nextCharacter passed, not one
    // for each byte.
    if (c < 0 || (c < 0x80 && IsControlByte(static_cast<uint8_t>(c)))) {
      out += '?';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // at now stands just after the character, so start to at spans its exact bytes. U+00E9 finds
      // 0x82; U+20AC is not in the table and becomes a question mark.
      const auto found = byCharacter.find(utf8.substr(start, at - start));
      out += found == byCharacter.end() ? '?' : found->second;
    }
  }
  return out;
}

int64_t ShowableCharacters(const std::string& utf8) {
  int64_t count = 0;
  for (size_t at = 0; at < utf8.size(); ++count) {
    // The -1 for a malformed sequence is below 0x20, so the test for controls catches it too. An
    // empty text counts 0.
    const int32_t c = nextCharacter(utf8, at);
    // C0 and C1 controls, DEL, and the marks that turn text around.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return -1;
  }
  return count;
}
