// `scores`: the score list the maintenance would publish from the world as
// it is now, as CP437 text, UTF-8, ANSI colour or a web page. Reads only.
#include "bulletins/bulletin_texts.h"
#include "bulletins/player_line.h"
#include "companion/companion.h"

static const char ScoresHelp[] =
    "usage: cinderlattice scores [DIR] [--format text|utf8|ansi|html]\n"
    "Shows the score list that the next maintenance run will write from\n"
    "DIR/User.dat (default: the current directory), without changing a byte.\n"
    "  text  exactly the bytes of SCORES.TXT (code page 437, CR LF); the default\n"
    "  utf8  the same text converted to UTF-8\n"
    "  ansi  the same layout in ANSI colour for callers' terminals (CP437, CR LF)\n"
    "  html  a standalone UTF-8 web page: the players' table and the totals\n";

namespace {

enum LineRole { RoleFrame, RoleHeading, RoleColumns, RolePlayer, RoleTotal };

struct ScoreLine {
  LineRole role;
  std::string text;  // CP437, no line end
};

std::string asString(const Text255& text) { return TextOf(text); }

std::vector<ScoreLine> scoreLines(const World& world, KindTotals& totals) {
  const LineRole titleRoles[] = {RoleFrame, RoleHeading, RoleFrame, RoleFrame, RoleColumns, RoleColumns};
  std::vector<ScoreLine> lines;
  for (int i = 0; i < ScoreTitle.count; ++i) lines.push_back({titleRoles[i], ScoreTitle.lines[i]});
  for (int64_t i = 1; i < world.count; ++i) {
    const EntityRecord record = RecordOf(world, i);
    const uint16_t kind = Get(record.Kind);
    CountKind(totals, kind);
    if (kind == KindHuman) lines.push_back({RolePlayer, " " + asString(PlayerLine(record))});
  }
  Text255 counts[TotalsLineCount];
  TotalsLines(totals, counts);
  lines.push_back({RoleFrame, ClosingRule});
  for (const Text255& line : counts) lines.push_back({RoleTotal, asString(line)});
  lines.push_back({RoleFrame, ScoreClosing});
  return lines;
}

std::string utf8Of(const std::string& cp437) {
  return Cp437ToUtf8(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size());
}

std::string ansiLine(const ScoreLine& line) {
  static const char* const colours[] = {"\x1b[0;36m", "\x1b[1;33m", "\x1b[1;37m", "\x1b[0;32m", "\x1b[1;37m"};
  std::string text = line.text;
  // A player's name must not drive the caller's terminal.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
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
        if (c < 0x20 || c == 0x7F)
          out += "&#xFFFD;";  // control bytes have no place in a page
        else
          out += static_cast<char>(c);
    }
  }
  return out;
}

template <int M>
std::string htmlCell(const ShortString<M>& field) {
  return "<td>" + htmlEscaped(utf8Of(TextOf(field))) + "</td>";
}

std::string numberCell(int32_t value) {
  const std::string grouped = TextOf(GroupThousands(value, 0, 0));
  return "<td class=\"n\">" + grouped + "</td>";
}

std::string htmlPage(const World& world, const std::vector<ScoreLine>& lines) {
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
  for (int64_t i = 1; i < world.count; ++i) {
    const EntityRecord r = RecordOf(world, i);
    if (Get(r.Kind) != KindHuman) continue;
    page += "<tr>" + htmlCell(r.DatePlayed) + htmlCell(r.Name) + htmlCell(r.GameIp) + numberCell(Get(r.Cash)) +
            numberCell(Get(r.Score)) + "</tr>\n";
  }
  page += "</tbody>\n</table>\n<pre id=\"totals\">\n";
  for (const ScoreLine& line : lines)
    if (line.role == RoleTotal) page += htmlEscaped(utf8Of(line.text)) + "\n";
  return page + "</pre>\n</body>\n</html>\n";
}

}  // namespace

int RunScores(const Args& args) {
  OptionParser options{args, 0, {}};
  std::string dir, name, value, format = "text";
  bool is_option;
  while (options.Next(name, value, is_option)) {
    if (name == "--help") {
      WriteOut(ScoresHelp);
      return 0;
    }
    if (name == "--format") {
      if (!options.Value(name, value)) {
        WriteErr("scores: " + options.error);
        return 2;
      }
      if (value != "text" && value != "utf8" && value != "ansi" && value != "html") {
        WriteErr("scores: unknown format '" + value + "' (text, utf8, ansi or html)");
        return 2;
      }
      format = value;
    } else if (is_option || !dir.empty()) {
      WriteErr("scores: unexpected argument '" + name + "' (see cinderlattice scores --help)");
      return 2;
    } else {
      dir = name;
    }
  }
  World world;
  if (!LoadWorldFor("scores", dir, world)) return 2;
  KindTotals totals;
  const std::vector<ScoreLine> lines = scoreLines(world, totals);
  std::string out;
  if (format == "html") {
    out = htmlPage(world, lines);
  } else {
    for (const ScoreLine& line : lines) {
      if (format == "text") out += line.text + "\r\n";
      if (format == "utf8") out += utf8Of(line.text) + "\r\n";
      if (format == "ansi") out += ansiLine(line);
    }
  }
  WriteOut(out);
  return 0;
}
