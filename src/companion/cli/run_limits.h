// The system's limits on a run: past a file-size limit, an address-space
// limit or the CPU time limit's first signal, the command ends with one
// line and status 2, never by a signal or an abort, and a temporary file
// being written is removed first. (SIGKILL, at the hard CPU time limit or
// from the kernel's out-of-memory killer, ends it as it ends anything.)
#pragma once

// First of all: a write past the file-size limit fails as any write may
// (EFBIG, "File too large") and is reported as that write's failure; the
// CPU time limit's first signal ends the run at once; and a little memory
// is kept back, so that memory that runs out later can still be reported.
// Where even that little is not to be had, the run ends here, with its line.
void StartLimits();

// The command now running, which those lines name: a name from the command
// table, which lasts as long as the program.
void NameRunningCommand(const char* name);

// Memory has run out: lets go of what was kept back, for the unwinding and
// the line, and throws std::bad_alloc, which main catches.
[[noreturn]] void OutOfMemory();

// After std::bad_alloc: removes the temporary file being written and says
// "COMMAND: out of memory", allocating nothing. Returns the status.
int EndOutOfMemory();
