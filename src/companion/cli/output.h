// Standard output and error. Output goes through stdio; the first write
// that fails ends the program with one line and status 2, so that a full
// disk or a closed output is never reported as success, and nothing more is
// read for output that cannot go anywhere. A pipe whose reader has gone
// ends it quietly instead, as SIGPIPE ends other filters (on Windows with
// status 2).
#pragma once

#include <string>

// Before anything else: closed standard files are opened on the null
// device, and a write to a closed pipe fails instead of killing.
void StartOutput();

void WriteOut(const std::string& text);

// Output made while a reader holds a snapshot of a store: it goes out as
// far as standard output takes it without waiting, and the rest is kept
// until the snapshot has ended, so that a reader nobody reads holds no
// writer off, and one that is read keeps little in memory.
struct HeldOutput {
  std::string pending;
  size_t at = 0;  // written of `pending`
  bool started = false;
};
void PutHeld(HeldOutput& out, const std::string& text);
// Once the snapshot has ended: the rest, waiting for the reader as it must.
void FinishHeld(HeldOutput& out);
// "cinderlattice: " + text + newline, the text's control bytes as \xNN.
void WriteErr(const std::string& text);
// The same line where nothing may be allocated or go through stdio (in a
// signal handler, or once memory has run out): "cinderlattice: " and
// `command` (when not null) and `what`, the program's own words.
void WriteErrAtOnce(const char* command, const char* what);
// From now on WriteErr hands its line (without the newline) to `log`, for
// a command that sends its errors to the system's log as well.
void SendErrorsTo(void (*log)(const std::string& line));
// Flushes and closes standard output; a failure ends the program as above.
void FinishOutput();
bool StandardOutputIsTerminal();
// The system's own words for an error number, for one-line reports.
std::string SystemReason(int osError);
// A path or word as given by the user, for messages: control bytes as \xNN,
// so that no name can drive the terminal the message is shown on.
std::string ShownPath(const std::string& path);
