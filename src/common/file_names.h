// DOS file names on case-sensitive file systems: the game's files are often
// found as "USER.DAT" or "scores.txt" beside a DOS emulator.
#pragma once

constexpr int FileNameSpace = 256;  // the longest name a directory holds, and its end

struct FileName {
  char text[FileNameSpace];
};

// Looks each of `names` up in `dir` ("" for the working directory) without
// regard to letter case, in one pass over the directory for every four
// names. An exact match wins; otherwise the first name, in byte order, of
// those that differ only in case; a name with no match stays as given, so a
// file that does not exist is created under that spelling. Where the file
// system ignores case anyway, nothing changes. Fixed buffers: the
// maintenance program needs no C++ runtime library, which keeps its
// start-up at the floor.
void MatchFileNames(const char* dir, FileName* names, int count);

// The same for a single name.
FileName MatchFileName(const char* dir, const char* name);
