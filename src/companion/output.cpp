// Standard output and error. Output goes through stdio and is checked once,
// at the end, so that a full disk or a closed pipe is never reported as
// success.
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "companion/companion.h"

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void WriteErr(const std::string& text) {
  const std::string line = "cinderlattice: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool FinishOutput() {
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return std::fclose(stdout) == 0 && flushed;
}

bool StandardOutputIsTerminal() { return isatty(fileno(stdout)) != 0; }

std::string SystemReason(int os_error) { return std::error_code(os_error, std::system_category()).message(); }
