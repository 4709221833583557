// `nightly`: the whole night of one game directory, for any scheduler:
// reach the directory safely, foresee the run, run the maintenance, record
// the night, publish the screens and the page, and say what happened, a
// line per step, the failing one as an error in the system's log.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/os_file_info.h"
#include "common/os_night.h"
#include "common/path_parts.h"
#include "common/text_lines.h"
#include "companion/cli/made_at.h"
#include "companion/cli/new_file.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/cli/small_file.h"
#include "companion/commands/commands.h"
#include "companion/night/league.h"
#include "companion/night/league_pages.h"
#include "companion/night/publish.h"
#include "companion/night/record.h"
#include "companion/page/league_page.h"
#include "companion/page/screens.h"
#include "companion/page/web_page.h"
#include "companion/world/foresight.h"
#include "companion/world/world.h"

namespace {

const char NightlyHelp[] =
    "usage: cinderlattice nightly [DIR] [--publish FOLDER] [--title TEXT] [--history FILE]\n"
    "                             [--link URL] [--base-url URL] [--publish-only]\n"
    "                             [--no-record] [--metrics FILE] [--options FILE] [--quiet]\n"
    "                             [--league-file F --node N --key FILE --outbound FOLDER...\n"
    "                              --inbound FOLDER [--league-history FILE]\n"
    "                              [--relay-to NODE=BOX...]]\n"
    "                             [--league-only]\n"
    "The whole night of the game in DIR (default: the current directory), a step\n"
    "at a time, each step only after the one before it succeeded:\n"
    "  reach    DIR is opened a folder at a time, following no link; started as\n"
    "           root, it becomes the owner of the first folder on the way that\n"
    "           another account may change, as the maintenance would\n"
    "  foresee  what `check` foresees would stop the run: the run is not started,\n"
    "           the bulletins stay as they were, and it ends with the run's code\n"
    "  run      cinderlattice-maint from beside this program, in DIR\n"
    "  record   tonight's standings into the history (see record)\n"
    "  publish  SCORES.ANS (every player, ranked), TOP.ANS (the best 17) and,\n"
    "           with a history, NEWS.ANS (last night's story) into DIR, and with\n"
    "           --publish the page FOLDER/scores.html with standings.json, news.atom\n"
    "           and the player pages beside it (as scores --publish), each written\n"
    "           whole and renamed into place\n"
    "  --history FILE  the history (default: DIR/history.sqlite)\n"
    "  --no-record     keep no history: the screens and page show DIR as it is\n"
    "  --publish-only  only publish again, from the history's latest night: no\n"
    "                  foresee, run, record, league step or metrics\n"
    "  --title TEXT    the board's name as the screens' and page's heading\n"
    "  --link URL      the board's own site, for the page's footer\n"
    "  --base-url URL  where FOLDER is seen on the web, for the feed's links\n"
    "  --metrics FILE  a Prometheus textfile with this run's time, status and\n"
    "                  duration, the players, when the latest night was recorded,\n"
    "                  and whether tonight's is the latest recorded (a night\n"
    "                  recorded later, by a clock set ahead, is a warning line);\n"
    "                  for a failed reach started by root, only into a folder that\n"
    "                  no other account may change, nor any on the way to it\n"
    "  --options FILE  more options, one a line as they would be typed, such as\n"
    "                  --title=The Grid BBS; a missing FILE adds none, and the\n"
    "                  command line wins over it\n"
    "  --quiet         no line for a step that succeeded (only into the system log)\n"
    "With --league-file, once the night is published, a last step:\n"
    "  league   the night goes to the league (league export, into each --outbound\n"
    "           FOLDER), the packets in --inbound are taken into the league\n"
    "           history (league import; default DIR/league.sqlite), and\n"
    "           LEAGUE.ANS (the league's best 17) into DIR, and with --publish the\n"
    "           league's page FOLDER/league.html, are published; a refused packet\n"
    "           is an error line, moved aside, and the night still succeeds;\n"
    "           with --relay-to NODE=BOX, as league import, each packet taken is\n"
    "           written into every BOX but its maker's before it leaves --inbound\n"
    "  --league-only   the league step alone, once DIR is reached, for packets that\n"
    "                  came: it takes them in and publishes the league's screen and\n"
    "                  page, and sends nothing; no run, no record, no screens or\n"
    "                  page of the board's own, no metrics\n"
    "Each step writes a line; under systemd they go to the journal (err for a\n"
    "failure, warning for a warning, info otherwise), elsewhere to standard error\n"
    "and, on Linux, to the system log as well.\n"
    "Exit status: 0 the night is done; the maintenance's own code when the run\n"
    "failed or would have; 64 bad options or files to write; 65 DIR cannot be\n"
    "reached; 66 the maintenance could not be run or was killed; 67 the record\n"
    "failed; 68 publishing failed (or the league step); 69 the metrics file could\n"
    "not be written.\n";

// Statuses of its own, none of them a code the maintenance ends with.
enum NightlyStatus {
  // The numbers begin at 64 so that a scheduler can tell these endings from the maintenance's
  // codes, which foresee and run pass on unchanged. A failed change of account in the reach step
  // ends with the code from RefusalCode instead of 65.
  NightlyBadInput = 64,
  NightlyNoDirectory = 65,
  NightlyNoRun = 66,
  NightlyRecordFailed = 67,
  NightlyPublishFailed = 68,
  NightlyMetricsFailed = 69,
};

const char MaintenanceName[] = "cinderlattice-maint";
// An options file is a few lines; anything larger is not one.
constexpr int64_t MostOptionsBytes = 64 * 1024;

// Where the lines go: under systemd the journal reads a priority from each
// line's start on standard error; elsewhere the system log is told too, so
// that a machine with no mail for cron still keeps a failure.
bool underJournal = false;
// Set only after the options file has been folded in, since --quiet may stand there as well. It
// affects the lines of succeeding steps on standard error, not errors.
bool quiet = false;

void logLine(LogPriority priority, const std::string& line) {
  if (underJournal) {
    const char* const level = priority == LogError ? "<3>" : priority == LogWarning ? "<4>" : "<6>";
    const std::string prefixed = level + line + "\n";
    std::fwrite(prefixed.data(), 1, prefixed.size(), stderr);
    return;
  }
  if (priority != LogInfo || !quiet) std::fwrite((line + "\n").data(), 1, line.size() + 1, stderr);
  // The log names the program itself.
  const std::string ours = "cinderlattice: ";
  OsSystemLog(priority, line.compare(0, ours.size(), ours) == 0 ? line.substr(ours.size()) : line);
}

void logError(const std::string& line) { logLine(LogError, line); }

void say(const char* step, const std::string& text) {
  logLine(LogInfo, "cinderlattice: nightly: " + std::string(step) + ": " + ShownPath(text));
}

// A night that is done, but not as it should be.
void warn(const char* step, const std::string& text) {
  logLine(LogWarning, "cinderlattice: nightly: " + std::string(step) + ": " + ShownPath(text));
}

int fail(const char* step, const std::string& text, int status) {
  logLine(LogError, "cinderlattice: nightly: " + std::string(step) + ": " + ShownPath(text));
  return status;
}

// Paths the user gave are meant from where the command was started, which
// is no longer the working directory once DIR is entered.
std::string fromStart(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ignored;
  // Started in /home/bbs, "web/../www/" becomes /home/bbs/www: made absolute, then folded, then
  // freed of its last slash. The root "/" keeps its slash through the size test. This works on the
  // text of the path alone, so the path need not exist, but it has to happen before DIR is
  // entered.
  std::string absolute = std::filesystem::absolute(path, ignored).lexically_normal().string();
  if (absolute.empty()) return path;
  // "DIR/." names DIR; its own name reads better in messages and labels.
  if (absolute.size() > 1 && (absolute.back() == '/' || absolute.back() == '\\')) absolute.pop_back();
  return absolute;
}

// The options file: one argument a line, as typed, so a title keeps its
// spaces; blank lines and lines starting with # are skipped. Read without
// blocking: a FIFO or device there is refused.
bool readOptionsFile(const std::string& path, std::vector<std::string>& args, bool& missing) {
  std::string text;
  int error = 0;
  const SmallFileResult read = ReadSmallFile(path, MostOptionsBytes, text, error);
  missing = read == SmallFileMissing;
  if (missing) return true;
  if (read == SmallFileTooLarge) {
    WriteErr("nightly: " + ShownPath(path) + ": too large for an options file");
    return false;
  }
  if (read == SmallFileFailed) {
    WriteErr("nightly: cannot read " + ShownPath(path) + ": " + SystemReason(error));
    return false;
  }
  size_t at = 0;
  std::string line;
  while (NextLine(text, at, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '-' || line == "--" || line.rfind("--options", 0) == 0) {
      WriteErr("nightly: " + ShownPath(path) + ": '" + ShownPath(line) +
               "' is not an option that file may hold (one option a line, no DIR)");
      return false;
    }
    args.push_back(line);
  }
  return true;
}

// Folds the options file's options under those of the command line.
bool withOptionsFile(const Options& given, Options& options, int& status) {
  options = given;
  const std::string path = given.Word("--options", "");
  if (path.empty()) return true;
  std::vector<std::string> args;
  bool missing = false;
  // Set before the file is read, so that a failure in readOptionsFile, which knows nothing of
  // statuses, ends the night with 64. ParseOptions gets the same variable and may put its own
  // status there.
  status = NightlyBadInput;
  if (!readOptionsFile(path, args, missing)) return false;
  Options fromFile;
  if (!ParseOptions(NightlyCommand, args, fromFile, status)) return false;
  for (const std::string& flag : fromFile.flags) options.flags.insert(flag);
  // Inserting does not replace an entry that is there already, and that is how the command line
  // wins: with --title=A typed and --title=B in the file, A stays. For repeated options the whole
  // list counts as one entry, so a single --outbound typed sets aside all those of the file. Flags
  // just add up, and the file cannot take one back.
  for (const auto& word : fromFile.words) options.words.insert(word);
  for (const auto& every : fromFile.every) options.every.insert(every);
  for (const auto& count : fromFile.counts) options.counts.insert(count);
  return true;
}

// A file that the night will write, checked before the run as the account
// that writes it: its folder must take a new file, and the name must be a
// regular file or nothing; a link there is refused too, whoever planted it.
// `shown` names it in messages where `path` is its name in the working directory.
bool mayWrite(const std::string& what, const std::string& path, bool refuseLink, const std::string& shown = "") {
  const std::string named = ShownPath(shown.empty() ? path : shown);
  OsFileInfo info;
  const int missing = OsLookAt(path.c_str(), false, &info);
  if (!missing && refuseLink && info.link) {
    WriteErr("nightly: refusing to write the " + what + " " + named + ": it is a link");
    return false;
  }
  if (!missing && !info.link && info.kind != EntryFile) {
    WriteErr("nightly: refusing to write the " + what + " " + named + ": not a regular file");
    return false;
  }
  const std::string folder = DirectoryOf(path);
  if (const int error = OsMayCreateIn(folder.c_str())) {
    WriteErr("nightly: cannot write the " + what + " into " + ShownPath(shown.empty() ? folder : DirectoryOf(shown)) +
             ": " + SystemReason(error));
    return false;
  }
  std::string why;
  if (NamesGameFile(path, "", why)) {
    WriteErr("nightly: refusing to write the " + what + " " + named + ": " + why);
    return false;
  }
  return true;
}

bool mayPublishInto(const std::string& folder, const char* page) {
  OsFileInfo info;
  if (const int error = OsLookAt(folder.c_str(), true, &info)) {
    WriteErr("nightly: cannot publish into " + ShownPath(folder) + ": " + SystemReason(error));
    return false;
  }
  if (info.kind != EntryDirectory) {
    WriteErr("nightly: cannot publish into " + ShownPath(folder) + ": not a folder");
    return false;
  }
  return mayWrite("page", Within(folder, page), false);
}

// The human players in DIR as the run left it; -1 where it cannot be read.
int64_t countPlayers() {
  World world;
  std::string error;
  int64_t players = 0;
  // Used where no history is kept, since RecordWorld otherwise supplies the number. A failure is
  // reported but does not fail the night: -1 makes writeMetrics leave the players out, whereas 0
  // is a true count and is written.
  const bool read = OpenWorld("", world, error) && VisitRecords(
                                                       world, FirstVisitedRecord,
                                                       [&](int64_t, const EntityRecord& r) {
                                                         if (Get(r.Kind) == KindHuman) ++players;
                                                       },
                                                       error);
  if (!read) WriteErr("nightly: " + error);
  return read ? players : -1;
}

struct NightReport {
  std::string dir;  // absolute, for the metrics' label
  int64_t started = 0;
  double seconds = 0;
  int status = 0;
  int64_t players = -1;  // unknown
  std::string history;   // "" for none
  int isLatest = -1;     // whether the night recorded is the latest recorded; -1 none recorded
};

// Backslash, quote and line end are what the Prometheus text format wants escaped in a label's
// value. A folder named a"b comes out as a\"b; unescaped, the quote would end the label early and
// spoil the line.
std::string labelValue(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    if (c == '\n') {
      escaped += "\\n";
      continue;
    }
    escaped += c;
  }
  return escaped;
}

