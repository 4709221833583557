// `scores`: the score list the maintenance would publish from the world as
// it is now, as CP437 text, UTF-8, ANSI colour or a web page. Reads only.
#include <algorithm>
#include <vector>

#include "bulletins/list_layout.h"
#include "bulletins/number_format.h"
#include "bulletins/player_line.h"
#include "common/path_parts.h"
#include "companion/acting_account.h"
#include "companion/commands.h"
#include "companion/cp437.h"
#include "companion/escaping.h"
#include "companion/new_file.h"
#include "companion/output.h"
#include "companion/ranking.h"
#include "companion/scores_history.h"
#include "companion/world.h"

namespace {

// Turns either the world as it is or a recorded night into the score list in the chosen format.
// runScores checks the options and packs them into a ScoresRequest; WriteScores does the work by
// one of four routes: a page from the history, a page of the world, ranked lines, or the plain
// list streamed as the records are read. Each route hands its text to one ScoresOut, which hides
// whether it goes to standard output or a new file. When a route fails, WriteScores discards the
// new file instead of committing it.
const char ScoresHelp[] =
    "usage: cinderlattice scores [DIR] [--format text|utf8|ansi|html] [--output FILE]\n"
    "                            [--history FILE] [--top N] [--title TEXT]\n"
    "Shows the score list that the next maintenance run will write from\n"
    "DIR/User.dat (default: the current directory), without changing a byte.\n"
    "  text  exactly the bytes of SCORES.TXT (code page 437, CR LF); the default\n"
    "        when the output is not a terminal\n"
    "  utf8  the same text converted to UTF-8, control bytes shown as pictures;\n"
    "        the default on a terminal\n"
    "  ansi  the same layout in ANSI colour for callers' terminals (CP437, CR LF)\n"
    "  html  a standalone UTF-8 web page: the players ranked by score and the\n"
    "        totals by kind as a chart\n"
    "--output FILE writes FILE whole or not at all: into a new file beside it,\n"
    "flushed to disk, then renamed over it, so no reader sees half of it.\n"
    "For utf8, ansi and html (text stays SCORES.TXT byte for byte):\n"
    "  --history FILE  show the latest night recorded in FILE (see record): each\n"
    "                  player's move since the previous night, and on the page the\n"
    "                  score over the last 30 nights, the hall of fame and the counts\n"
    "                  by kind over time\n"
    "  --top N         only the N best, ranked (ansi: at most 17, an 80x24 screen)\n"
    "  --title TEXT    the board's name as the heading\n"
    "Each page names its night: the latest recorded, or without a history the\n"
    "date User.dat last changed.\n";

// Where the output goes: standard output, or a new file written whole. Text
// for the file is gathered into large writes.
struct ScoresOut {
  // Null means standard output. The NewFile belongs to WriteScores and must outlive every Put and
  // Flush.
  NewFile* file = nullptr;
  std::string pending;
  // Standard output gets each piece at once. For a file the pieces gather until 64 KiB are
  // waiting, so a last Flush must come before the commit, or the end of the list would be missing.
  void Put(const std::string& text) {
    if (!file) return WriteOut(text);
    pending += text;
    if (pending.size() >= 64 * 1024) Flush();
  }
  void Flush() {
    if (file && !pending.empty()) WriteNewFile(*file, pending.data(), pending.size());
    pending.clear();
  }
};

std::string textOf(const ListLine& line) { return TextOf(line.text); }

// The colours are indexed by the line's role, so their order must follow the role values and a new
// role needs an entry here. The reset at the end keeps a colour from running into the next line.
std::string ansiLine(const ListLine& line) {
  static const char* const colours[] = {"\x1b[0;36m", "\x1b[1;33m", "\x1b[1;37m",
                                        "\x1b[0;32m", "\x1b[1;37m", "\x1b[0;37m"};
  std::string text = textOf(line);
  // A player's name must not drive the caller's terminal.
  for (char& c : text)
    if (IsControlByte(static_cast<uint8_t>(c))) c = '?';
  // The colour codes are added only after the loop, which would otherwise turn their own escape
  // bytes into question marks.
  return colours[line.role] + text + "\x1b[0m\r\n";
}

// A format not named here comes out as the plain CP437 bytes, so an unknown word has to be refused
// earlier, as runScores does.
std::string formattedLine(const std::string& format, const ListLine& line) {
  if (format == "utf8") return Cp437ToUtf8Pictures(textOf(line)) + "\r\n";
  if (format == "ansi") return ansiLine(line);
  return textOf(line) + "\r\n";
}

void putBlock(ScoresOut& out, const std::string& format, const ListBlock& block) {
  for (int i = 0; i < block.count; ++i) out.Put(formattedLine(format, block.lines[i]));
}

// The formats that keep the text's layout go out as the records are read:
// head, one row per player in record order, then the tail from the totals.
bool streamList(const World& world, const std::string& format, ScoresOut& out) {
  KindTotals totals;
  putBlock(out, format, ScoreHead());
  const bool read = VisitRecords("scores", world, FirstVisitedRecord, [&](int64_t, const EntityRecord& record) {
    const uint16_t kind = Get(record.Kind);
    CountKind(totals, kind);
    // Only human players get a row; records of other kinds reach the list through the totals
    // alone.
    if (kind == KindHuman) out.Put(formattedLine(format, PlayerRow(record)));
  });
  // The tail is built from the counts, so it is left out after a failed read, when they would
  // cover only part of the world.
  if (read) putBlock(out, format, ScoreTail(totals));
  return read;
}

// Converts from CP437 first and escapes second, so that a name holding < or & shows as text and
// cannot become markup in the page.
template <int M>
std::string htmlCell(const ShortString<M>& field) {
  return "<td>" + HtmlEscaped(Cp437ToUtf8(TextOf(field))) + "</td>";
}

std::string numberCell(int32_t value) {
  const std::string grouped = TextOf(GroupThousands(value, 0));
  return "<td class=\"n\">" + grouped + "</td>";
}

// One bar of the totals chart, as wide as its share of the largest count.
std::string chartRow(const char* label, int64_t count, int64_t largest) {
  // Whole-number arithmetic in tenths of a percent: 1 of 3 gives 333, written as 33.3%, and the
  // largest count gives 1000, written as 100.0%. When every count is zero the width is 0.0% and
  // the division is skipped.
  const int64_t tenths = largest > 0 ? count * 1000 / largest : 0;
  const std::string width = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
  return "<tr><th scope=\"row\">" + std::string(label) + "</th><td class=\"n\">" + std::to_string(count) +
         "</td><td class=\"chart\"><div class=\"bar\" style=\"width:" + width + "\">&nbsp;</div></td></tr>\n";
}

// Leaves the div of class wide open for the players' table. pageTotals closes it, so the two
// belong together with the table between them. A title from the options is escaped here, once for
// both the title element and the heading.
std::string pageHead(const std::string& title, const std::string& night) {
  const std::string heading = title.empty() ? std::string(ScoreListTitle) : HtmlEscaped(title);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"dark light\">\n<title>" +
         heading + "</title>\n<style>\n" + PageStyle + "</style>\n</head>\n<body>\n<h1>" + heading + "</h1>\n<p>" +
         GameTitle + "</p>\n<p class=\"night\">Standings of " + night + "</p>\n<div class=\"wide\">\n";
}

// The totals as text and as a chart of the counts by kind.
std::string pageTotals(const KindTotals& t) {
  std::string html = "</div>\n<h2>Totals</h2>\n<pre id=\"totals\">\n";
  const ListBlock tail = ScoreTail(t);
  // Takes only the total lines from the tail of the text list; its other lines stay out of the
  // page.
  for (int i = 0; i < tail.count; ++i)
    if (tail.lines[i].role == RoleTotal) html += HtmlEscaped(Cp437ToUtf8(textOf(tail.lines[i]))) + "\n";
  // The bars are scaled to the largest of these six counts, so a kind added to the chart must be
  // added here too, or its bar could pass 100%.
  const int64_t largest = std::max({t.humans, t.networks, t.isps, t.governments, t.banks, t.hackers});
  return html + "</pre>\n<table id=\"kinds\">\n<caption>Players and entities by kind</caption>\n" +
         chartRow("Human players", t.humans, largest) + chartRow("Networks", t.networks, largest) +
         chartRow("ISPs", t.isps, largest) + chartRow("Governments", t.governments, largest) +
         chartRow("Banks", t.banks, largest) + chartRow("Hackers", t.hackers, largest) + "</table>\n";
}

// The page of a night from the history.
void writeHistoryPage(const ShownNight& shown, const std::string& title, ScoresOut& out) {
  // WriteScores has already read the night in full, so unlike writePage this has no read that
  // could fail halfway, and it returns nothing.
  out.Put(pageHead(title, shown.night) + HistoryPlayersTable(shown) + pageTotals(shown.totals) +
          HistorySections(shown) + "</body>\n</html>\n");
}

// The page ranks the players, so it needs them all before the first row:
// it keeps only each one's score and record index, and reads the rows again
// as it writes them.
bool writePage(const World& world, int64_t top, const std::string& title, ScoresOut& out) {
  std::string night;
  KindTotals totals;
  std::vector<RankedPlayer> players;
  // The first pass over the world. It ends before any of the page is put out, so a failure here
  // leaves no half page behind.
  if (!RankWorld(world, night, totals, players)) return false;

  out.Put(pageHead(title, night) + "<table id=\"players\" class=\"world\">\n<thead><tr><th>Rank</th>");
  for (const char* column : ScoreColumns) out.Put(std::string("<th>") + column + "</th>");
  out.Put("</tr></thead>\n<tbody>\n");
  std::string bytes;
  // A top of 0 lists everyone, and 10 with only 4 players lists 4. The totals further down still
  // cover the whole world, not just the rows shown.
  const size_t listed = top > 0 ? std::min(players.size(), static_cast<size_t>(top)) : players.size();
  for (size_t i = 0; i < listed; ++i) {
    const RankedPlayer& player = players[i];
    // The second pass fetches one record at a time by the index kept from the ranking. A failure
    // here comes after part of the page has been put out, so the caller must treat the output as
    // unfinished.
    if (!ReadRecordChunk("scores", world, player.index, 1, bytes)) return false;
    const EntityRecord r = DecodeRecord(bytes.data(), 0);
    out.Put("<tr><td class=\"n\">" + std::to_string(player.rank) + "</td>" + htmlCell(r.DatePlayed) + htmlCell(r.Name) +
            htmlCell(r.GameIp) + numberCell(Get(r.Cash)) + numberCell(Get(r.Score)) + "</tr>\n");
  }
  // Six columns: the rank and the five cells that each player's row has.
  if (players.empty()) out.Put("<tr><td colspan=\"6\">No players yet.</td></tr>\n");
  out.Put("</tbody>\n</table>\n" + pageTotals(totals) + "</body>\n</html>\n");
  return true;
}

int runScores(const Options& options) {
  // "-" is standard output, as for any filter.
  std::string target = options.Word("--output", "");
  // Cleared so that the code below, the choice of the default format included, needs to test only
  // for an empty target.
  if (target == "-") target.clear();
  // A person at a terminal reads UTF-8; anything else gets the exact bytes.
  const std::string format = options.Word("--format", target.empty() && StandardOutputIsTerminal() ? "utf8" : "text");
  if (format != "text" && format != "utf8" && format != "ansi" && format != "html") {
    WriteErr("scores: unknown format '" + ShownPath(format) + "' (text, utf8, ansi or html)");
    return 2;
  }
  const bool fromHistory = options.words.count("--history") != 0;
  // Any one of the three asks for the ranked layout, even a title alone. The web page is ranked
  // with or without them.
  const bool ranked = fromHistory || options.counts.count("--top") || options.words.count("--title");
  const int64_t top = options.Count("--top", 0);
  const std::string title = options.Word("--title", "");
  // text promises the exact bytes of SCORES.TXT, which a ranked list could not keep. The default
  // counts too: --top 5 into a pipe without --format means text and is refused here.
  if (format == "text" && ranked) {
    WriteErr("scores: --history, --top and --title are for utf8, ansi and html; text is SCORES.TXT as it will be");
    return 2;
  }
  // Without --top the value is 0, which passes this test.
  if (format == "ansi" && top > MostScreenPlayers) {
    WriteErr("scores: --top for ansi is at most " + std::to_string(MostScreenPlayers) + ", to fit an 80x24 screen");
    return 2;
  }
  ScoresRequest request;
  request.dir = options.dir;
  request.format = format;
  request.output = target;
  // An empty history path in the request stands for the world as it is, so it is filled only when
  // --history was given.
  if (fromHistory) request.history = HistoryPathFor(options);
  request.ranked = ranked;
  request.top = top;
  request.title = title;
  return WriteScores(request);
}

}  // namespace

