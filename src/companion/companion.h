// cinderlattice: the sysop's companion. It looks into a game world without
// changing it; only `sample` writes, and only a new world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/entity_record.h"

using Args = std::vector<std::string>;

// A whole "User.dat" read into memory.
struct World {
  std::string path;
  std::string bytes;
  int64_t count = 0;  // whole records
  int64_t stray = 0;  // bytes after the last whole record
};

// Reads DIR's game file, whatever the case of its name; a failure is
// reported as the command's one-line error.
bool LoadWorldFor(const char* command, const std::string& dir, World& world);
EntityRecord RecordOf(const World& world, int64_t index);

// Code page 437 bytes as UTF-8, through the platform's converter.
std::string Cp437ToUtf8(const uint8_t* bytes, size_t size);

template <int M>
std::string TextOf(const ShortString<M>& s) {
  return std::string(reinterpret_cast<const char*>(s.Chars), static_cast<size_t>(TextLength(s)));
}

void WriteOut(const std::string& text);
void WriteErr(const std::string& text);  // "cinderlattice: " + text + newline

// Pulls the options of a subcommand out of its arguments.
struct OptionParser {
  Args args;
  size_t next = 0;
  std::string error;
  // The next argument, if any; options are "--name", "--name=value" or
  // "--name value".
  bool Next(std::string& name, std::string& value, bool& is_option);
  bool Value(const std::string& name, std::string& value);
};

bool ParseCount(const std::string& text, int64_t min, int64_t max, int64_t& out);

int RunCheck(const Args& args);
int RunDump(const Args& args);
int RunSample(const Args& args);
int RunScores(const Args& args);
