// cinderlattice: the sysop's companion. It looks into a game world without
// changing it; only `sample` writes, and only a new world.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/os_file.h"
#include "data/entity_record.h"

// ---- Arguments (options.cpp) ----

enum OptionKind { OptionFlag, OptionWord, OptionCount };

// One option a command takes: "--name", "--name=value" or "--name value".
struct OptionRule {
  const char* name;
  OptionKind kind;
  int64_t min = 0, max = 0;  // the range of an OptionCount
};

// What the parser found: at most one operand (the directory), the flags
// given and the values of the others.
struct Options {
  std::string dir;
  std::set<std::string> flags;
  std::map<std::string, std::string> words;
  std::map<std::string, int64_t> counts;

  bool Flag(const std::string& name) const { return flags.count(name) != 0; }
  std::string Word(const std::string& name, const std::string& otherwise) const;
  int64_t Count(const std::string& name, int64_t otherwise) const;
};

struct Command {
  const char* name;
  const char* help;
  std::vector<OptionRule> options;
  bool needs_dir;
  int (*run)(const Options& options);
};

// Runs the command on its arguments: "--help" prints its help, a usage
// error is reported in one line with status 2.
int RunCommand(const Command& command, const std::vector<std::string>& args);

bool ParseCount(const std::string& text, int64_t min, int64_t max, int64_t& out);

// ---- Output (output.cpp) ----

void WriteOut(const std::string& text);
void WriteErr(const std::string& text);  // "cinderlattice: " + text + newline
// Flushes and closes standard output: whether everything written got out.
bool FinishOutput();
bool StandardOutputIsTerminal();
// The system's own words for an error number, for one-line reports.
std::string SystemReason(int os_error);

// ---- The game world (world.cpp) ----

// A game file open for reading, records read in fixed chunks so that memory
// stays flat whatever the file's size.
struct World {
  std::string path;
  OsHandle handle = NoHandle;
  int64_t count = 0;  // whole records
  int64_t stray = 0;  // bytes after the last whole record
};

// Opens DIR's game file, whatever the case of its name. A failure is
// reported as the command's one-line error.
bool OpenWorldFor(const char* command, const std::string& dir, World& world);
void CloseWorld(World& world);

// Records are read and written this many at a time.
constexpr int64_t ChunkRecords = 1024;

// Reads records first..first+count-1 into `bytes`; false, with the error
// reported as the command's, if they cannot be read whole.
bool ReadRecordChunk(const char* command, const World& world, int64_t first, int64_t count, std::string& bytes);

// Calls visit(index, record) for records first..count-1 in order; false,
// with the error reported, if a read fails.
template <typename Visit>
bool VisitRecords(const char* command, const World& world, int64_t first, Visit visit) {
  std::string bytes;
  for (int64_t start = first; start < world.count; start += ChunkRecords) {
    const int64_t n = world.count - start < ChunkRecords ? world.count - start : ChunkRecords;
    if (!ReadRecordChunk(command, world, start, n, bytes)) return false;
    for (int64_t i = 0; i < n; ++i) visit(start + i, DecodeRecord(bytes.data(), i));
  }
  return true;
}

// ---- Texts (cp437.cpp) ----

// Code page 437 bytes as UTF-8, through the platform's converter.
std::string Cp437ToUtf8(const uint8_t* bytes, size_t size);
std::string Cp437ToUtf8(const std::string& bytes);
// The same, but control bytes show as the pictures code page 437 draws for
// them (0x1B as a left arrow, 0x01 as a smiling face), so that no text can
// drive the terminal it is shown on.
std::string Cp437ToUtf8Pictures(const std::string& bytes);

template <int M>
std::string TextOf(const ShortString<M>& s) {
  return std::string(reinterpret_cast<const char*>(s.Chars), static_cast<size_t>(TextLength(s)));
}

// ---- Commands ----

extern const Command CheckCommand, DumpCommand, SampleCommand, ScoresCommand;

// ---- New files (new_file.cpp) ----

// A file that readers see only whole. Without `replace` it is created under
// its own name and only if nothing, not even a link, has that name. With it,
// it is written under a fresh temporary name in the same directory, flushed
// to disk, then renamed over the old name, which replaces a link rather
// than writing through it.
struct NewFile {
  std::string path;
  std::string temp;  // empty when written under its own name
  OsHandle handle = NoHandle;
  int error = 0;         // the first failure, kept until Commit reports it
  bool existed = false;  // Begin found the name taken
};

bool BeginNewFile(NewFile& file, const std::string& path, bool replace, std::string& error);
void WriteNewFile(NewFile& file, const void* data, size_t size);
bool CommitNewFile(NewFile& file, std::string& error);
