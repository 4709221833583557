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
#include <signal.h>
#include <unistd.h>

#include <cerrno>

void OsBinaryStreams() {}  // POSIX streams are binary already

bool OsIsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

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
