// Shared helpers for the tests: scratch directories, files as byte strings,
// running the built programs, and records made field by field.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "data/entity_record.h"

// SQL for the sqlite3 tool that takes a history back to version 4's
// tables: its index by player in place of the chains of runs and the
// players.
#define FORM_4_SQL                                                                     \
  "DROP TABLE players; DROP INDEX runsByBefore; ALTER TABLE runs DROP COLUMN before; " \
  "CREATE INDEX runsByPlayer ON runs(record, name, first); "
inline constexpr const char* Form4Sql = FORM_4_SQL "PRAGMA user_version = 4; ";
// And on to its form before version 4, in which the runs that reach the
// latest night end on it.
inline constexpr const char* ClosedRunsSql =
    FORM_4_SQL "UPDATE runs SET last = (SELECT max(night) FROM nights) WHERE last = 'open'; ";
#undef FORM_4_SQL

// A fresh directory, removed with everything in it when the object goes.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);  // "" if missing
// A file as found: its bytes, or what stands in its place ("<missing>",
// "<link to TARGET>", "<directory>", "<not a regular file>", "<unreadable>"),
// so that a file said to be emptied can never pass for one that is gone.
std::string FileAsFound(const std::string& path);
bool FileExists(const std::string& path);
// Every name in `dir` and below it, as paths from `dir`.
std::set<std::string> NamesIn(const std::string& dir);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs argv[0] with the rest as arguments in `dir`, standard input closed.
RunResult RunIn(const std::string& dir, const std::vector<std::string>& argv);

// The maintenance program, run in `dir`.
RunResult RunMaint(const std::string& dir);

// The companion, run in `dir` with `args`, after `prefix` (a fault tool) if given.
RunResult Companion(const std::string& dir, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix = {});

// The maintenance program, run so that file permissions bind even for root:
// read-only files cannot be written, unreadable ones not read.
RunResult RunMaintUnprivileged(const std::string& dir);

// A socket bound at `path` and closed again: the name stays (POSIX only).
void MakeSocket(const std::string& path);

void MakeReadOnly(const std::string& path);
void MakeWritable(const std::string& path);

// Extra words placed before the program, for fault tools (strace, setpriv).
RunResult RunMaintWith(const std::string& dir, const std::vector<std::string>& prefix);

// Headless chromium with a fresh profile in `profile`, started as this
// machine allows (as root only without its sandbox); the caller adds what
// to load and what to print.
std::vector<std::string> HeadlessChromium(const std::string& profile);

// How chromium lays out the page `page`, a file in `dir`, on a phone: in a
// frame 360 pixels wide, in the dark scheme or the light, measured by a page
// of the test's own (the page itself has no script). "layout A B N C": A
// whether the frame is a phone's width, B whether nothing scrolls sideways,
// N how many of the rank, name and score cells (columns 0, 2 and 5) of the
// rows of #players that list a player are out of view, C the body's
// background colour; or what went wrong.
std::string PhoneLayout(const std::string& dir, const std::string& page, bool dark);

// Whether the accessibility checker is there: puppeteer-core and axe-core,
// from the npm registry into the build tree, once. `why` says why not.
bool InstallAxe(std::string& why);
// The checker's run over `pages` (files) in Debian's chromium, in the dark
// and the light scheme, against the WCAG 2 A and AA rules axe-core checks:
// status 0 and nothing printed where no page breaks one.
RunResult AxeCheck(const std::string& dir, const std::vector<std::string>& pages);
// The same over pages given by their text, written into `dir` first.
RunResult AxeCheckOf(const std::string& dir, const std::vector<std::string>& texts);
// The text of `texts` (pages, written into `dir` first) that runs past the
// right or left edge of a phone 390 pixels wide, in the dark and the light
// scheme, also inside a box that scrolls sideways (the checker's
// installation does it, in Debian's chromium): status 0 and nothing
// printed where none does.
RunResult PhoneFitOf(const std::string& dir, const std::vector<std::string>& texts);

// A man page's source line as groff draws it: its escapes for -, ', \\,
// the arrows, a bullet and e with diaeresis.
std::string GroffDrawn(const std::string& line);

// The words before a program that make root obey file permissions (setpriv
// dropping the capabilities that override them); none for other accounts.
std::vector<std::string> UnprivilegedPrefix();

// How a run over a world ended and the three files it left.
struct MaintainedFiles {
  RunResult run;
  std::string game, score, user;  // "" for a file that is not there
};

