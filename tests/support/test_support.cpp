/*
 * Gives the tests scratch directories, byte-exact file access, game records made to order, and a
 * way to run programs as child processes with their output and status caught. The usual path is to
 * build a world with GameFile, write it into a ScratchDir, start a program there through RunIn,
 * and read back what it left. RunIn, ScratchDir and the file-mode helpers exist twice, for Windows
 * and for POSIX, while the browser checks stand in the POSIX half alone. Two pieces of state reach
 * across tests: results remembered for the life of the process, and the SOURCE_DATE_EPOCH
 * variable, set before main and inherited by the children.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Binary mode keeps Windows from turning LF into CR LF. A failed open also leaves the stream
// failed, so the one check at the end covers the open and the write.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as "", just as an empty one does; use FileAsFound or
// FileExists where the difference matters.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Gives a file's content, or a marker in angle brackets for anything else, so that one string
// comparison shows both a change of content and a change of kind.
std::string FileAsFound(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Asks about the entry itself, not a link's target, so a dangling link is reported as a link and
  // not as missing.
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return "<missing>";
  if (fs::is_symlink(status)) return "<link to " + fs::read_symlink(path, error).string() + ">";
  if (fs::is_directory(status)) return "<directory>";
  // This must come before the open below: opening a named pipe for reading would wait for a
  // writer.
  if (!fs::is_regular_file(status)) return "<not a regular file>";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<unreadable>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

#ifdef _WIN32
// The programs, as unpacked from the download, sit in a folder of the
// build tree, one directory above the tests; found from the test's own
// location, so that the paths are the system's own whatever built them.
static std::string besideTests(const char* name) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  // The first parent_path drops the program's own name and the second its folder:
  // build\tests\t.exe gives build.
  const std::filesystem::path build = std::filesystem::path(std::string(self, length)).parent_path().parent_path();
  return (build / CINDERLATTICE_PROGRAM_DIR / name).string();
}
std::string MaintPath() { return besideTests(CINDERLATTICE_MAINT_NAME); }
std::string CompanionPath() { return besideTests(CINDERLATTICE_COMPANION_NAME); }
#else
std::string MaintPath() { return CINDERLATTICE_MAINT_PATH; }
std::string CompanionPath() { return CINDERLATTICE_COMPANION_PATH; }
#endif

RunResult RunMaint(const std::string& dir) { return RunIn(dir, {MaintPath()}); }

// The prefix goes in front of the program, so a tool named there is what gets started, and it
// starts the companion in turn with args after it.
RunResult Companion(const std::string& dir, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.push_back(CompanionPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunIn(dir, argv);
}

RunResult RunMaintWith(const std::string& dir, const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.push_back(MaintPath());
  return RunIn(dir, argv);
}

RunResult RunMaintUnprivileged(const std::string& dir) { return RunMaintWith(dir, UnprivilegedPrefix()); }

// An empty world writes no User.dat, so the run meets a directory without a game file. A non-empty
// program replaces the whole command, not just its arguments. The files are read into the result
// before dir goes out of scope and removes them; one the run did not make comes back as "".
MaintainedFiles MaintainWorld(const std::string& world, const std::vector<std::string>& program) {
  ScratchDir dir;
  if (!world.empty()) WriteFileBytes(dir / "User.dat", world);
  MaintainedFiles files;
  files.run = RunIn(dir.path, program.empty() ? std::vector<std::string>{MaintPath()} : program);
  files.game = ReadFileBytes(dir / "User.dat");
  files.score = ReadFileBytes(dir / "SCORES.TXT");
  files.user = ReadFileBytes(dir / "UserList.Txt");
  return files;
}

// Runs the program once per distinct world and remembers the result under the world's bytes. The
// status is checked when the run is made, not on later lookups.
const MaintainedFiles& ReferenceRun(const std::string& world) {
  static std::map<std::string, MaintainedFiles> made;
  const auto known = made.find(world);
  if (known != made.end()) return known->second;
  // A std::map does not move its entries when others are added, so the references handed out stay
  // good to the end of the process.
  const MaintainedFiles& files = made[world] = MaintainWorld(world);
  EXPECT_EQ(files.run.status, 0) << "the reference run failed: " << files.run.out;
  return files;
}

EntityRecord FilledRecord(uint16_t kind, uint8_t fill) {
  EntityRecord record;
  // The fill comes first because it covers the whole record, the bytes of a text beyond its length
  // included. A run that disturbs a byte it should have kept then shows up in a byte comparison.
  std::memset(&record, fill, sizeof record);
  // Texts within their maxima, so that nothing but the assigned fields moves.
  record.Name.Length = 15;
  record.LongText.Length = 50;
  record.GameIp.Length = 15;
  record.DatePlayed.Length = 10;
  Set(record.Kind, kind);
  return record;
}

// What has no parameter here keeps the 0x5A fill, such as the fifty bytes of LongText. The texts
// are measured with strlen, so none can hold a zero byte.
EntityRecord HumanRecord(const char* date, const char* name, const char* ip, int32_t cash, int32_t score) {
  EntityRecord record = FilledRecord(KindHuman, 0x5A);
  StoreText(record.DatePlayed, date, static_cast<int>(std::strlen(date)));
  StoreText(record.Name, name, static_cast<int>(std::strlen(name)));
  StoreText(record.GameIp, ip, static_cast<int>(std::strlen(ip)));
  Set(record.Cash, cash);
  Set(record.Score, score);
  return record;
}

std::string RecordBytes(const EntityRecord& record) {
  std::string bytes(RecordSize, '\0');
  EncodeRecord(record, &bytes[0], 0);
  return bytes;
}

// Record 0 is the one GameFile puts in front, so the first record of a test's list is at index 1.
// Asking for index 1 needs at least 2 * RecordSize bytes; a shorter file throws instead of being
// read past its end.
EntityRecord RecordAt(const std::string& file, int64_t index) {
  if (file.size() < static_cast<size_t>((index + 1) * RecordSize)) throw std::runtime_error("no such record");
  return DecodeRecord(file.data(), index);
}

// Puts a record filled with 0xEE before those given. The run does not visit it: the system call
// test passes 499 records and counts 499 reads.
std::string GameFile(const std::vector<EntityRecord>& records) {
  std::string bytes = RecordBytes(FilledRecord(KindHuman, 0xEE));
  for (const EntityRecord& record : records) bytes += RecordBytes(record);
  return bytes;
}

// Built on first use and kept, so callers may hold the reference; the same bytes also find the
// remembered ReferenceRun.
const std::string& OnePlayerWorld() {
  static const std::string world =
      GameFile({HumanRecord("07-04-1999", "Neo", "003.012.004.015", 5, 6), FilledRecord(KindNetwork, 1)});
  return world;
}

// Paths relative to dir, with folders listed as well as what is in them. Errors end the walk
// quietly, so a directory that is missing gives an empty set.
std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    names.insert(it->path().lexically_relative(dir).string());
  return names;
}

// The code is padded to three digits: 5 at "X" gives "Runtime error 005 at X." and CR LF. The
// buffer has room for 39 characters of where beside a three-digit code; snprintf cuts off anything
// longer, and the line end with it.
std::string FatalLine(int code, const char* where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", code, where);
  return line;
}

// Splits at CR LF alone, so a bare LF stays inside its line. "a", CR LF, "b" gives "a" and
// "<unterminated>b", which makes a missing last line end fail a comparison; empty input gives no
// lines.
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  if (start != bytes.size()) lines.push_back("<unterminated>" + bytes.substr(start));
  return lines;
}

#ifdef _WIN32
// ---- Windows ----

ScratchDir::ScratchDir() {
  // Keeps names apart within one process even when two are made in the same clock tick; the
  // process id keeps parallel test programs apart.
  static int serial = 0;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto candidate = base / ("cinderlattice-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                   std::to_string(GetTickCount()) + "-" + std::to_string(serial++));
    // create_directory returns false when the name is already taken, and the loop then tries the
    // next serial. Other failures throw, so the loop does not spin on them.
    if (std::filesystem::create_directory(candidate)) {
      path = candidate.string();
      return;
    }
  }
}

// Windows refuses to delete a file with the read-only attribute, so the attribute is cleared
// throughout before remove_all. Errors are ignored because a destructor must not throw.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    MakeWritable(it->path().string());
  std::filesystem::remove_all(path, ignored);
}

// Looks at the entry itself, so a link counts as existing even when its target does not.
bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// Windows passes a program one command line, which the program splits again, so an argument with
// blanks or quotes has to be wrapped. An empty one is wrapped too, or it would vanish from the
// line.
static std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so they are held back until the next character
    // is known. Before a quote they are doubled and one more escapes the quote: one backslash and
    // a quote become three and a quote. Before any other character they go out as they came.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// Reads until ReadFile fails, which happens once the last write handle of the pipe is closed. The
// caller must therefore have closed its own write handle first, or this waits forever.
static std::string drain(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD n;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

// Starts argv in dir with standard input empty, collects both outputs to their end, and then waits
// for the exit code. If the program cannot be started, err says why.
RunResult RunIn(const std::string& dir, const std::vector<std::string>& argv) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  CreatePipe(&outRead, &outWrite, &inherit, 0);
  CreatePipe(&errRead, &errWrite, &inherit, 0);
  // The pipes are made inheritable for the child's sake, and CreateProcess passes on every
  // inheritable handle, so the two read ends, which belong to this side, are taken out again.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nullIn =
      CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullIn;
  start.hStdOutput = outWrite;
  start.hStdError = errWrite;
  std::string command;
  for (const std::string& arg : argv) command += (command.empty() ? "" : " ") + quoted(arg);
  PROCESS_INFORMATION process = {};
  // Under Wine, starting a process now and then fails with an internal
  // error of the Wine server (1359) while the machine is busy; the program
  // never ran, so it is started again, a few times at most.
  BOOL started = FALSE;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt) Sleep(200);
    started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &start, &process);
    // Taken before the handles are closed, which may set it again.
    startError = started ? 0 : GetLastError();
    // Success has set startError to 0, so this leaves the loop then as well; error 1359 alone
    // leads to another attempt.
    if (startError != ERROR_INTERNAL_ERROR) break;
  }
  // The child has its own copies by now. While these stayed open, the reads below would not see
  // the end of the output.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(nullIn);
  RunResult result;
  if (started) {
    // Standard error stays small, so reading it second cannot stall the child.
    result.out = drain(outRead);
    result.err = drain(errRead);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // A crash code has its top bit set and comes out negative: 0xC0000005, an access violation,
    // becomes -1073741819.
    result.status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    // Status -1 alone would leave a failure to start unexplained.
    result.err = "cannot start " + command + ": system error " + std::to_string(startError) + "\n";
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

bool RunsAsRoot() { return false; }

// The fault and browser tools are checked by the Linux build.
bool FacilityWorks(const std::string&, std::string& why) {
  why = "tried by the Linux build";
  return false;
}

// The read-only attribute binds every user, administrators too.
std::vector<std::string> UnprivilegedPrefix() { return {}; }

// Sets read-only as the whole attribute value, in place of the attributes the file had;
// MakeWritable clears just that one bit.
void MakeReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }
void MakeWritable(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A missing file answers with this value, which has all bits set, and must not be taken for real
  // attributes.
  if (attributes != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

#else
// ---- POSIX ----

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the directory would be made in the file system's
  // root.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/cinderlattice-test-XXXXXX";
  // mkdtemp writes the chosen name over the six X's in place, so it needs a writable buffer that
  // ends in a zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path = buffer.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Tests may leave read-only entries behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // chmod follows links, so without this test a link would change the mode of its target, which
    // may lie outside the directory. A folder gets its mode before the iterator steps into it, so
    // one that was closed to its owner can still be emptied.
    if (!it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path, ignored);
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Starts argv in dir with standard input on /dev/null, reads both outputs to their end, and then
// collects the status. argv needs at least one entry; a name without a slash is looked up in PATH.
RunResult RunIn(const std::string& dir, const std::vector<std::string>& argv) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    // A pipe reports its end only when the last copy of its write end is closed. The child drops
    // the spare numbers here, keeping 1 and 2, and the parent closes its own write ends after the
    // fork, without which its reads would not finish.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    const int nullFd = ::open("/dev/null", O_RDONLY);
    ::dup2(nullFd, STDIN_FILENO);
    // 126 means the directory could not be entered and 127, below, that the program could not be
    // started, much as a shell reports them. _exit skips the exit handlers and buffered output
    // copied from the test process, which would otherwise run or be written twice.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  RunResult result;
  char buffer[4096];
  ssize_t n;
  // Standard error stays small (one line at most), so reading it second
  // cannot stall the child.
  while ((n = ::read(outPipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  while ((n = ::read(errPipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, static_cast<size_t>(n));
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Follows the shell's convention for a death by signal, so that it differs from a plain exit:
  // SIGSEGV, number 11, gives 139.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Runs the check script once per name in each process and remembers its answer. On failure, why
// holds what the script printed to standard output.
bool FacilityWorks(const std::string& name, std::string& why) {
  static std::map<std::string, std::string> tried;  // name -> why not, "" when it works
  const auto known = tried.find(name);
  if (known == tried.end()) {
    // The name goes between single quotes in a shell command, so it must not contain one.
    const std::string command = "'" CINDERLATTICE_SOURCE_DIR "/tests/support/facility' '" + name + "'";
    std::string said;
    FILE* probe = ::popen(command.c_str(), "r");
    char buffer[256];
    for (size_t n; probe && (n = std::fread(buffer, 1, sizeof buffer, probe)) > 0;) said.append(buffer, n);
    const int status = probe ? ::pclose(probe) : -1;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    // An empty text stands for "works" in the map, so a check that failed without a word needs a
    // reason put in for it.
    if (status != 0 && said.empty()) said = "its check failed";
    tried[name] = status == 0 ? "" : said;
  }
  why = tried[name];
  return why.empty();
}

// The caller names the profile folder; browsers that may run at the same time need one each, since
// Chromium locks the profile it uses.
std::vector<std::string> HeadlessChromium(const std::string& profile) {
  std::vector<std::string> argv = {"chromium",
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  if (::geteuid() == 0) argv.push_back("--no-sandbox");  // chromium will not start as root without it
  return argv;
}

// Loads the page into a frame 360 pixels wide, so its layout sees a phone's width whatever the
// window's size. A script then puts its measurements into the outer page's title, and --dump-dom
// prints the document with that title in it. The page name is put into the src attribute as it is,
// relative to dir, so it must hold no double quote.
std::string PhoneLayout(const std::string& dir, const std::string& page, bool dark) {
  WriteFileBytes(
      dir + "/phone.html",
      "<!DOCTYPE html><html><head><title>waiting</title></head><body style=\"margin:0\">"
      "<iframe id=\"f\" src=\"" +
          page +
          "\" style=\"width:360px;height:800px;border:0\"></iframe><script>"
          "document.getElementById('f').onload=function(){const d=this.contentDocument;"
          "const w=d.documentElement.clientWidth;let bad=0;"
          "for(const row of d.querySelectorAll('#players tbody tr'))if(row.cells.length>5)for(const i of [0,2,5]){"
          "const r=row.cells[i].getBoundingClientRect();if(r.width===0||r.right>w)bad++;}"
          "document.title='layout '+(w<=360)+' '+(d.documentElement.scrollWidth<=w)+' '+bad+' '+"
          "getComputedStyle(d.body).backgroundColor;};</script></body></html>");
  std::vector<std::string> argv = HeadlessChromium(dir + "/profile");
  // Chromium treats file pages as strangers to each other, and the script could not look into the
  // frame without this.
  argv.push_back("--allow-file-access-from-files");
  if (dark) argv.push_back("--force-dark-mode");
  argv.insert(argv.end(), {"--dump-dom", "file://" + dir + "/phone.html"});
  const RunResult dom = RunIn(dir, argv);
  if (dom.status != 0) return "chromium failed: " + dom.err;
  // The title starts as "waiting", so this text is found only if the frame loaded and the script
  // got to its end.
  const size_t at = dom.out.find("<title>layout ");
  if (at == std::string::npos) return "not measured: " + dom.out.substr(0, 400);
  // The 7 skips "<title>". A good light page gives something like "layout true true 0 rgb(255,
  // 255, 255)": frame no wider than 360, no sideways scrolling, no player cell hidden or cut off,
  // and the background colour.
  return dom.out.substr(at + 7, dom.out.find("</title>", at) - at - 7);
}

namespace {
const std::string AxeModules = std::string(CINDERLATTICE_BUILD_DIR) + "/axe-check";
}

// Makes sure the checker's modules are in the build tree and returns whether they are; why tells
// what went wrong. AxeCheck, AxeCheckOf and PhoneFitOf look for their modules there, so this has
// to succeed before them.
bool InstallAxe(std::string& why) {
  // Tests run in parallel: one installs while the others wait, and the
  // checker counts as there only once npm has finished with it.
  ::mkdir(AxeModules.c_str(), 0755);
  // Close-on-exec keeps npm and whatever it starts from inheriting the descriptor and holding the
  // lock after this process lets go of it.
  const int lock = ::open((AxeModules + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    why = "cannot lock " + AxeModules + ": " + std::strerror(errno);
    if (lock >= 0) ::close(lock);
    return false;
  }
  const std::string installed = AxeModules + "/.installed";
  // Asked only once the lock is held, so a process that waited finds the marker the first one left
  // and does not run npm again.
  bool ready = FileExists(installed);
  if (!ready) {
    const RunResult npm = RunIn(CINDERLATTICE_BUILD_DIR, {"npm", "install", "--no-audit", "--no-fund", "--prefix",
                                                          AxeModules, "puppeteer-core@22", "axe-core@4"});
    ready = npm.status == 0;
    why = ready ? "" : "npm could not install the checker (is the registry reachable?): " + npm.err;
    // The marker is written after npm succeeded, so a failed or interrupted install is tried again
    // by the next caller.
    if (ready) WriteFileBytes(installed, "");
  }
  ::close(lock);
  return ready;
}

RunResult AxeCheck(const std::string& dir, const std::vector<std::string>& pages) {
  // NODE_PATH lets the script, which lies in the source tree, find modules installed in the build
  // tree.
  std::vector<std::string> argv = {"env", "NODE_PATH=" + AxeModules + "/node_modules", "node",
                                   std::string(CINDERLATTICE_SOURCE_DIR) + "/tests/support/axe_check.js"};
  argv.insert(argv.end(), pages.begin(), pages.end());
  return RunIn(dir, argv);
}

namespace {
// The names start at form0.html on each call, so a second call with the same dir overwrites the
// pages of the first.
std::vector<std::string> pageFiles(const std::string& dir, const std::vector<std::string>& texts) {
  std::vector<std::string> files;
  for (size_t i = 0; i < texts.size(); ++i) {
    files.push_back(dir + "/form" + std::to_string(i) + ".html");
    WriteFileBytes(files.back(), texts[i]);
  }
  return files;
}
}  // namespace

RunResult AxeCheckOf(const std::string& dir, const std::vector<std::string>& texts) {
  return AxeCheck(dir, pageFiles(dir, texts));
}

RunResult PhoneFitOf(const std::string& dir, const std::vector<std::string>& texts) {
  std::vector<std::string> argv = {"env", "NODE_PATH=" + AxeModules + "/node_modules", "node",
                                   std::string(CINDERLATTICE_SOURCE_DIR) + "/tests/support/phone_fit.js"};
  const std::vector<std::string> files = pageFiles(dir, texts);
  argv.insert(argv.end(), files.begin(), files.end());
  return RunIn(dir, argv);
}

bool RunsAsRoot() { return ::geteuid() == 0; }

// The started program still runs as user 0, so what it does for root it still does; it merely
// loses the two capabilities that override file modes.
std::vector<std::string> UnprivilegedPrefix() {
  // Root ignores file modes; without these capabilities it obeys them.
  if (::geteuid() == 0) return {"setpriv", "--bounding-set=-dac_override,-dac_read_search"};
  return {};
}

// bind is what makes the entry in the file system, and closing the descriptor does not remove it:
// a socket file stays behind with nobody listening.
void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy adds a zero byte that must fit as well.
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

void MakeReadOnly(const std::string& path) { ::chmod(path.c_str(), 0444); }
void MakeWritable(const std::string& path) { ::chmod(path.c_str(), 0644); }

#endif

std::string WindowsBuild() {
  const char* windows = std::getenv("CINDERLATTICE_WINDOWS_BUILD");
  return windows ? windows : "";
}

// Builds the bytes of an SQLite rollback journal that restores no pages but names a super-journal.
// The header holds zero records and the database's present size in pages, so playing it back
// changes nothing. history must be a whole database file, since its page size is read from its
// header and divided by.
std::string HotJournalNaming(const std::string& history, const std::string& superJournal) {
  const auto bigEndian = [](uint32_t value) {
    std::string bytes(4, '\0');
    // Highest byte first, as SQLite stores its numbers: 512 becomes 00 00 02 00.
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
  };
  const std::string magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  // The page size is two bytes at offset 16, high byte first: 0x10 0x00 gives 4096. The casts keep
  // a byte above 0x7F from being sign-extended.
  const uint32_t page =
      static_cast<uint32_t>(static_cast<uint8_t>(history[16]) << 8 | static_cast<uint8_t>(history[17]));
  std::string journal = magic + bigEndian(0) + bigEndian(0) + bigEndian(static_cast<uint32_t>(history.size() / page)) +
                        bigEndian(512) + bigEndian(page);
  // The header fills one whole sector, the 512 declared in it; the name starts after that.
  journal.resize(512, '\0');
  uint32_t sum = 0;
  // A plain sum of the name's bytes, taken as unsigned: "ab" gives 97 + 98 = 195. SQLite reads
  // this trailer backwards from the end of the file, as magic, sum, length and then name, and
  // ignores a name whose sum does not match.
  for (const char c : superJournal) sum += static_cast<uint8_t>(c);
  return journal + superJournal + bigEndian(static_cast<uint32_t>(superJournal.size())) + bigEndian(sum) + magic;
}

namespace {

// Changes the environment of the whole test process, and programs started afterwards inherit it.
void setMadeAt(int64_t seconds) {
#ifdef _WIN32
  _putenv_s("SOURCE_DATE_EPOCH", std::to_string(seconds).c_str());
#else
  ::setenv("SOURCE_DATE_EPOCH", std::to_string(seconds).c_str(), 1);
#endif
}

// Every program the tests run makes its pages as at one time, so that two
// made a second apart compare byte for byte.
[[maybe_unused]] const bool madeAtOneTime = (setMadeAt(DefaultMadeAt), true);

}  // namespace

FixedMadeAt::FixedMadeAt(int64_t seconds) { setMadeAt(seconds); }

// Goes back to DefaultMadeAt and not to the value before, so these objects must not be nested.
FixedMadeAt::~FixedMadeAt() { setMadeAt(DefaultMadeAt); }

// Replaces the escapes in the table by what groff would draw, going once from left to right. What
// was drawn is not looked at again: \e- gives \- and not a lone hyphen. A backslash that starts no
// listed escape is copied as it stands, which leaves an unexpected one visible to the test.
std::string GroffDrawn(const std::string& line) {
  static const std::vector<std::pair<std::string, std::string>> Escapes = {
      {"\\-", "-"},        {"\\(aq", "'"}, {"\\e", "\\"}, {"\\[u25B2]", "\u25B2"}, {"\\[u25BC]", "\u25BC"},
      {"\\(:e", "\u00EB"}, {"\\(bu", ""}};
  std::string drawn;
  for (size_t i = 0; i < line.size();) {
    bool escaped = false;
    for (const auto& e : Escapes)
      if (line.compare(i, e.first.size(), e.first) == 0) {
        drawn += e.second;
        i += e.first.size();
        escaped = true;
        break;
      }
    if (!escaped) drawn += line[i++];
  }
  return drawn;
}
