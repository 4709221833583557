// `check`: what in a game world the game's own tools, or callers'
// terminals, would trip over. Reads only.
#include <cstdio>

#include "companion/companion.h"

static const char CheckHelp[] =
    "usage: cinderlattice check [DIR]\n"
    "Reports, a line each, what in DIR/User.dat (default: the current directory)\n"
    "needs a look: stray bytes after the last whole record, text lengths above\n"
    "their maxima, unnamed kinds 7 and above, control bytes in a human player's\n"
    "texts, and more records than the game's 16-bit counters can count.\n"
    "Exit status: 0 nothing found, 1 something found, 2 the file cannot be read.\n";

namespace {

// length points into the record itself, so a TextField is good only while that record stays in
// memory. Character n of the text is length[n], counted from 1.
struct TextField {
  const char* name;
  int maximum;
  const uint8_t* length;  // the stored length byte, chars follow it
};

std::string hexByte(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Appends to findings and leaves the record unchanged. One record can give several: up to two for
// each text of a human, up to one for each text of another kind, and one for the kind itself.
void checkRecord(const EntityRecord& r, int64_t index, std::vector<std::string>& findings) {
  const std::string where = "record " + std::to_string(index) + ": ";
  const TextField fields[] = {
      {"Name", 15, &r.Name.Length},
      {"LongText", 50, &r.LongText.Length},
      {"GameIp", 15, &r.GameIp.Length},
      {"DatePlayed", 10, &r.DatePlayed.Length},
  };
  const uint16_t kind = Get(r.Kind);
  for (const TextField& f : fields) {
    if (*f.length > f.maximum)
      findings.push_back(where + f.name + " length byte " + std::to_string(*f.length) + " is above its maximum " +
                         std::to_string(f.maximum));
    // Stands after the length test, so that an overlong length byte is reported whatever the
    // record's kind. It goes on to the next field rather than leaving the loop, so the later
    // lengths are tested too.
    if (kind != KindHuman) continue;
    // A human's texts go out to callers in the bulletins.
    const int length = *f.length > f.maximum ? f.maximum : *f.length;
    // Starts at 1 because length[0] is the length byte. The cut above keeps the read inside the
    // field: a Name with length byte 200 has 15 characters looked at, not 200.
    for (int i = 1; i <= length; ++i) {
      const uint8_t c = f.length[i];
      if (c < 0x20 || c == 0x7F) {
        findings.push_back(where + "human's " + f.name + " holds control byte " + hexByte(c) + " at character " +
                           std::to_string(i));
        // One finding a text is enough: the first control byte is named and the rest of that text
        // is passed over.
        break;
      }
    }
  }
  if (kind > KindHacker) findings.push_back(where + "kind " + std::to_string(kind) + " is an unnamed non-human kind");
}

}  // namespace

int RunCheck(const Args& args) {
  OptionParser options{args, 0, {}};
  std::string dir, name, value;
  bool is_option;
  while (options.Next(name, value, is_option)) {
    if (name == "--help") {
      WriteOut(CheckHelp);
      return 0;
    }
    if (is_option || !dir.empty()) {
      WriteErr("check: unexpected argument '" + name + "' (see cinderlattice check --help)");
      return 2;
    }
    dir = name;
  }

  World world;
  if (!LoadWorldFor("check", dir, world)) return 2;
  std::vector<std::string> findings;
  if (world.stray != 0)
    findings.push_back("file: " + std::to_string(world.stray) + " stray bytes after the last whole record (record " +
                       std::to_string(world.count - 1) + ")");
  // 32767 records still pass; 32768 is the first number reported.
  if (world.count >= 32768)
    findings.push_back("file: " + std::to_string(world.count) +
                       " records, more than the game's 16-bit counters can count (32767)");
  // Record 0 is the game's own; the maintenance never reads it.
  for (int64_t i = 1; i < world.count; ++i) checkRecord(RecordOf(world, i), i, findings);

  // Findings about the file come first, then those about records in record order, all written in
  // one call.
  std::string out;
  for (const std::string& finding : findings) out += world.path + ": " + finding + "\n";
  WriteOut(out);
  return findings.empty() ? 0 : 1;
}
