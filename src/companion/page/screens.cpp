#include "companion/page/screens.h"

#include <algorithm>

#include "bulletins/number_format.h"
#include "companion/cli/columns.h"
#include "companion/cli/cp437.h"

namespace {

// Code page 437 bytes of a command-line text: ASCII stays, the rest is "?".
std::string asciiOnly(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x80) {
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
      out += '?';
    } else {
      out += IsControlByte(c) ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

ListLine lineOf(LineRole role, const std::string& text) {
  ListLine line{role, {}};
  StoreText(line.text, text.data(), static_cast<int>(std::min<size_t>(text.size(), 79)));
  return line;
}

std::string textOf(const ListLine& line) { return TextOf(line.text); }

std::string ansiLine(const ListLine& line) {
  static const char* const colours[] = {"\x1b[0;36m", "\x1b[1;33m", "\x1b[1;37m",
                                        "\x1b[0;32m", "\x1b[1;37m", "\x1b[0;37m"};
  std::string text = textOf(line);
  // A player's name must not drive the caller's terminal.
  for (char& c : text)
    if (IsControlByte(static_cast<uint8_t>(c))) c = '?';
  return colours[line.role] + text + "\x1b[0m\r\n";
}

}  // namespace

std::string FormattedLine(const std::string& format, const ListLine& line) {
  if (format == "utf8") return Cp437ToUtf8Pictures(textOf(line)) + "\r\n";
  if (format == "ansi") return ansiLine(line);
  return textOf(line) + "\r\n";
}

std::vector<ListLine> RankedLines(const ShownNight& shown, const std::string& title) {
  const ListBlock head = ScoreHead();
  const ListBlock tail = ScoreTail(shown.totals);
  std::vector<ListLine> lines;
  lines.push_back(head.lines[0]);
  lines.push_back(
      lineOf(RoleHeading, "  " + (title.empty() ? "Cinderlattice BBS Door Game Version 1.0" : asciiOnly(title))));
  lines.push_back(lineOf(RoleHeading, "  Standings of " + shown.night));
  lines.push_back(lineOf(RoleColumns, " Rank Move Player Name     Game I.P.               Cash        Score"));
  lines.push_back(lineOf(RoleColumns, " ---- ---- --------------- --------------- ------------ ------------"));
  for (const ShownPlayer& player : shown.listed) {
    const Standing& p = player.standing;
    const std::string move = shown.fromHistory ? MoveText(player.previousRank, player.rank) : "";
    lines.push_back(lineOf(RolePlayer, " " + RightAligned(std::to_string(player.rank), 4) + " " +
                                           RightAligned(move, 4) + " " + LeftAligned(p.name, 15) + " " +
                                           LeftAligned(p.gameIp, 15) + " " + TextOf(GroupThousands(p.cash, 12)) + " " +
                                           TextOf(GroupThousands(p.score, 12))));
  }
  lines.push_back(tail.lines[tail.count - 1]);
  return lines;
}
