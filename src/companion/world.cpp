#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/file_names.h"
#include "common/os_file.h"
#include "companion/companion.h"
#include "data/record_file.h"

static bool loadWorld(const std::string& dir, World& world, std::string& error) {
  const FileName name = MatchFileName(dir.c_str(), GameFileName);
  world.path = dir.empty() ? std::string(name.text) : dir + "/" + name.text;
  OsHandle handle = NoHandle;
  int os_error = OsOpenRead(world.path.c_str(), &handle);
  int64_t size = 0;
  if (!os_error) os_error = OsFileSize(handle, &size);
  if (!os_error) {
    world.bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    os_error = OsReadAt(handle, &world.bytes[0], world.bytes.size(), 0, &done);
    world.bytes.resize(done);
  }
  if (handle != NoHandle) OsClose(handle);
  if (os_error) {
    error = "cannot read " + world.path + ": " + std::error_code(os_error, std::system_category()).message();
    return false;
  }
  world.count = static_cast<int64_t>(world.bytes.size()) / RecordSize;
  world.stray = static_cast<int64_t>(world.bytes.size()) % RecordSize;
  return true;
}

bool LoadWorldFor(const char* command, const std::string& dir, World& world) {
  std::string error;
  if (loadWorld(dir, world, error)) return true;
  WriteErr(std::string(command) + ": " + error);
  return false;
}

EntityRecord RecordOf(const World& world, int64_t index) {
  EntityRecord record;
  std::memcpy(&record, world.bytes.data() + index * RecordSize, sizeof record);
  return record;
}

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void WriteErr(const std::string& text) {
  const std::string line = "cinderlattice: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool OptionParser::Next(std::string& name, std::string& value, bool& is_option) {
  if (next >= args.size()) return false;
  const std::string& arg = args[next++];
  value.clear();
  is_option = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
  if (!is_option) {
    name = arg;
    return true;
  }
  const size_t equals = arg.find('=');
  name = arg.substr(0, equals);
  if (equals != std::string::npos) value = arg.substr(equals + 1);
  return true;
}

bool OptionParser::Value(const std::string& name, std::string& value) {
  if (!value.empty()) return true;
  if (next >= args.size()) {
    error = name + " needs a value";
    return false;
  }
  value = args[next++];
  return true;
}

bool ParseCount(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}
