// Standard output and error for a program that writes them through stdio.
#pragma once

#include <cstddef>
#include <cstdio>

// Puts standard output and error in binary mode, so that bytes go out
// exactly as made and a CR LF the program writes is never doubled.
void OsBinaryStreams();

bool OsIsTerminal(std::FILE* stream);

// Writes to standard output, past stdio, the part of `data` that it takes
// now without waiting for a reader: at most a pipe's atomic size at a time,
// and nothing (0) where it would wait, or always on Windows, whose pipes
// cannot say. The bytes written, or -1 with errno set.
long OsWriteOutputNow(const char* data, size_t size);

// Opens standard input, output and error on the null device where they
// were closed, so that no file opened later takes their place and no
// message lands in it. 0, or the system's error where one could not be
// opened in its place; `outputClosed` tells whether standard output was
// among them.
int OsOpenClosedStandardFiles(bool* outputClosed);

// A write to a pipe whose reader has gone fails with an error (EPIPE)
// instead of ending the process by a signal, so that the program chooses
// how it ends, and a message to a standard error nobody reads ends nothing.
void OsWritesFailOnBrokenPipes();

// Whether a stdio write that just failed with the C library's error number
// `error` met a pipe whose reader has gone. On Windows the C library makes
// "invalid argument" of that and keeps the system's own error beside it.
bool OsIsBrokenPipe(int error);

// Ends the process quietly, as a reader's leaving ends other filters: by
// SIGPIPE with its default action restored, so that the shell sees the
// signal (status 141). Windows has no such signal, and its shells show a
// pipeline's last status only; there it exits with `status`.
[[noreturn]] void OsEndAsByBrokenPipe(int status);
