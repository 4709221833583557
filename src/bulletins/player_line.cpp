#include "bulletins/player_line.h"

Text255 PadName(const Text255& text) {
  Text255 padded = text;
  if (padded.Length > 30) padded.Length = 30;
  static const char spaces[] = "                    ";
  if (text.Length < 20) AppendText(padded, spaces, 20 - text.Length);
  return padded;
}

char* FormatDecimal(int64_t value, bool grouped, char* end) {
  char* p = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int count = 0;
  do {
    if (grouped && count > 0 && count % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++count;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

ShortString<32> GroupThousands(int64_t value, int16_t width, int16_t decimals) {
  char digits[DecimalSpace + 17];
  char* end = digits + sizeof digits;
  char* p = end;
  if (decimals > 0) {
    for (int i = 0; i < decimals && i < 16; ++i) *--p = '0';
    *--p = '.';
  }
  p = FormatDecimal(value, true, p);
  const int length = static_cast<int>(end - p);

  ShortString<32> text{};
  for (int pad = width - length; pad > 0 && text.Length < 32; --pad) AppendText(text, " ", 1);
  AppendText(text, p, length);
  return text;
}

Text255 PlayerLine(const EntityRecord& record) {
  Text255 name{};
  AppendText(name, record.Name);

  Text255 line{};
  AppendText(line, record.DatePlayed);
  AppendText(line, "  ", 2);
  AppendText(line, PadName(name));
  AppendText(line, record.GameIp);
  AppendText(line, GroupThousands(Get(record.Cash), 12, 0));
  AppendText(line, " ", 1);
  AppendText(line, GroupThousands(Get(record.Score), 12, 0));
  return line;
}