// Gives the help line, the type line and the one sample, each ending in a line end, so that the
// results can simply be strung together. The label has to come in already escaped by labelValue.
std::string metric(const char* name, const char* help, const std::string& label, const std::string& value) {
  return std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + name + "{dir=\"" + label +
         "\"} " + value + "\n";
}

// The metrics file, whole: written under a new name and renamed into place.
// The latest night's recording time is the history file's own time of
// change: recording is the one write the history gets.
bool writeMetrics(const std::string& path, const NightReport& report, const std::string& shown) {
  const std::string label = labelValue(report.dir);
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", report.seconds);
  std::string text =
      metric("cinderlattice_nightly_start_time_seconds", "When the latest nightly run started.", label,
             std::to_string(report.started)) +
      metric("cinderlattice_nightly_status", "Exit status of the latest nightly run (0: the night is done).", label,
             std::to_string(report.status)) +
      metric("cinderlattice_nightly_duration_seconds", "How long the latest nightly run took.", label, duration);
  if (report.players >= 0)
    text += metric("cinderlattice_players", "Human players in the game file after the latest run.", label,
                   std::to_string(report.players));
  int64_t recorded = 0;
  if (!report.history.empty() && OsPathModified(report.history.c_str(), &recorded) == 0)
    text += metric("cinderlattice_last_recorded_time_seconds", "When the latest night was recorded in the history.",
                   label, std::to_string(recorded));
  if (report.isLatest >= 0)
    text += metric("cinderlattice_night_is_latest",
                   "Whether the night the latest run recorded is the latest in the history (0: a later one is).", label,
                   std::to_string(report.isLatest));
  OsFileInfo info;
  if (OsLookAt(path.c_str(), false, &info) == 0 && info.link) {
    WriteErr("nightly: refusing to write the metrics file " + ShownPath(shown) + ": it is a link");
    return false;
  }
  std::string error;
  if (WriteWholeFile(path, text, true, error)) return true;
  WriteErr("nightly: metrics: " + error);
  return false;
}

