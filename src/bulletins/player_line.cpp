/*
 * Lays out a player's record as one row: PlayerLine joins the fields in column order, and
 * PlayerRow adds the leading space and the role that list writers need.
 */
#include "bulletins/player_line.h"

#include "bulletins/number_format.h"

Text255 PadName(const Text255& text) {
  Text255 padded = text;
  static const char spaces[] = "                    ";
  if (text.Length < 20) AppendText(padded, spaces, 20 - text.Length);
  return padded;
}

Text255 PlayerLine(const EntityRecord& record) {
  Text255 name{};
  AppendText(name, record.Name);

  Text255 line{};
  AppendText(line, record.DatePlayed);
  AppendText(line, "  ", 2);
  AppendText(line, PadName(name));
  AppendText(line, record.GameIp);
  // No separator precedes the cash; its left padding makes the gap. 1,234,567 has nine characters,
  // so three spaces come before it.
  AppendText(line, GroupThousands(Get(record.Cash), 12));
  AppendText(line, " ", 1);
  AppendText(line, GroupThousands(Get(record.Score), 12));
  return line;
}

ListLine PlayerRow(const EntityRecord& record) {
  ListLine row;
  row.role = RolePlayer;
  row.text.Length = 0;
  AppendText(row.text, " ", 1);
  AppendText(row.text, PlayerLine(record));
  return row;
}
