#include "companion/cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/os_file.h"
#include "common/os_streams.h"
#include "data/entity_record.h"

namespace {

bool outputClosed = false;  // standard output was closed when the program started
void (*errorLog)(const std::string&) = nullptr;

[[noreturn]] void failOutput(const std::string& reason) {
  WriteErr("cannot write the output: " + reason);
  std::exit(2);
}

// stdio's own failures come as the C library's error numbers. A reader
// that left on purpose (`| head`) is no failure worth a line.
[[noreturn]] void failWrite(int error) {
  if (OsIsBrokenPipe(error)) OsEndAsByBrokenPipe(2);
  failOutput(error ? std::error_code(error, std::generic_category()).message() : "an unknown error");
}

}  // namespace

void StartOutput() {
  OsBinaryStreams();
  OsWritesFailOnBrokenPipes();
  // Where even the null device cannot stand in, the output goes nowhere
  // and the command ends at its first write.
  OsOpenClosedStandardFiles(&outputClosed);
  // Large writes for pipes and files; a person at a terminal sees each line.
  static char buffer[64 * 1024];
  std::setvbuf(stdout, buffer, OsIsTerminal(stdout) ? _IOLBF : _IOFBF, sizeof buffer);
}

void WriteOut(const std::string& text) {
  if (text.empty()) return;
  if (outputClosed) failOutput("standard output is closed");
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) failWrite(errno);
}

void PutHeld(HeldOutput& out, const std::string& text) {
  out.pending += text;
  if (outputClosed) return;  // said at the end, by WriteOut
  // What stdio holds goes first, and from here on nothing is left in it.
  if (!out.started) {
    out.started = true;
    errno = 0;
    if (std::fflush(stdout) != 0) failWrite(errno);
  }
  while (out.at < out.pending.size()) {
    const long written = OsWriteOutputNow(out.pending.data() + out.at, out.pending.size() - out.at);
    if (written < 0) failWrite(errno);
    if (written == 0) break;
    out.at += static_cast<size_t>(written);
  }
  // What has gone is let go of once it is a large part.
  if (out.at >= 64 * 1024 && out.at * 2 >= out.pending.size()) {
    out.pending.erase(0, out.at);
    out.at = 0;
  }
}

void FinishHeld(HeldOutput& out) {
  if (out.at < out.pending.size()) WriteOut(out.pending.substr(out.at));
  out = HeldOutput();
}

void WriteErr(const std::string& text) {
  // Whatever the words came from (SQLite, a file name, a record), none of
  // their bytes may drive the terminal they are shown on.
  const std::string line = "cinderlattice: " + ShownPath(text);
  if (errorLog) return errorLog(line);
  std::fwrite((line + "\n").data(), 1, line.size() + 1, stderr);
}

void WriteErrAtOnce(const char* command, const char* what) {
  char line[256];
  size_t length = 0;
  for (const char* part : {"cinderlattice: ", command, command ? ": " : nullptr, what})
    for (; part && *part && length < sizeof line - 1; ++part) line[length++] = *part;
  line[length++] = '\n';
  OsWriteStderr(line, length);
}

void SendErrorsTo(void (*log)(const std::string& line)) { errorLog = log; }

void FinishOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) failWrite(errno);
  if (std::fclose(stdout) != 0) failWrite(errno);
}

bool StandardOutputIsTerminal() { return OsIsTerminal(stdout); }

std::string SystemReason(int osError) { return std::error_code(osError, std::system_category()).message(); }

std::string ShownPath(const std::string& path) {
  std::string shown;
  for (const char c : path) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (!IsControlByte(byte)) {
      shown += c;
      continue;
    }
    static const char digits[] = "0123456789abcdef";
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 15];
  }
  return shown;
}
