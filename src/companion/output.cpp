/*
 * Sends text to stdout and stderr through stdio, whose write errors are gathered in FinishOutput.
 */
#include "companion/output.h"

#include <cstdio>
#include <system_error>

#include "common/os_streams.h"

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void WriteErr(const std::string& text) {
  const std::string line = "cinderlattice: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool FinishOutput() {
  // ferror remembers a write that failed earlier, even if this flush succeeds.
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  // fclose stands first so that it runs whatever `flushed` says.
  return std::fclose(stdout) == 0 && flushed;
}

bool StandardOutputIsTerminal() { return OsIsTerminal(stdout); }

std::string SystemReason(int osError) { return std::error_code(osError, std::system_category()).message(); }
