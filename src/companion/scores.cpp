// `scores`: the score list the maintenance would publish from the world as
// it is now, as CP437 text, UTF-8, ANSI colour or a web page. Reads only.
#include "bulletins/list_layout.h"
#include "bulletins/player_line.h"
#include "companion/companion.h"

namespace {

const char ScoresHelp[] =
    "usage: cinderlattice scores [DIR] [--format text|utf8|ansi|html]\n"
    "Shows the score list that the next maintenance run will write from\n"
    "DIR/User.dat (default: the current directory), without changing a byte.\n"
    "  text  exactly the bytes of SCORES.TXT (code page 437, CR LF); the default\n"
    "  utf8  the same text converted to UTF-8, control bytes shown as pictures\n"
    "  ansi  the same layout in ANSI colour for callers' terminals (CP437, CR LF)\n"
    "  html  a standalone UTF-8 web page: the players' table and the totals\n";

// The list as the maintenance would write it: head, the players in record
// order, tail.
struct ScoreList {
  ListBlock head;
  std::vector<EntityRecord> players;
  ListBlock tail;
};

bool readScoreList(const World& world, ScoreList& list) {
  KindTotals totals;
  list.head = ScoreHead();
  const bool read = VisitRecords("scores", world, FirstVisitedRecord, [&](int64_t, const EntityRecord& record) {
    const uint16_t kind = Get(record.Kind);
    CountKind(totals, kind);
    if (kind == KindHuman) list.players.push_back(record);
  });
  list.tail = ScoreTail(totals);
  return read;
}

// Every line in order, for the formats that keep the text's layout.
template <typename Put>
void forEachLine(const ScoreList& list, Put put) {
  for (int i = 0; i < list.head.count; ++i) put(list.head.lines[i]);
  for (const EntityRecord& player : list.players) put(PlayerRow(player));
  for (int i = 0; i < list.tail.count; ++i) put(list.tail.lines[i]);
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

std::string htmlEscaped(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (IsControlByte(c))
          out += "&#xFFFD;";  // control bytes have no place in a page
        else
          out += static_cast<char>(c);
    }
  }
  return out;
}

template <int M>
std::string htmlCell(const ShortString<M>& field) {
  return "<td>" + htmlEscaped(Cp437ToUtf8(TextOf(field))) + "</td>";
}

std::string numberCell(int32_t value) {
  const std::string grouped = TextOf(GroupThousands(value, 0, 0));
  return "<td class=\"n\">" + grouped + "</td>";
}

std::string htmlPage(const ScoreList& list) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Cinderlattice Scores</title>\n<style>\n"
      "body{background:#000;color:#ccc;font-family:monospace;margin:2em}\n"
      "h1{color:#5ff}table{border-collapse:collapse}th{color:#fff;text-align:left}\n"
      "th,td{padding:0.1em 1em}td.n{text-align:right}tbody tr:nth-child(odd){background:#112}\n"
      "pre{color:#fff}\n</style>\n</head>\n<body>\n"
      "<h1>Cinderlattice Scores</h1>\n<p>Cinderlattice BBS Door Game Version 1.0</p>\n"
      "<table id=\"players\">\n<thead><tr><th>Date Played</th><th>Player Name</th><th>Game I.P.</th>"
      "<th>Cash</th><th>Score</th></tr></thead>\n<tbody>\n";
  for (const EntityRecord& r : list.players)
    page += "<tr>" + htmlCell(r.DatePlayed) + htmlCell(r.Name) + htmlCell(r.GameIp) + numberCell(Get(r.Cash)) +
            numberCell(Get(r.Score)) + "</tr>\n";
  page += "</tbody>\n</table>\n<pre id=\"totals\">\n";
  for (int i = 0; i < list.tail.count; ++i)
    if (list.tail.lines[i].role == RoleTotal) page += htmlEscaped(Cp437ToUtf8(textOf(list.tail.lines[i]))) + "\n";
  return page + "</pre>\n</body>\n</html>\n";
}

int runScores(const Options& options) {
  const std::string format = options.Word("--format", "text");
  if (format != "text" && format != "utf8" && format != "ansi" && format != "html") {
    WriteErr("scores: unknown format '" + format + "' (text, utf8, ansi or html)");
    return 2;
  }
  World world;
  if (!OpenWorldFor("scores", options.dir, world)) return 2;
  ScoreList list;
  const bool read = readScoreList(world, list);
  CloseWorld(world);
  if (!read) return 2;

  std::string out;
  if (format == "html") {
    out = htmlPage(list);
  } else {
    forEachLine(list, [&](const ListLine& line) {
      if (format == "text") out += textOf(line) + "\r\n";
      if (format == "utf8") out += Cp437ToUtf8Pictures(textOf(line)) + "\r\n";
      if (format == "ansi") out += ansiLine(line);
    });
  }
  WriteOut(out);
  return 0;
}

}  // namespace

const Command ScoresCommand = {"scores", ScoresHelp, {{"--format", OptionWord}}, false, runScores};
