#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "common/io_error.h"
#include "common/os_file_info.h"
#include "common/os_night.h"
#include "common/os_retry_posix.h"
#include "common/os_stat_posix.h"
#include "common/path_parts.h"

#ifdef O_PATH
// A descriptor for walking only: a folder may be searched without being read.
static constexpr int WalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
static constexpr int WalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

static int openBeneath(int at, const char* name) { return OsOpenRetrying(at, name, WalkFlags); }

// The walk of both: started by root, `becomeOwner` becomes the owner of the
// first folder on the way that another account may change; without it, that
// folder is refused.
static bool enterWalking(const std::string& path, bool becomeOwner, EnteredDirectory& entered) {
  entered = EnteredDirectory{};
  const bool fromTop = !path.empty() && path[0] == '/';
  int here = openBeneath(AT_FDCWD, fromTop ? "/" : ".");
  std::string walked = fromTop ? "/" : "";
  bool decided = !OsIsAdministrator();  // not root: nothing to become
  size_t at = 0;
  for (;;) {
    if (here < 0) {
      entered.osError = errno;
      entered.stoppedAt = walked.empty() ? "." : walked;
      return false;
    }
    struct stat info;
    if (::fstat(here, &info) != 0) {
      entered.osError = errno;
      entered.stoppedAt = walked.empty() ? "." : walked;
      ::close(here);
      return false;
    }
    while (at < path.size() && path[at] == '/') ++at;
    const bool last = at >= path.size();
    // Before looking inside a folder that another account may change, the
    // process becomes that account, or refuses.
    if (!decided && becomeOwner && OthersMayChange(OsFileInfoOf(info), FolderWalkedThrough)) {
      decided = true;
      int error = 0;
      entered.account = BecomeRunAccount(OsFileInfoOf(info), error);
      if (entered.account == RunSharedByRoot || entered.account == RunOwnerNotTaken) {
        entered.osError = error;
        entered.stoppedAt = walked.empty() ? "." : walked;
        ::close(here);
        return false;
      }
    }
    // Root's own file goes only where no one else can aim or replace it.
    if (!decided && !becomeOwner && OthersMayChange(OsFileInfoOf(info), last ? FolderWorkedIn : FolderWalkedThrough)) {
      entered.account = RunSharedByRoot;
      entered.stoppedAt = walked.empty() ? "." : walked;
      ::close(here);
      return false;
    }
    if (last) break;
    const size_t end = path.find('/', at);
    const std::string name = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? path.size() : end;
    walked = JoinedPath(walked, name);
    const int next = openBeneath(here, name.c_str());
    const int error = errno;
    ::close(here);
    here = next;
    errno = error;
  }
  if (!decided) entered.account = RunAsRoot;
  const int changed = ::fchdir(here);
  entered.osError = changed == 0 ? 0 : errno;
  entered.stoppedAt = walked;
  ::close(here);
  return changed == 0;
}

bool OsEnterDirectory(const std::string& path, EnteredDirectory& entered) { return enterWalking(path, true, entered); }

bool OsEnterDirectoryAsRoot(const std::string& path, EnteredDirectory& entered) {
  return enterWalking(path, false, entered);
}

int RefusalCode(RunAccount account, int osError) {
  if (account == RunOwnerNotTaken && osError != OsNoAccount) return MapOsError(osError, StepOpenExisting);
  return IoAccessDenied;
}

int OsOwnProgramDirectory(std::string& folder) {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n < 0) return errno;
  folder = DirectoryOf(std::string(path, static_cast<size_t>(n)));
  return 0;
}

int OsRunProgram(const std::string& program, size_t most, std::string& out, int& status, int& signal) {
  status = signal = 0;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  // The child's report that exec failed, on a descriptor closed by exec.
  int execFds[2];
  if (::pipe2(execFds, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return error;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    for (int fd : {pipeFds[0], pipeFds[1], execFds[0], execFds[1]}) ::close(fd);
    return error;
  }
  if (child == 0) {
    // Only standard input is to reach the program: a descriptor of its own
    // for the null device would be one more than it needs.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null > STDERR_FILENO) {
      ::dup2(null, STDIN_FILENO);
      ::close(null);
    } else if (null >= 0) {
      // It took a standard descriptor that was closed, which stays open.
      if (null != STDIN_FILENO) ::dup2(null, STDIN_FILENO);
      ::fcntl(null, F_SETFD, 0);
    }
    ::dup2(pipeFds[1], STDOUT_FILENO);
    // The program starts as a shell would start it: our own ignored
    // signals are not handed on.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    const int error = errno;
    ssize_t ignored = ::write(execFds[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ::close(execFds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = OsRetrying([&] { return ::read(pipeFds[0], buffer, sizeof buffer); });
    if (n <= 0) break;
    if (out.size() < most) out.append(buffer, std::min(static_cast<size_t>(n), most - out.size()));
  }
  ::close(pipeFds[0]);
  int execError = 0;
  const ssize_t got = OsRetrying([&] { return ::read(execFds[0], &execError, sizeof execError); });
  ::close(execFds[0]);
  int waited;
  const pid_t done = OsRetrying([&] { return ::waitpid(child, &waited, 0); });
  if (got == static_cast<ssize_t>(sizeof execError)) return execError;
  if (done < 0) return errno;
  if (WIFSIGNALED(waited))
    signal = WTERMSIG(waited);
  else
    status = WEXITSTATUS(waited);
  return 0;
}

int OsPathModified(const char* path, int64_t* seconds) {
  struct stat st;
  if (::stat(path, &st) != 0) return errno;
  *seconds = static_cast<int64_t>(st.st_mtime);
  return 0;
}

void OsOpenSystemLog(const char* ident) { ::openlog(ident, LOG_PID, LOG_USER); }

void OsSystemLog(LogPriority priority, const std::string& line) {
  ::syslog(priority == LogError ? LOG_ERR : priority == LogWarning ? LOG_WARNING : LOG_INFO, "%s", line.c_str());
}

std::string OsProgramFile(const std::string& folder, const char* name) { return JoinedPath(folder, name); }

// A link refused under O_NOFOLLOW may show as either error, depending on the flags.
bool OsIsLinkOrNotFolder(int osError) { return osError == ELOOP || osError == ENOTDIR; }
#endif
