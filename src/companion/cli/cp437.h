// The game's texts, code page 437 bytes, for people who read UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/entity_record.h"

// Code page 437 bytes as UTF-8: ASCII as it is, every upper byte as its
// character. Control bytes pass as they are.
std::string Cp437ToUtf8(const uint8_t* bytes, size_t size);
std::string Cp437ToUtf8(const std::string& bytes);
// The same, but control bytes show as the pictures code page 437 draws for
// them (0x1B as a left arrow, 0x01 as a smiling face), so that no text can
// drive the terminal it is shown on.
std::string Cp437ToUtf8Pictures(const std::string& bytes);

// UTF-8 as code page 437 bytes: every character the code page has as its
// byte (ASCII as it is), anything else, a control character or a byte that
// is not UTF-8 as "?", so that a text cannot drive a caller's terminal.
std::string Utf8ToCp437(const std::string& utf8);

// The characters of a text that came from elsewhere, or -1 where it is not
// well-formed UTF-8 or holds a control character of any kind (or one that
// reorders the text around it): such a text is refused, not shown.
int64_t ShowableCharacters(const std::string& utf8);

// A stored text's bytes, as long as its length byte says (at most M).
template <int M>
std::string TextOf(const ShortString<M>& s) {
  return std::string(reinterpret_cast<const char*>(s.Chars), static_cast<size_t>(TextLength(s)));
}
