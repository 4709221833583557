/*
 * Compares bulletin text character by character: names padded with blanks, numbers grouped by
 * thousands and aligned right, and the whole line made from a player's record. MakeText builds the
 * length-counted input for PadName, and AsString turns results back into std::string, so a missing
 * or extra blank fails a comparison. The line tests get a record from HumanRecord and may
 * overwrite its length bytes before PlayerLine reads it.
 */
#include "bulletins/player_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bulletins/number_format.h"
#include "test_support.h"

namespace {

template <int M>
std::string AsString(const ShortString<M>& s) {
  // The length from TextLength decides where the text ends, so no terminating zero is needed.
  return std::string(reinterpret_cast<const char*>(s.Chars), static_cast<size_t>(TextLength(s)));
}

Text255 MakeText(const std::string& s) {
  Text255 text{};
  StoreText(text, s.data(), static_cast<int>(s.size()));
  return text;
}

TEST(PadName, PadsToTwentyAndKeepsALongerTextWhole) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", std::string(20, ' ')},
      {"Neo", "Neo                 "},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO     "},
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS "},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {std::string(40, 'z'), std::string(40, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(AsString(PadName(MakeText(c.in))), c.out) << '"' << c.in << '"';
}

TEST(GroupThousands, TwelveColumnsWithCommas) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "           0"},
      {7, "           7"},
      {999, "         999"},
      {1000, "       1,000"},
      {1234, "       1,234"},
      {-1234, "      -1,234"},
      {-123, "        -123"},
      {-5000, "      -5,000"},
      {123456789, " 123,456,789"},
      {-999999999, "-999,999,999"},
      {999999999, " 999,999,999"},
      // Too wide for the column: the whole number, never cut.
      {1000000000, "1,000,000,000"},
      {2147483647, "2,147,483,647"},
      {-2147483647 - 1, "-2,147,483,648"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsString(GroupThousands(c.value, 12)), c.text) << c.value;
}

TEST(GroupThousands, OtherWidths) {
  // The width is a minimum: "1,234" has five characters, so widths 0 and 5 add nothing and 6 adds
  // one blank.
  EXPECT_EQ(AsString(GroupThousands(1234, 0)), "1,234");
  EXPECT_EQ(AsString(GroupThousands(1234, 5)), "1,234");
  EXPECT_EQ(AsString(GroupThousands(1234, 6)), " 1,234");
  EXPECT_EQ(AsString(GroupThousands(-5, 3)), " -5");
}

TEST(PlayerLine, WorkedExample) {
  const EntityRecord record = HumanRecord("07-04-1999", "Neo", "003.012.004.015", 1234567, 0);
  const std::string line = AsString(PlayerLine(record));
  EXPECT_EQ(line, "07-04-1999  Neo                 003.012.004.015   1,234,567            0");
  // 10 for the date, 2 blanks, 20 for the name, 15 for the address, 12 for the first number, a
  // blank and 12 more make 72.
  EXPECT_EQ(line.size(), 72u);
}

TEST(PlayerLine, ShortFieldsShiftColumnsAndLongLengthsReadAsMaximum) {
  EntityRecord record = HumanRecord("1-2-99", "", "1.2.3.4", -5000, 42);
  // Only the name is padded: a six-character date moves it from column 12 to column 8.
  EXPECT_EQ(AsString(PlayerLine(record)), "1-2-99  " + std::string(20, ' ') + "1.2.3.4      -5,000           42");

  // Texts that fill their fields make every character known once a too-large length is cut to the
  // maximum.
  record = HumanRecord("ABCDEFGHIJ", "NNNNNNNNNNNNNNN", "III.III.III.III", 0, 0);
  record.DatePlayed.Length = 200;  // reads as 10
  record.Name.Length = 99;         // reads as 15
  record.GameIp.Length = 16;       // reads as 15
  EXPECT_EQ(AsString(PlayerLine(record)), "ABCDEFGHIJ  NNNNNNNNNNNNNNN     III.III.III.III           0            0");
}

TEST(PlayerLine, ExtremeNumbersPrintWhole) {
  const EntityRecord record = HumanRecord("07-04-1999", "Max", "003.012.004.015", 2147483647, -2147483647 - 1);
  // Thirteen characters overflow the twelve columns, and with no separator there the first number
  // touches the address.
  EXPECT_EQ(AsString(PlayerLine(record)),
            "07-04-1999  Max                 003.012.004.0152,147,483,647 -2,147,483,648");
}

}  // namespace
