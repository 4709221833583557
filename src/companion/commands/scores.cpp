// `scores`: the score list the maintenance would publish from the world as
// it is now, as CP437 text, UTF-8, ANSI colour or a web page, or the
// league's table. Reads only.
#include <algorithm>
#include <vector>

#include "bulletins/list_layout.h"
#include "bulletins/number_format.h"
#include "bulletins/player_line.h"
#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/cli/made_at.h"
#include "companion/cli/new_file.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/night/league_pages.h"
#include "companion/night/publish.h"
#include "companion/night/reading.h"
#include "companion/night/world_night.h"
#include "companion/page/league_page.h"
#include "companion/page/ranking.h"
#include "companion/page/screens.h"
#include "companion/page/web_page.h"
#include "companion/world/world.h"

namespace {

// Shows standings from one of three sources: the live world, a night in a history file or a league
// history. runScores settles the options into a ScoresRequest, leaving league ones to runLeague,
// and both pass it to writeScores, which hands a league path on to writeLeague. Options that do
// not go together end with status 2 before a source is opened. Output goes straight to standard
// output or into a NewFile, which is committed only once the whole text was made; --publish takes
// a path of its own and returns before either is used.
const char ScoresHelp[] =
    "usage: cinderlattice scores [DIR] [--format text|utf8|ansi|html] [--output FILE]\n"
    "                            [--history FILE] [--night D] [--top N] [--title TEXT]\n"
    "                            [--wait SECONDS] [--list news|week|month]\n"
    "                            [--publish FOLDER] [--link URL] [--base-url URL]\n"
    "       cinderlattice scores --league FILE [--format utf8|ansi|html] [--top N]\n"
    "                            [--title TEXT] [--link URL] [--output FILE]\n"
    "                            [--publish FOLDER]\n"
    "Shows the standings, or writes them to FILE with --output: the score list\n"
    "the next maintenance run will write from DIR/User.dat (default: the current\n"
    "directory), which it never changes, a night from the history, or the\n"
    "league's table.\n"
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
    "  --night D       the night D from the history (DIR/history.sqlite unless\n"
    "                  --history names another), made again as it was shown then\n"
    "  --top N         only the N best, ranked (ansi: at most 17, an 80x24 screen)\n"
    "  --title TEXT    the board's name as the heading (ansi keeps every character\n"
    "                  code page 437 has; utf8 and html keep it as given)\n"
    "  --list L        from the history, instead of the standings: news (ansi and\n"
    "                  utf8: last night's story), week or month (ansi and html: the\n"
    "                  best by score gained over the last 7 or 30 recorded nights)\n"
    "  --publish FOLDER  the page as FOLDER/scores.html, and beside it\n"
    "                  standings.json, the feed news.atom with a page for each\n"
    "                  night it lists as night-YYYY-MM-DD.html, and a page per\n"
    "                  listed player (at most the best 100) as player-RECORD.html;\n"
    "                  pages of nights and players no longer listed are removed\n"
    "  --link URL      the board's own site, linked from the page's footer\n"
    "  --base-url URL  where the published files are seen, for the feed's links\n"
    "                  (relative links without it)\n"
    "  --league FILE   the league's table from the league history FILE (see\n"
    "                  league import) and nothing else: each board's latest night,\n"
    "                  all their players ranked together, each one's move since\n"
    "                  the table before the newest night, and the boards with\n"
    "                  their best player and latest night, quiet where that is\n"
    "                  3 days or more before the newest. html is the page of the\n"
    "                  best 100 (or --top), ansi the callers' LEAGUE.ANS screen\n"
    "                  (at most 17 players); utf8 is the default on a terminal,\n"
    "                  html anywhere else (text is the board's own SCORES.TXT).\n"
    "                  With --publish FOLDER: the page as FOLDER/league.html and a\n"
    "                  page for each board with all its players,\n"
    "                  league-board-NODE.html, linked from it. DIR, --history,\n"
    "                  --night, --list, --wait and --base-url are not for it.\n"
    "Pages and feeds say when they were made: now, or SOURCE_DATE_EPOCH, in UTC.\n"
    "Each page names its night: the latest recorded, without a history the\n"
    "date User.dat last changed, and for the league the newest night received.\n"
    "User.dat is read under the maintenance's lock on DIR, held until the list is\n"
    "written: while a run holds it, scores waits for it to end, up to --wait\n"
    "seconds (default 30), and then writes nothing.\n";

// The lists from the history that `--list` names instead of the standings.
enum class ListKind { Standings, News, Week, Month };

// The empty word is in the table so that a --list not given comes out as the standings instead of
// as an unknown list.
bool parseList(const std::string& word, ListKind& list) {
  static const std::pair<const char*, ListKind> names[] = {
      {"", ListKind::Standings}, {"news", ListKind::News}, {"week", ListKind::Week}, {"month", ListKind::Month}};
  return ChosenWord(word, names, list);
}

// What `scores` writes, its options checked: `output` "" for standard
// output, `history` "" for the world as it is, and `night` "" for the
// latest recorded night.
struct ScoresRequest {
  std::string dir, output, history, night, title;
  Format format = Format::Text;
  ListKind list = ListKind::Standings;
  std::string publish;                    // a folder for the page and everything beside it
  std::string league;                     // a league history: its table instead of the world's
  std::string link, baseUrl;              // the board's site; where the published files are
  bool ranked = false;                    // ranked by score, as for --top or --title
  int64_t top = 0;                        // 0: every player
  int64_t waitSeconds = LockWaitSeconds;  // for a maintenance run to let go of DIR
};
// Declared ahead because runLeague and runScores both end in it, while its body needs the helpers
// that follow them.
int writeScores(const ScoresRequest& request);

// Where the output goes: standard output, or a new file written whole. Text
// for the file is gathered into large writes.
struct ScoresOut {
  // Null means standard output. writeScores sets it only after BeginNewFile succeeded, so text is
  // never gathered for a file that could not be begun.
  NewFile* file = nullptr;
  std::string pending;
  // Without a file each piece goes out at once and pending stays empty. With one, a piece is added
  // before the size is tested, so pending can pass 64 KiB by the length of that piece.
  void Put(const std::string& text) {
    if (!file) return WriteOut(text);
    pending += text;
    if (pending.size() >= 64 * 1024) Flush();
  }
  // Has to be called once more after the last Put and before the file is committed: a list of 10
  // KB never reaches the threshold and is still wholly in pending. Without a file it does nothing.
  void Flush() {
    if (file && !pending.empty()) WriteNewFile(*file, pending.data(), pending.size());
    pending.clear();
  }
};

// Whether `top` fits the screen of `format`; if not, says so.
bool topFits(Format format, int64_t top) {
  // Only ansi has a limit here. A top of 0, meaning that none was asked for, passes too.
  if (format != Format::Ansi || top <= MostScreenPlayers) return true;
  WriteErr("scores: --top for ansi is at most " + std::to_string(MostScreenPlayers) + ", to fit an 80x24 screen");
  return false;
}

// --league FILE: the league's table, from its history alone.
int runLeague(const Options& options, Format format, const std::string& target) {
  // Holds the first option that does not belong with --league, DIR before the others, so that the
  // error names just one.
  std::string unfit = options.dir.empty() ? "" : "DIR";
  // Both maps are searched because --wait is parsed as a count and the others as words. Presence
  // is what counts, so an option given with its default value is refused as well.
  for (const char* name : {"--history", "--night", "--list", "--wait", "--base-url"})
    if (unfit.empty() && (options.words.count(name) || options.counts.count(name))) unfit = name;
  if (!unfit.empty()) {
    WriteErr("scores: --league shows the league's table from its file alone; " + unfit + " is not for it");
    return 2;
  }
  const std::string publish = options.Word("--publish", "");
  // Asks whether the options were given, not what they hold: "--output -" has already become an
  // empty target, yet it is still refused beside --publish.
  if (options.words.count("--publish") && (options.words.count("--output") || options.words.count("--format"))) {
    WriteErr("scores: --publish writes the page and what goes beside it; --output, --format and --list are not for it");
    return 2;
  }
  // The default format for a league is utf8 or html, so text arrives here only when --format asked
  // for it.
  if (format == Format::Text) {
    WriteErr("scores: --league is for utf8, ansi and html; text is SCORES.TXT as it will be");
    return 2;
  }
  const int64_t top = options.Count("--top", 0);
  if (!topFits(format, top)) return 2;
  // The fields left alone keep their defaults; dir in particular is empty, as a DIR was refused
  // above.
  ScoresRequest request;
  request.publish = publish;
  request.league = options.Word("--league", "");
  request.format = format;
  request.output = target;
  request.top = top;
  request.title = options.Word("--title", "");
  request.link = options.Word("--link", "");
  return writeScores(request);
}

int runScores(const Options& options) {
  // "-" is standard output, as for any filter.
  std::string target = options.Word("--output", "");
  // Cleared before the format is chosen, so that "--output -" at a terminal defaults to utf8 just
  // as no --output does. From here on an empty target stands for standard output.
  if (target == "-") target.clear();
  const bool league = options.words.count("--league") != 0;
  // A person at a terminal reads UTF-8; anything else gets the exact bytes,
  // or for the league, which has no such text, its page. A published page
  // is html, whatever the output is.
  const std::string formatWord = options.words.count("--publish") && !league
                                     ? "html"
                                     : options.Word("--format", target.empty() && StandardOutputIsTerminal() ? "utf8"
                                                                : league                                     ? "html"
                                                                                                             : "text");
  Format format = Format::Text;
  if (!ParseFormat(formatWord, format)) {
    WriteErr("scores: unknown format '" + ShownPath(formatWord) + "' (text, utf8, ansi or html)");
    return 2;
  }
  // Leaves before --night and --list are looked at: runLeague refuses them for being there at all,
  // whatever their values.
  if (league) return runLeague(options, format, target);
  // A night named is one from the history, DIR's own unless another is given.
  const std::string night = options.Word("--night", "");
  if (!night.empty() && !IsNightDate(night)) {
    WriteErr("scores: bad value '" + ShownPath(night) + "' for --night (a date, YYYY-MM-DD)");
    return 2;
  }
  const std::string listWord = options.Word("--list", "");
  ListKind list = ListKind::Standings;
  if (!parseList(listWord, list)) {
    WriteErr("scores: unknown list '" + ShownPath(listWord) + "' (news, week or month)");
    return 2;
  }
  // Week and month differ only in the span they cover, so they share their format rule here and
  // their renderers in writeScores.
  const bool gainedList = list == ListKind::Week || list == ListKind::Month;
  // A format chosen by default is held to the same rule. News has no page and the gained lists
  // have no utf8 form, so --list week at a terminal, where the default is utf8, needs --format
  // ansi or html.
  if ((list == ListKind::News && format != Format::Ansi && format != Format::Utf8) ||
      (gainedList && format != Format::Ansi && format != Format::Html)) {
    WriteErr("scores: --list " + listWord + " is for " + (list == ListKind::News ? "ansi and utf8" : "ansi and html"));
    return 2;
  }
  const std::string publish = options.Word("--publish", "");
  // Tested by presence, like the league's check, because the format is already html here and the
  // target may have been cleared. The word of --list serves for its own test, being empty when not
  // given.
  if (!publish.empty() && (options.words.count("--output") || options.words.count("--format") || !listWord.empty())) {
    WriteErr("scores: --publish writes the page and what goes beside it; --output, --format and --list are not for it");
    return 2;
  }
  // --night and --list exist only in a history, so either one selects it even without --history;
  // HistoryPathFor then settles which file that is.
  const bool fromHistory = options.words.count("--history") != 0 || !night.empty() || !listWord.empty();
  // Each of these asks for something the plain list cannot show, so it switches to the ranked
  // layout, and the test below refuses it for text.
  const bool ranked = fromHistory || options.counts.count("--top") || options.words.count("--title");
  const int64_t top = options.Count("--top", 0);
  const std::string title = options.Word("--title", "");
  // A --list cannot get here with text, since the format rule above has turned it away; that is
  // why the message speaks only of the other options.
  if (format == Format::Text && ranked) {
    WriteErr(std::string("scores: ") + (night.empty() ? "--history, --top and --title are" : "--night is") +
             " for utf8, ansi and html; text is SCORES.TXT as it will be");
    return 2;
  }
  if (!topFits(format, top)) return 2;
  ScoresRequest request;
  request.dir = options.dir;
  request.format = format;
  request.output = target;
  // Left empty otherwise: writeScores tells a history night from the live world by this path
  // alone.
  if (fromHistory) request.history = HistoryPathFor(options);
  request.night = night;
  request.waitSeconds = options.Count("--wait", LockWaitSeconds);
  request.ranked = ranked;
  request.top = top;
  request.title = title;
  request.list = list;
  request.publish = publish;
  request.link = options.Word("--link", "");
  request.baseUrl = options.Word("--base-url", "");
  return writeScores(request);
}

// An output file that could not be made, in its line.
int outputFailed(const NewFile& file, const std::string& error) {
  WriteErr("scores: " + error + (file.notAFile ? " (--output - writes to standard output)" : ""));
  return 2;
}

// The league's table, read whole before anything is written.
int writeLeague(const ScoresRequest& request) {
  const std::string& path = request.league;
  std::string error;
  // A league request has no DIR, so the directory of the league file takes its place.
  if (!ActAsOwnerOf(DirectoryOf(path), error)) {
    WriteErr("scores: " + error);
    return 2;
  }
  LeagueTable table;
  PageOptions page;
  page.title = request.title;
  page.madeAt = MadeAt();
  page.link = request.link;
  // A screen holds at most its lines; the page as many as --top asks.
  const int64_t wanted = request.format == Format::Html ? (request.top > 0 ? request.top : LeaguePagePlayers)
                         : request.top > 0              ? std::min(request.top, MostScreenPlayers)
                                                        : MostScreenPlayers;
  // Publishing gets the path rather than a table already read, and returns here, so neither the
  // output target nor the single-text rendering below applies to it.
  if (!request.publish.empty()) {
    const LeaguePagesPublished published = PublishLeaguePages(path, request.publish, page, wanted, table);
    if (published.done) return 0;
    WriteErr("scores: " + published.failure);
    return 2;
  }
  // Comes before the target is touched: a history that cannot be read leaves an earlier output
  // file as it was.
  if (!ReadLeagueTableAt(path, wanted, table, error)) {
    WriteErr("scores: " + ShownPath(path) + ": " + error);
    return 2;
  }
  const std::string& target = request.output;
  if (!target.empty() && NamesGameFile(target, request.dir, error)) {
    WriteErr("scores: refusing to write " + ShownPath(target) + ": " + error);
    return 2;
  }
  const std::string text = request.format == Format::Html
                               ? LeaguePage(table, page, wanted)
                               : FormattedScreen(request.format, LeagueLines(table, request.title, request.top));
  if (target.empty()) {
    WriteOut(text);
    return 0;
  }
  NewFile file;
  // The true asks for replacement, so an earlier output file is replaced without a --force, unlike
  // in sample.
  if (!BeginNewFile(file, target, true, error)) return outputFailed(file, error);
  WriteNewFile(file, text.data(), text.size());
  return CommitNewFile(file, error) ? 0 : outputFailed(file, error);
}

// The order matters: a history night is read first, then the target is checked, then the world is
// locked and opened, and only then is the output begun. A failure in any of these steps therefore
// comes before the first byte of the list.
int writeScores(const ScoresRequest& request) {
  if (!request.league.empty()) return writeLeague(request);
  const Format format = request.format;
  const std::string& target = request.output;
  const std::string& title = request.title;
  const bool fromHistory = !request.history.empty();
  // runScores already counts a history as ranked; joining the two here keeps that true for a
  // request filled in some other way.
  const bool ranked = request.ranked || fromHistory;
  const int64_t top = request.top;
  std::string error;
  // The history alone, or the world, is what it works on.
  if (!ActAsOwnerOf(fromHistory ? DirectoryOf(request.history) : request.dir, error)) {
    WriteErr("scores: " + error);
    return 2;
  }
  PageOptions page;
  page.title = title;
  page.madeAt = MadeAt();
  page.link = request.link;
  page.baseUrl = request.baseUrl;
  // A night from the history is read whole, in one snapshot, before
  // anything is written.
  NightShown night;
  // A reference, not a copy: it also shows what ReadWorldNight puts into night.read.shown further
  // down, so the renderers can use one name for both sources.
  const ShownNight& shown = night.read.shown;
  if (fromHistory) {
    const std::string& path = request.history;
    HistoryNightWanted wanted;
    // An empty night asks for the latest one recorded, and a top of 0 for every player.
    wanted.night = request.night;
    wanted.top = top;
    // Stories and earlier nights are asked for only when publishing; a single page or screen is
    // made without them.
    wanted.stories = !request.publish.empty();
    wanted.earlier = !request.publish.empty();
    if (wanted.earlier) wanted.paged = PagedNights(request.publish);
    night.fromHistory = true;
    if (!ReadHistoryNight(path, wanted, night.read, error)) {
      WriteErr("scores: " + ShownPath(path) + ": " + error);
      return 2;
    }
  }
  // Checked before the lock is waited for, so a refused target is reported at once and not after
  // up to --wait seconds.
  if (!target.empty() && NamesGameFile(target, request.dir, error)) {
    WriteErr("scores: refusing to write " + ShownPath(target) + ": " + error);
    return 2;
  }
  if (!request.publish.empty()) {
    // The flag is set on a copy, which goes to ReadWorldShown; PublishPage receives the page
    // options without it.
    PageOptions published = page;
    published.published = true;
    // A history night has been read above, so the first test skips the world. Otherwise
    // ReadWorldShown gets the directory and the waiting time itself, which is why this branch
    // returns before the lock below is taken. PublishPage runs only if the reading succeeded.
    if ((fromHistory || ReadWorldShown(request.dir, request.waitSeconds, top, &published, night, error)) &&
        PublishPage(request.publish, night, page, error))
      return 0;
    WriteErr("scores: " + error);
    return 2;
  }
  // The world is read under the maintenance's lock, held until it is closed.
  WorldLock lock;
  // Taken before OpenWorld, so that the file is not opened in the middle of a maintenance run. The
  // lock is declared ahead of world and file and is therefore destroyed after both of them.
  if (!fromHistory && !LockWorld(request.dir, request.waitSeconds, lock, error)) {
    WriteErr("scores: " + error);
    return 2;
  }
  World world;
  if (!fromHistory && !OpenWorld(request.dir, world, error)) {
    WriteErr("scores: " + error);
    return 2;
  }
  // Begun only after the world is open: a run that holds the lock too long, or a world that cannot
  // be opened, leaves the output file alone.
  NewFile file;
  ScoresOut out;
  if (!target.empty()) {
    if (!BeginNewFile(file, target, true, error)) {
      // The later CloseWorld is not reached from this return, so the world is closed here.
      CloseWorld(world);
      return outputFailed(file, error);
    }
    out.file = &file;
  }
  // Turns false only in the branches that read the world while they render; the others work from a
  // night already in memory.
  bool done = true;
  const bool week = request.list == ListKind::Week;
  const bool gained = week || request.list == ListKind::Month;
  // The lists are tested before the general cases because each of them also has fromHistory set:
  // placed lower, --list week with html would get the ordinary history page.
  if (gained && format == Format::Html) {
    out.Put(GainedPage(shown, page, week, top));
  } else if (gained) {
    out.Put(FormattedScreen(format, GainedLines(shown, title, week, top)));
  } else if (request.list == ListKind::News) {
    out.Put(FormattedScreen(format, NewsLines(shown, title)));
  } else if (fromHistory && format == Format::Html) {
    out.Put(HistoryPage(shown, page));
  } else if (format == Format::Html) {
    // Arrives in pieces and can fail after some of them. A file is then not committed, but on
    // standard output the earlier pieces have already gone out.
    done = WriteWorldPage(
        world, top, page, [&out](const std::string& text) { out.Put(text); }, error);
  } else if (ranked) {
    // A history night is in place already; for the live world it is read now into the same
    // structure, so RankedLines serves both. If that reading fails, nothing is put out.
    done = fromHistory || ReadWorldNight(world, top, night.read.shown, error);
    if (done) out.Put(FormattedScreen(format, RankedLines(shown, title)));
  } else {
    // The plain list, reached only for the live world without --top or --title. It is the one
    // branch that can be given text.
    done = WriteWorldList(
        world, format, [&out](const std::string& text) { out.Put(text); }, error);
  }
  // Also runs for a history night, when world was never opened and still has its initial values.
  CloseWorld(world);
  // Sends the rest of the text to the file; committing without it would lose whatever came after
  // the last full 64 KiB.
  out.Flush();
  if (!done) WriteErr("scores: " + error);
  // A page that failed part-way is discarded as its file goes.
  if (!done || target.empty()) return done ? 0 : 2;
  // Write errors come out here, as WriteNewFile returns none, so status 0 for a file means that
  // the commit succeeded too.
  return CommitNewFile(file, error) ? 0 : outputFailed(file, error);
}

}  // namespace

// --top starts at 1, which leaves 0 free to mean that it was not given. --wait may be 0 and goes
// up to an hour. The false makes DIR optional, which the league form needs, since it refuses one.
const Command ScoresCommand = {"scores",
                               ScoresHelp,
                               {{"--format", OptionWord},
                                {"--output", OptionWord},
                                {"--history", OptionWord},
                                {"--night", OptionWord},
                                {"--top", OptionCount, 1, 1000000000},
                                {"--title", OptionWord},
                                {"--wait", OptionCount, 0, 3600},
                                {"--list", OptionWord},
                                {"--publish", OptionWord},
                                {"--link", OptionWord},
                                {"--base-url", OptionWord},
                                {"--league", OptionWord}},
                               false,
                               runScores,
                               "scores [DIR] [--format F]",
                               "show or write the standings: list, screens, page, league"};
