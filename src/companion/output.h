// Standard output and error. Output goes through stdio and is checked once,
// at the end, so that a full disk or a closed pipe is never reported as
// success.
#pragma once

#include <string>

void WriteOut(const std::string& text);
void WriteErr(const std::string& text);  // "cinderlattice: " + text + newline
// Flushes and closes standard output: whether everything written got out.
bool FinishOutput();
bool StandardOutputIsTerminal();
// The system's own words for an error number, for one-line reports.
std::string SystemReason(int osError);
