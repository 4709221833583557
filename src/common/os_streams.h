// Standard output and error for a program that writes them through stdio.
#pragma once

#include <cstdio>

// Puts standard output and error in binary mode, so that bytes go out
// exactly as made and a CR LF the program writes is never doubled.
void OsBinaryStreams();

bool OsIsTerminal(std::FILE* stream);

// Opens standard input, output and error on the null device where they
// were closed, so that no file opened later takes their place and no
// message lands in it; tells whether standard output was among them.
bool OsReopenClosedStreams();

// A write to a pipe whose reader has gone fails with an error (EPIPE)
// instead of ending the process by a signal, so that it can be reported.
void OsWritesFailOnBrokenPipes();
