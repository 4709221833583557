#include "common/os_streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

void OsBinaryStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool OsIsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

#else
#include <unistd.h>

void OsBinaryStreams() {}  // POSIX streams are binary already

bool OsIsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }
#endif
