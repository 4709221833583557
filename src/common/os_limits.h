// What the system's limits on a process do to it, made into failures that
// the program reports with its own line instead of an end by a signal.
#pragma once

// A write past the file-size limit (ulimit -f) fails with "file too large"
// (EFBIG) instead of ending the process with SIGXFSZ.
void OsWritesFailPastSizeLimit();

// The first signal of the CPU time limit (SIGXCPU, at the soft limit)
// calls `end`, which must be async-signal-safe and should end the process.
// Windows has no such limit.
void OsOnCpuLimit(void (*end)(int));
