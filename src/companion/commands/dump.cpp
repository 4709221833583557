// `dump`: every record with its fields, as text or as JSON lines.
#include "companion/cli/acting_account.h"
#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/world/world.h"

namespace {

const char DumpHelp[] =
    "usage: cinderlattice dump [DIR] [--json]\n"
    "Shows every record of DIR/User.dat (default: the current directory) with its\n"
    "index, kind and fields; texts are converted from code page 437 to UTF-8.\n"
    "--json writes one JSON object per record and line.\n";

// Record 0 is the game's own, never a player, an entity or an empty slot,
// whatever its kind field holds.
std::string kindLabel(int64_t index, uint16_t kind) {
  if (index < FirstVisitedRecord) return "reserved";
  // A null name means a kind that has none; the number itself still goes out beside the label in
  // both formats.
  const char* name = KindName(kind);
  return name ? name : "unnamed";
}

// A template because the record's texts differ in their maximum length M. The conversion to UTF-8
// comes before the quoting, so QuotedText works on the characters that will be printed.
template <int M>
std::string textField(const ShortString<M>& s, bool json) {
  const std::string raw = TextOf(s);
  return QuotedText(Cp437ToUtf8(raw), json);
}

// The array's length N is deduced from the field, so a resized field needs no change here. The
// values 1, 2 and 3 give "[1,2,3]" as JSON and "1,2,3" as text.
template <typename Field, size_t N>
std::string listOf(const Field (&values)[N], bool json) {
  std::string out = json ? "[" : "";
  for (size_t i = 0; i < N; ++i) out += (i ? "," : "") + std::to_string(Get(values[i]));
  return json ? out + "]" : out;
}

// Builds the whole line for one record. Both formats walk the same table, so a field added there
// appears in both, in the table's order.
std::string describe(const EntityRecord& r, int64_t index, bool json) {
  const struct {
    const char* name;
    std::string value;
  } fields[] = {
      {"name", textField(r.Name, json)},         {"longText", textField(r.LongText, json)},
      {"gameIp", textField(r.GameIp, json)},     {"info1", std::to_string(Get(r.Info1))},
      {"info2", std::to_string(Get(r.Info2))},   {"info3", std::to_string(Get(r.Info3))},
      {"info4", std::to_string(Get(r.Info4))},   {"datePlayed", textField(r.DatePlayed, json)},
      {"stat1", std::to_string(Get(r.Stat1))},   {"score", std::to_string(Get(r.Score))},
      {"quota", std::to_string(Get(r.Quota))},   {"cash", std::to_string(Get(r.Cash))},
      {"stat2", std::to_string(Get(r.Stat2))},   {"stat3", std::to_string(Get(r.Stat3))},
      {"stat4", std::to_string(Get(r.Stat4))},   {"stat5", std::to_string(Get(r.Stat5))},
      {"stat6", std::to_string(Get(r.Stat6))},   {"amounts", listOf(r.Amounts, json)},
      {"stat7", std::to_string(Get(r.Stat7))},   {"stat8", std::to_string(Get(r.Stat8))},
      {"stat9", std::to_string(Get(r.Stat9))},   {"stat10", std::to_string(Get(r.Stat10))},
      {"stat11", std::to_string(Get(r.Stat11))}, {"tail", listOf(r.Tail, json)},
  };
  const uint16_t kind = Get(r.Kind);
  std::string out;
  if (json) {
    // The kind's label is put between quotes as it stands, so a kind name must hold nothing that
    // JSON would need escaped.
    out = "{\"index\":" + std::to_string(index) + ",\"kind\":" + std::to_string(kind) + ",\"kindName\":\"" +
          kindLabel(index, kind) + "\"";
    // The values go in without further quoting: textField and listOf were told the format and have
    // already made valid JSON of them.
    for (const auto& f : fields) out += std::string(",\"") + f.name + "\":" + f.value;
    return out + "}\n";
  }
  out = std::to_string(index) + " " + kindLabel(index, kind) + " kind=" + std::to_string(kind);
  for (const auto& f : fields) out += std::string(" ") + f.name + "=" + f.value;
  return out + "\n";
}

int runDump(const Options& options) {
  const bool json = options.Flag("--json");
  std::string why;
  // Comes before OpenWorld, so that the world is opened with the rights of the directory's owner.
  if (!ActAsOwnerOf(options.dir, why)) {
    WriteErr("dump: " + why);
    return 2;
  }
  World world;
  // Either step leaves its reason in the same string for the one report below. Records are written
  // as they are visited, so a failure halfway leaves the earlier lines printed and still ends with
  // 2. The visit starts at 0, unlike the one in check, and so shows the reserved record as well.
  if (OpenWorld(options.dir, world, why) &&
      VisitRecords(
          world, 0, [&](int64_t index, const EntityRecord& r) { WriteOut(describe(r, index, json)); }, why))
    return 0;
  WriteErr("dump: " + why);
  return 2;
}

}  // namespace

const Command DumpCommand = {"dump",
                             DumpHelp,
                             {{"--json", OptionFlag}},
                             false,
                             runDump,
                             "dump [DIR] [--json]",
                             "show every record and its fields"};