// Why a walk could not enter the folder it stopped at.
std::string notEntered(const EnteredDirectory& entered) {
  return "cannot enter " + ShownPath(entered.stoppedAt) + ": " +
         (OsIsLinkOrNotFolder(entered.osError) ? "a link or not a folder (no link is followed on the way)"
                                               : SystemReason(entered.osError));
}

// Paths as a step's line lists them.
std::string listed(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

int failReach(const EnteredDirectory& entered) {
  const std::string where = ShownPath(entered.stoppedAt);
  if (entered.account == RunSharedByRoot)
    return fail("reach", where + " is owned by root and writable by other accounts: started as root, it refuses",
                RefusalCode(entered.account, entered.osError));
  if (entered.account == RunOwnerNotTaken)
    return fail("reach",
                "cannot become the owner of " + where + ": " +
                    (entered.osError == OsNoAccount ? "it has no account entry" : SystemReason(entered.osError)),
                RefusalCode(entered.account, entered.osError));
  return fail("reach", notEntered(entered), NightlyNoDirectory);
}

// A night that did not reach DIR has no account to act as. Not started by
// root, the process is its own account and writes where it may. Started by
// root, it writes as root, into a folder reached by DIR's walk that no other
// account may change; anywhere else an account could aim root's file, so
// nothing is written. The history in DIR was not reached either.
void writeUnreachedMetrics(const std::string& path, const NightReport& report, bool startedByRoot,
                           const EnteredDirectory& reach) {
  // The line closes what was said before it, or says why itself.
  const auto notWritten = [&](const std::string& why) {
    fail("metrics", path + " was not written" + (why.empty() ? "" : ": " + why), 0);
  };
  if (!startedByRoot) {
    if (!mayWrite("metrics file", path, true) || !writeMetrics(path, report, path)) notWritten("");
    return;
  }
  // A walk that became an account, or began to, has left root behind.
  if (reach.account == RunAsOwner || reach.account == RunOwnerNotTaken || !OsIsAdministrator())
    return notWritten("the reach began to act as the owner of a folder on the way, and with " + report.dir +
                      " not reached they are written only as root");
  EnteredDirectory entered;
  if (!OsEnterDirectoryAsRoot(DirectoryOf(path), entered)) {
    const std::string where = ShownPath(entered.stoppedAt);
    if (entered.account == RunSharedByRoot)
      return notWritten(where + " may be changed by another account, and with " + report.dir +
                        " not reached root writes them only where none may");
    return notWritten(notEntered(entered));
  }
  const std::string name = NameOf(path);
  if (!mayWrite("metrics file", name, true, path) || !writeMetrics(name, report, path)) notWritten("");
}

struct Night {
  std::string dir, shownDir, history, publish, title, metrics, link, baseUrl;
  std::string historyGiven;  // as --history named it, absolute; "" for the default
  bool record = true;
  bool publishOnly = false;  // only the screens and pages, from the history as it is
  bool league = false;       // with a league file: the league step
  bool leagueOnly = false;   // the league step alone
  LeagueExport leagueExport;
  LeagueImport leagueImport;
};

// The league step, once the night's own steps stand: its failure is a
// failed publish, and leaves them as they are. The night goes out as it
// was read for the screens; with no night (--league-only) nothing goes out.
int leagueStep(const Night& night, const NightShown* shown, Imported* taken = nullptr) {
  std::string sent;
  if (shown) {
    LeagueExport out = night.leagueExport;
    out.night = shown->read.shown.night;
    out.standings = &shown->read.standings;
    const Exported exported = ExportLeagueNight(out);
    // A night later than tomorrow is not sent; the others' still come in.
    if (exported.lateNight) warn("league", exported.failure.substr(exported.failure.find(": ") + 2));
    if (!exported.done && !exported.lateNight) {
      WriteErr(exported.failure);
      return fail("league", "the night was not sent to the league", NightlyPublishFailed);
    }
    sent = (exported.done ? "sent " + listed(exported.packets) : "sent nothing") + "; ";
  }
  Imported imported = ImportLeaguePackets(night.leagueImport);
  if (!imported.ran) {
    WriteErr(imported.failure);
    return fail("league", "no packet was taken into " + night.leagueImport.leagueHistory, NightlyPublishFailed);
  }
  for (const PacketArrival& p : imported.packets) {
    if (!p.superseded.empty())
      say("league", SupersededLine(p));
    else if (!p.duplicate.empty())
      say("league", DuplicateLine(p));
    else if (!p.refusal.empty())
      WriteErr(RefusalLine(p));
    for (const std::string& notice : p.alreadyBoxed) say("league", notice);
    if (!p.left.empty()) WriteErr(p.left);
  }
  // Each count only where there is one, so that a full mesh's night says
  // what it always said.
  const auto count = [](const char* what, int64_t n) {
    return n ? ", " + std::string(what) + ": " + std::to_string(n) : "";
  };
  const std::string counts = sent + "packets taken: " + std::to_string(imported.taken) +
                             (imported.refused ? ", refused: " + std::to_string(imported.refused) + " (moved into " +
                                                     Within(night.leagueImport.inbound, RefusedFolder) + ")"
                                               : "") +
                             count("left in the inbound", imported.left) + count("duplicates", imported.duplicates) +
                             count("superseded", imported.superseded) + count("relayed", imported.relayed);
  // The league's screen and page, once some board has sent a night (this
  // board's own comes in only where its inbound folder is one of its
  // outbound folders), from one reading of the league history. With no
  // night, only when a packet was taken: a frequent run over an empty
  // inbound writes nothing.
  std::string published;
  const bool news = shown || imported.taken;
  if (imported.boards && news) {
    LeagueTable table;
    const std::string screen = Within(night.shownDir, LeagueScreenName);
    PageOptions page;
    page.title = night.title;
    page.madeAt = MadeAt();
    page.link = night.link;
    page.boardBeside = true;
    // With a page folder, the pages are written as the table is read, and
    // the screen is made from the same table.
    LeaguePagesPublished pages;
    std::string error;
    if (!night.publish.empty())
      pages = PublishLeaguePages(night.leagueImport.leagueHistory, night.publish, page, LeaguePagePlayers, table);
    else if (ReadLeagueTableAt(night.leagueImport.leagueHistory, MostScreenPlayers, table, error))
      pages.read = true;
    else
      pages.failure = ShownPath(night.leagueImport.leagueHistory) + ": " + error;
    if (!pages.read) {
      WriteErr("scores: " + pages.failure);
      return fail("league", screen + " was not published", NightlyPublishFailed);
    }
    const std::string text = FormattedScreen(Format::Ansi, LeagueLines(table, night.title, MostScreenPlayers));
    // As the night's other screens are written: through the game's folder
    // held open, left as it is where its bytes are the same.
    OsFolder here;
    const int unreached = OsOpenFolder(".", here);
    if (unreached) error = "cannot create " + ShownPath(screen) + ": " + SystemReason(unreached);
    const bool written = !unreached && WritePublishedFile(here, LeagueScreenName, text, error);
    OsCloseFolder(here);
    if (!written) {
      WriteErr("scores: " + error);
      return fail("league", screen + " was not published", NightlyPublishFailed);
    }
    published = screen;
    if (!night.publish.empty()) {
      if (!pages.done) {
        WriteErr("scores: " + pages.failure);
        return fail("league", pages.notPublished + " was not published", NightlyPublishFailed);
      }
      published += ", " + Within(night.publish, LeaguePageFileName);
    }
  }
  const std::string line = counts + (!imported.boards ? "; no board has sent a night yet, so no league table"
                                     : !news          ? "; nothing new to publish"
                                                      : "; published " + published);
  // A refused or stranded packet is the night's error line, though the
  // night goes on.
  if (imported.refused || imported.left)
    fail("league", line, 0);
  else
    say("league", line);
  if (taken) *taken = std::move(imported);
  return 0;
}

// A word for a shell as it is: quoted where it holds more than a path's
// plain characters.
std::string shellWord(const std::string& word) {
  if (!word.empty() &&
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:,@") ==
          std::string::npos)
    return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int publishStep(const Night& night, const std::string& recorded, NightReport& report);

// --league-only takes the packets in again while some came during the
// step before it: a path unit that is started while its service runs does
// not start it again. Bounded, so that a mailer that never stops adding
// cannot keep it from ending; the next start takes the rest.
constexpr int MostLeaguePasses = 20;

int leagueOnlySteps(const Night& night) {
  for (int pass = 1;; ++pass) {
    Imported imported;
    const int status = leagueStep(night, nullptr, &imported);
    if (status || pass == MostLeaguePasses || !PacketsCameSince(night.leagueImport.inbound, imported)) return status;
  }
}

// The steps after reaching DIR; returns the night's status.
int runSteps(const Night& night, NightReport& report) {
  if (night.publishOnly) return publishStep(night, "", report);
  // Foresee: nothing is started that would fail before its bulletins.
  const std::vector<Obstacle> obstacles = ForeseeNight("");
  for (const Obstacle& obstacle : obstacles)
    fail("foresee",
         Within(night.shownDir, obstacle.path) + ": " + obstacle.what + "; the maintenance would end with code " +
             std::to_string(obstacle.code) + ", so it was not started",
         obstacle.code);
  if (!obstacles.empty()) return obstacles.front().code;
  say("foresee", "nothing in " + night.shownDir + " stops the run");

  std::string folder;
  if (const int error = OsOwnProgramDirectory(folder))
    return fail("run", "cannot find this program's own folder: " + SystemReason(error), NightlyNoRun);
  const std::string program = OsProgramFile(folder, MaintenanceName);
  std::string fatal;
  int status = 0, signal = 0;
  if (const int error = OsRunProgram(program, 256, fatal, status, signal))
    return fail("run", "cannot start " + program + ": " + SystemReason(error), NightlyNoRun);
  fatal = WithoutLineEnds(fatal);
  if (signal) return fail("run", program + " was ended by signal " + std::to_string(signal), NightlyNoRun);
  if (status)
    return fail("run", "failed with code " + std::to_string(status) + (fatal.empty() ? "" : ": " + fatal), status);
  say("run", "the maintenance is done");

  std::string date;
  if (night.record) {
    if (!LocalDateAt(static_cast<int64_t>(std::time(nullptr)), date))
      return fail("record", "the system clock gives no local date; the night is not recorded", NightlyRecordFailed);
    RecordRequest record;
    record.history = night.history;
    record.night = date;
    const Recorded recorded = RecordWorld(record);
    report.players = recorded.players;
    if (!recorded.done) {
      WriteErr(recorded.failure);
      return fail("record", "the night was not recorded in " + night.history + "; nothing is published",
                  NightlyRecordFailed);
    }
    say("record",
        "the night of " + date + " is recorded in " + night.history + ", players: " + std::to_string(report.players));
  } else {
    report.players = countPlayers();
  }
  return publishStep(night, date, report);
}

// Publishes the night `recorded` ("" the latest recorded, or the world
// where there is no history), then the league's step.
int publishStep(const Night& night, const std::string& recorded, NightReport& report) {
  // The night is read once, for every screen, the page and the league.
  PublishRequest publish;
  publish.shownIn = night.shownDir;
  publish.title = night.title;
  publish.pageFolder = night.publish;
  publish.page.title = night.title;
  publish.page.madeAt = MadeAt();
  publish.page.link = night.link;
  publish.page.baseUrl = night.baseUrl;
  publish.page.leagueBeside = night.league;
  NightShown shown;
  std::string error;
  bool read = false;
  if (!night.history.empty()) {
    HistoryNightWanted wanted;
    wanted.stories = !night.publish.empty();
    wanted.standings = night.league;
    wanted.night = recorded;
    wanted.earlier = !night.publish.empty();
    // Mending makes every night's page again, for a night forgotten or
    // moved changes the moves of those after it.
    if (wanted.earlier && !night.publishOnly) wanted.paged = PagedNights(night.publish);
    shown.fromHistory = true;
    read = ReadHistoryNight(night.history, wanted, shown.read, error);
    if (!read) error = ShownPath(night.history) + ": " + error;
  } else {
    PageOptions page = publish.page;
    page.published = true;
    read = ReadWorldShown("", LockWaitSeconds, 0, night.publish.empty() ? nullptr : &page, shown, error);
  }
  if (!read) {
    WriteErr("scores: " + error);
    return fail("publish", Within(night.shownDir, ScreenName) + " was not published", NightlyPublishFailed);
  }
  // A later night is a clock that was set ahead when it was recorded: what
  // is published is tonight's all the same, and the line says how to mend it.
  if (!recorded.empty()) {
    report.isLatest = shown.read.latest == recorded;
    if (!report.isLatest)
      warn("record", "the night of " + recorded + " is not the latest recorded: " + shown.read.latest +
                         " is, as if from a clock set ahead; the screens and the page show " + recorded +
                         "; mend it with: cinderlattice redate " + shellWord(report.dir) + " --night " +
                         shown.read.latest + " --to YYYY-MM-DD" +
                         (night.historyGiven.empty() ? "" : " --history " + shellWord(night.historyGiven)) +
                         ", the date it was meant for");
  }
  const Published published = PublishNight(shown, publish);
  if (!published.done) {
    WriteErr(published.failure);
    return fail("publish", published.notPublished + " was not published", NightlyPublishFailed);
  }
  say("publish", listed(published.files));
  return night.league && !night.publishOnly ? leagueStep(night, &shown) : 0;
}

int runNightly(const Options& given) {
  const auto begun = std::chrono::steady_clock::now();
  underJournal = std::getenv("JOURNAL_STREAM") || std::getenv("INVOCATION_ID");
  OsOpenSystemLog("cinderlattice");
  SendErrorsTo(logError);
  Options options;
  int status = 0;
  if (!withOptionsFile(given, options, status)) return status;
  quiet = options.Flag("--quiet");

  Night night;
  night.dir = options.dir;
  night.shownDir = options.dir.empty() ? "." : options.dir;
  night.record = !options.Flag("--no-record");
  night.title = options.Word("--title", "");
  night.link = options.Word("--link", "");
  night.baseUrl = options.Word("--base-url", "");
  night.publish = fromStart(options.Word("--publish", ""));
  night.leagueOnly = options.Flag("--league-only");
  night.metrics = night.leagueOnly ? "" : fromStart(options.Word("--metrics", ""));
  const std::string history = options.Word("--history", "");
  if (!night.record && !history.empty()) {
    WriteErr("nightly: --history and --no-record do not go together");
    return NightlyBadInput;
  }
  night.history = night.record ? (history.empty() ? "history.sqlite" : fromStart(history)) : "";
  night.historyGiven = history.empty() ? "" : night.history;
  night.publishOnly = options.Flag("--publish-only");
  if (night.publishOnly && !night.record) {
    WriteErr("nightly: --publish-only publishes from the history, and --no-record keeps none");
    return NightlyBadInput;
  }
  if (night.publishOnly && night.leagueOnly) {
    WriteErr("nightly: --publish-only and --league-only do not go together");
    return NightlyBadInput;
  }
  // Nothing a published night's metrics could mask is written again.
  if (night.publishOnly) night.metrics.clear();
  night.league = options.words.count("--league-file") != 0;
  if (night.league) {
    const auto outbound = options.every.find("--outbound");
    if (!night.record || !options.counts.count("--node") || !options.words.count("--key") ||
        outbound == options.every.end() || !options.words.count("--inbound")) {
      WriteErr("nightly: --league-file needs --node, --key, --outbound and --inbound, and a history (no --no-record)");
      return NightlyBadInput;
    }
    LeagueExport& out = night.leagueExport;
    out.leagueFile = night.leagueImport.leagueFile = fromStart(options.Word("--league-file", ""));
    out.key = fromStart(options.Word("--key", ""));
    out.node = options.Count("--node", 0);
    out.history = night.history;
    for (const std::string& folder : outbound->second) out.outbound.push_back(fromStart(folder));
    night.leagueImport.inbound = fromStart(options.Word("--inbound", ""));
    const std::string leagueHistory = options.Word("--league-history", "");
    night.leagueImport.leagueHistory = leagueHistory.empty() ? "league.sqlite" : fromStart(leagueHistory);
    const auto relayTo = options.every.find("--relay-to");
    const std::string bad =
        relayTo == options.every.end() ? "" : ReadRelayBoxes(relayTo->second, night.leagueImport.relayTo);
    if (!bad.empty()) {
      WriteErr("nightly: " + bad);
      return NightlyBadInput;
    }
    for (RelayBox& box : night.leagueImport.relayTo) box.folder = fromStart(box.folder);
  } else if (options.words.count("--node") + options.counts.count("--node") + options.words.count("--key") +
             options.words.count("--outbound") + options.words.count("--inbound") +
             options.words.count("--league-history") + options.words.count("--relay-to")) {
    WriteErr("nightly: --node, --key, --outbound, --inbound, --league-history and --relay-to go with --league-file");
    return NightlyBadInput;
  } else if (night.leagueOnly) {
    WriteErr("nightly: --league-only needs the league's options (--league-file and the rest)");
    return NightlyBadInput;
  }
  NightReport report;
  report.dir = fromStart(night.shownDir);
  report.started = static_cast<int64_t>(std::time(nullptr));

  // Reach: from here on the process is in DIR, as the account that works there.
  const bool startedByRoot = OsIsAdministrator();
  EnteredDirectory entered;
  if (!OsEnterDirectory(night.dir, entered)) {
    report.status = failReach(entered);
    if (!night.metrics.empty()) {
      report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
      writeUnreachedMetrics(night.metrics, report, startedByRoot, entered);
    }
    return report.status;
  }
  say("reach", "working in " + night.shownDir);

  // Every file to be written is looked at before anything is touched.
  if (!night.publish.empty() && !mayPublishInto(night.publish, night.leagueOnly ? LeaguePageFileName : PageFileName))
    return NightlyBadInput;
  if (night.league && !night.publishOnly && !night.publish.empty() &&
      !mayWrite("league's page", Within(night.publish, LeaguePageFileName), false))
    return NightlyBadInput;
  if (!night.metrics.empty() && !mayWrite("metrics file", night.metrics, true)) return NightlyBadInput;

  report.status = night.leagueOnly ? leagueOnlySteps(night) : runSteps(night, report);
  report.history = night.history;
  if (!night.metrics.empty()) {
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    if (!writeMetrics(night.metrics, report, night.metrics))
      return report.status ? report.status : fail("metrics", night.metrics + " was not written", NightlyMetricsFailed);
  }
  return report.status;
}

}  // namespace

const Command NightlyCommand = {"nightly",
                                NightlyHelp,
                                {{"--publish", OptionWord},
                                 {"--title", OptionWord},
                                 {"--link", OptionWord},
                                 {"--base-url", OptionWord},
                                 {"--history", OptionWord},
                                 {"--no-record", OptionFlag},
                                 {"--publish-only", OptionFlag},
                                 {"--metrics", OptionWord},
                                 {"--options", OptionWord},
                                 {"--quiet", OptionFlag},
                                 {"--league-only", OptionFlag},
                                 {"--league-file", OptionWord},
                                 {"--node", OptionCount, 1, 65535},
                                 {"--key", OptionWord},
                                 {"--outbound", OptionWord},
                                 {"--inbound", OptionWord},
                                 {"--league-history", OptionWord},
                                 {"--relay-to", OptionWord}},
                                false,
                                runNightly,
                                "nightly [DIR] [options]",
                                "the whole night: check, run, record, publish",
                                NightlyBadInput};