// Runs the maintenance (or `program`, such as the Windows build under Wine)
// once in a fresh directory holding `world` as its game file ("": none).
MaintainedFiles MaintainWorld(const std::string& world, const std::vector<std::string>& program = {});

// An uninterrupted run over `world`, made once and kept: what a run under a
// fault, or in a directory laid out differently, must leave.
const MaintainedFiles& ReferenceRun(const std::string& world);

// Whether a facility works here, not only whether it is installed: each is
// tried once, the way the tests use it (strace tracing a process, unshare
// making a mount namespace and a bind mount in it, chromium rendering a
// page, ...). `why` says what failed.
bool FacilityWorks(const std::string& name, std::string& why);

// Tests that need a facility the project's CI installs: skipped with the
// reason where it does not work, but failing in CI, where it must.
#define REQUIRE_TOOL(tool)                                                         \
  do {                                                                             \
    std::string why_;                                                              \
    if (!FacilityWorks(tool, why_)) {                                              \
      if (std::getenv("CI")) FAIL() << (tool) << " is needed in CI, but " << why_; \
      GTEST_SKIP() << (tool) << ": " << why_;                                      \
    }                                                                              \
  } while (0)

// Whether the tests run as root (never on Windows).
bool RunsAsRoot();

// Tests that need root, as CI runs them: skipped with `why` for any other
// account, but failing in CI.
#define REQUIRE_ROOT(why)                                                        \
  do {                                                                           \
    if (!RunsAsRoot()) {                                                         \
      if (std::getenv("CI")) FAIL() << "CI runs as root and must run this test"; \
      GTEST_SKIP() << "needs root: " << (why);                                   \
    }                                                                            \
  } while (0)

// The Windows build directory that CINDERLATTICE_WINDOWS_BUILD names, "" for
// none.
std::string WindowsBuild();

// Declares `windows`, that directory, for the tests that run the Windows
// build: skipped without one, but failing in CI, which builds it.
#define REQUIRE_WINDOWS_BUILD(windows)                                                      \
  const std::string windows = WindowsBuild();                                               \
  do {                                                                                      \
    if (windows.empty()) {                                                                  \
      if (std::getenv("CI")) FAIL() << "CI builds the Windows programs and must test them"; \
      GTEST_SKIP() << "no Windows build given in CINDERLATTICE_WINDOWS_BUILD";              \
    }                                                                                       \
  } while (0)

// Tests that check pages with AxeCheck: as REQUIRE_TOOL, for chromium, node
// and the checker's installation.
#define REQUIRE_AXE()                           \
  do {                                          \
    REQUIRE_TOOL("chromium");                   \
    REQUIRE_TOOL("npm");                        \
    std::string axeWhy_;                        \
    if (!InstallAxe(axeWhy_)) {                 \
      if (std::getenv("CI")) FAIL() << axeWhy_; \
      GTEST_SKIP() << axeWhy_;                  \
    }                                           \
  } while (0)

// The time every program the tests run says its pages and feeds were
// made at (SOURCE_DATE_EPOCH, set as the tests start), 2026-01-01 00:00
// UTC; FixedMadeAt gives another while it lives.
constexpr int64_t DefaultMadeAt = 1767225600;
struct FixedMadeAt {
  explicit FixedMadeAt(int64_t seconds);
  ~FixedMadeAt();
  FixedMadeAt(const FixedMadeAt&) = delete;
  FixedMadeAt& operator=(const FixedMadeAt&) = delete;
};

std::string MaintPath();
std::string CompanionPath();

// Fields of a record that tests set; every other byte comes from `fill`.
EntityRecord FilledRecord(uint16_t kind, uint8_t fill);
EntityRecord HumanRecord(const char* date, const char* name, const char* ip, int32_t cash, int32_t score);

std::string RecordBytes(const EntityRecord& record);
EntityRecord RecordAt(const std::string& file, int64_t index);

// A game file: record 0 a placeholder, then the given records.
std::string GameFile(const std::vector<EntityRecord>& records);

// A small world: one human player, then one network.
const std::string& OnePlayerWorld();

// The maintenance's fatal line for `code` at `where` ("0001:0010").
std::string FatalLine(int code, const char* where);

// A journal that SQLite finds hot beside the history whose bytes are
// `history`, as a killed writer leaves one, with nothing to roll back but
// naming `superJournal`: the file SQLite would open and then remove for a
// transaction over several databases, which no history's writer makes.
std::string HotJournalNaming(const std::string& history, const std::string& superJournal);

// The file's bytes as lines split at CR LF (the last line needs one too).
std::vector<std::string> CrLfLines(const std::string& bytes);
