/*
 * Turns integers into decimal text from the last digit backwards, so the length need not be known
 * beforehand; GroupThousands pads that result on the left.
 */
#include "bulletins/number_format.h"

char* FormatDecimal(int64_t value, bool grouped, char* end) {
  char* p = end;
  // Negating as unsigned also works for the lowest int64_t, whose positive value doesn't fit the
  // signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int count = 0;
  // The body runs before the test, so zero still prints one digit.
  do {
    if (grouped && count > 0 && count % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++count;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

ShortString<32> GroupThousands(int64_t value, int width) {
  char digits[DecimalSpace];
  char* end = digits + sizeof digits;
  const char* p = FormatDecimal(value, true, end);
  const int length = static_cast<int>(end - p);

  ShortString<32> text{};
  for (int pad = width - length; pad > 0 && text.Length < 32; --pad) AppendText(text, " ", 1);
  AppendText(text, p, length);
  return text;
}