// The order of the steps matters: the account is settled before the list's files are opened, a
// recorded night is read and the target checked before the new file is begun, and the commit comes
// last. Returns 0 when the whole list was written and 2 on failure.
int WriteScores(const ScoresRequest& request) {
  const std::string& format = request.format;
  const std::string& target = request.output;
  const std::string& title = request.title;
  const bool fromHistory = !request.history.empty();
  // A caller may name a history without asking for ranks, but the streamed list can only come from
  // a world, so a recorded night takes a ranked route regardless.
  const bool ranked = request.ranked || fromHistory;
  const int64_t top = request.top;
  std::string error;
  // The history alone, or the world, is what it works on.
  if (!ActAsOwnerOf(fromHistory ? DirectoryOf(request.history) : request.dir, error)) {
    WriteErr("scores: " + error);
    return 2;
  }
  // A night from the history is read whole before anything is written.
  ShownNight shown;
  if (fromHistory) {
    const std::string& path = request.history;
    if (!ReadShownNight(path, top, shown, error)) {
      WriteErr("scores: " + ShownPath(path) + ": " + error);
      return 2;
    }
  }
  // This has to come before the new file is begun, because committing that file renames it over
  // the target.
  if (!target.empty() && NamesGameFile(target, request.dir, error)) {
    WriteErr("scores: refusing to write " + ShownPath(target) + ": " + error);
    return 2;
  }
  World world;
  // With a history the world is not opened at all, and CloseWorld below gets the World as it was
  // constructed.
  if (!fromHistory && !OpenWorldFor("scores", request.dir, world)) return 2;
  NewFile file;
  ScoresOut out;
  if (!target.empty()) {
    if (!BeginNewFile(file, target, true, error)) {
      // Without a history the world is already open here, so this early return has to close it as
      // well.
      CloseWorld(world);
      WriteErr("scores: " + error + (file.notAFile ? " (--output - writes to standard output)" : ""));
      return 2;
    }
    out.file = &file;
  }
  bool done = true;
  if (fromHistory && format == "html") {
    writeHistoryPage(shown, title, out);
  } else if (format == "html") {
    done = writePage(world, top, title, out);
  } else if (ranked) {
    // The world is read into the same ShownNight that a history fills, so RankedLines serves both.
    // With a history it is filled already, and the world is not read.
    done = fromHistory || ReadWorldNight(world, top, shown);
    if (done)
      for (const ListLine& line : RankedLines(shown, title)) out.Put(formattedLine(format, line));
  } else {
    done = streamList(world, format, out);
  }
  CloseWorld(world);
  out.Flush();
  // Text already sent to standard output cannot be taken back, so the exit code has to tell the
  // caller that the list was cut short.
  if (target.empty()) return done ? 0 : 2;
  // Discarding leaves whatever stood at the target as it was, so its readers keep the earlier
  // list.
  if (!done) {
    DiscardNewFile(file);
    return 2;
  }
  if (CommitNewFile(file, error)) return 0;
  WriteErr("scores: " + error + (file.notAFile ? " (--output - writes to standard output)" : ""));
  return 2;
}

// --top asks for at least 1, which leaves 0 free to mean that no limit was given.
const Command ScoresCommand = {"scores",
                               ScoresHelp,
                               {{"--format", OptionWord},
                                {"--output", OptionWord},
                                {"--history", OptionWord},
                                {"--top", OptionCount, 1, 1000000000},
                                {"--title", OptionWord}},
                               false,
                               runScores};
