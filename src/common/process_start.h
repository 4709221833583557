// What the program makes sure of before it touches any file. Succeeds or
// ends the run through FatalIoError.
#pragma once

// - Standard input, output and error are open (on /dev/null where they were
//   closed), so that no file the run opens takes their place and the fatal
//   line can never land in a bulletin.
// - A full pipe or disk, or a file-size limit, fails the call with an error
//   (EPIPE, EFBIG) instead of killing the process with a signal, so every
//   failure ends with its line and code.
// - Started as root in a directory that another account owns, the run
//   becomes that owner (its uid, gid and groups) before it opens anything,
//   so that it reads, writes and creates nothing that account could not
//   itself; in a root-owned directory that other accounts may write, it
//   refuses to run (code 5).
void StartSafely();
