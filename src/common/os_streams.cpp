#include "common/os_streams.h"

#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

void OsBinaryStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool OsIsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

long OsWriteOutputNow(const char*, size_t) { return 0; }

void OsWritesFailOnBrokenPipes() {}  // Windows has no such signal

bool OsIsBrokenPipe(int error) {
  // A pipe being closed (ERROR_NO_DATA; Wine says ERROR_PIPE_NOT_CONNECTED)
  // is not in the C library's table: it becomes EINVAL.
  if (error == EPIPE) return true;
  const unsigned long system = _doserrno;
  return error == EINVAL &&
         (system == ERROR_NO_DATA || system == ERROR_PIPE_NOT_CONNECTED || system == ERROR_BROKEN_PIPE);
}

void OsEndAsByBrokenPipe(int status) { std::_Exit(status); }

#else
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_retry_posix.h"

void OsBinaryStreams() {}  // POSIX streams are binary already

bool OsIsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

long OsWriteOutputNow(const char* data, size_t size) {
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  const int ready = OsRetrying([&] { return ::poll(&out, 1, 0); });
  if (ready < 0) return -1;
  // A reader gone, or an error, shows itself in the write.
  if (ready == 0 || !(out.revents & (POLLOUT | POLLERR | POLLHUP))) return 0;
  // Ready for a pipe means room for PIPE_BUF bytes at least.
  const ssize_t written = OsRetrying([&] { return ::write(STDOUT_FILENO, data, size < PIPE_BUF ? size : PIPE_BUF); });
  return static_cast<long>(written);
}

void OsWritesFailOnBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

bool OsIsBrokenPipe(int error) { return error == EPIPE; }

void OsEndAsByBrokenPipe(int status) {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  ::sigemptyset(&pipe);
  ::sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  std::_Exit(status);  // not reached: the signal ends the process
}
#endif
