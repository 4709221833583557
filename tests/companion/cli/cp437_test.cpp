// Code page 437 as UTF-8, byte by byte, against the code page's own chart,
// written out here row by row as the characters it shows.
#include "companion/cli/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 0x80..0xFF, sixteen characters a row; the last one is the no-break space.
const char* const UpperRows[8] = {
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", "áíóúñÑªº¿⌐¬½¼¡«»", "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "αßΓπΣσµτΦΘΩδ∞φε∩", "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// What the code page draws for 0x00..0x1F (0x00 as a blank), and 0x7F.
const char* const ControlRows[2] = {" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼"};
const char* const House = "⌂";

// A row of UTF-8 text, one character an element.
std::vector<std::string> Characters(const std::string& row) {
  std::vector<std::string> out;
  for (const char c : row) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) out.emplace_back();
    out.back() += c;
  }
  return out;
}

// The chart: what each byte shows as text, and as a picture for a terminal.
struct Chart {
  std::vector<std::string> text, pictures;
};

const Chart& TheChart() {
  static const Chart chart = [] {
    Chart c;
    for (int byte = 0; byte < 0x80; ++byte) c.text.push_back(std::string(1, static_cast<char>(byte)));
    for (const char* row : UpperRows) {
      const std::vector<std::string> characters = Characters(row);
      EXPECT_EQ(characters.size(), 16u) << row;
      c.text.insert(c.text.end(), characters.begin(), characters.end());
    }
    c.pictures = c.text;
    for (int row = 0; row < 2; ++row) {
      const std::vector<std::string> characters = Characters(ControlRows[row]);
      EXPECT_EQ(characters.size(), 16u) << ControlRows[row];
      for (int i = 0; i < 16; ++i) c.pictures[static_cast<size_t>(row * 16 + i)] = characters[static_cast<size_t>(i)];
    }
    c.pictures[0x7F] = House;
    return c;
  }();
  return chart;
}

TEST(Cp437, EveryByteIsTheCharacterOfTheChart) {
  const Chart& chart = TheChart();
  ASSERT_EQ(chart.text.size(), 256u);
  std::string all, expected;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Cp437ToUtf8(one), chart.text[static_cast<size_t>(byte)]) << "byte 0x" << std::hex << byte;
    all += one;
    expected += chart.text[static_cast<size_t>(byte)];
  }
  // Whole texts, through both entries, are the characters one after another.
  EXPECT_EQ(Cp437ToUtf8(all), expected);
  EXPECT_EQ(Cp437ToUtf8(reinterpret_cast<const uint8_t*>(all.data()), all.size()), expected);
  EXPECT_EQ(Cp437ToUtf8(std::string()), "");
}

// For a terminal, control bytes show as the code page's pictures: nothing
// the terminal would act on is left in the text.
TEST(Cp437, PicturesForTheControlBytesAndTheCharactersForTheRest) {
  const Chart& chart = TheChart();
  ASSERT_EQ(chart.pictures.size(), 256u);
  std::string all, expected;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string shown = Cp437ToUtf8Pictures(one);
    EXPECT_EQ(shown, chart.pictures[static_cast<size_t>(byte)]) << "byte 0x" << std::hex << byte;
    for (const char c : shown) {
      EXPECT_FALSE(IsControlByte(static_cast<uint8_t>(c))) << "byte 0x" << std::hex << byte;
    }
    all += one;
    expected += chart.pictures[static_cast<size_t>(byte)];
  }
  EXPECT_EQ(Cp437ToUtf8Pictures(all), expected);
}

// Every character code page 437 has comes back as its byte, whichever the
// byte; what it lacks, control characters and what is not UTF-8 are "?".
TEST(Cp437, Utf8BackToCodePage437KeepsWhatTheCodePageHas) {
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << byte;
  }
  const struct {
    std::string utf8, cp437;
  } cases[] = {
      {"Caf\u00e9", "Caf\x82"},
      {"\u2591\u2592\u2593 BBS", "\xB0\xB1\xB2 BBS"},
      {"\u03c0 \u2248 3", "\xE3 \xF7 3"},
      {"\u20ac and \U0001F409", "? and ?"},  // not in the code page
      {"a\x1b[2Jb\tc\x7f", "a?[2Jb?c?"},     // control characters
      {"\xC3", "?"},                         // cut short
      {"\xC0\xAF", "??"},                    // an overlong slash
      {"\xED\xA0\x80", "?"},                 // a surrogate
      {"\xFF x", "? x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

// A stored text is as long as its length byte says, at most its maximum.
TEST(Cp437, TextOfAStoredTextIsWhatItsLengthByteSays) {
  ShortString<15> name{};
  for (int i = 0; i < 15; ++i) name.Chars[i] = static_cast<uint8_t>('a' + i);
  const struct {
    uint8_t length;
    std::string text;
  } cases[] = {{0, ""}, {3, "abc"}, {15, "abcdefghijklmno"}, {16, "abcdefghijklmno"}, {255, "abcdefghijklmno"}};
  for (const auto& c : cases) {
    name.Length = c.length;
    EXPECT_EQ(TextOf(name), c.text) << int{c.length};
  }
}

}  // namespace
