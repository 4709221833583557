// Standard output and error for a program that writes them through stdio.
#pragma once

#include <cstdio>

// Puts standard output and error in binary mode, so that bytes go out
// exactly as made and a CR LF the program writes is never doubled.
void OsBinaryStreams();

bool OsIsTerminal(std::FILE* stream);
