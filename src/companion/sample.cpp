// `sample`: a synthetic, deterministic game world for demos, tests and
// benchmarks. The same options always give the same bytes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/file_names.h"
#include "companion/companion.h"
#include "data/record_file.h"

// Writes a world file record by record, drawing its contents from one random generator seeded by
// --seed. RunSample reads the options, settles the file name, writes a fixed record 0 and then
// asks sampleRecord for each further one. The generator is passed by reference through the helpers
// that make up names, addresses and records, so they all share its state: adding, dropping or
// moving a draw changes the rest of the file for the same seed.
static const char SampleHelp[] =
    "usage: cinderlattice sample DIR [--records N] [--humans PERCENT]\n"
    "                            [--empty PERCENT] [--seed S] [--force]\n"
    "Writes a synthetic DIR/User.dat of N records (default 1000): record 0 a\n"
    "placeholder, then human players (default 10 percent), empty slots (default\n"
    "2 percent) and entities of every named kind. The same options give the same\n"
    "file. An existing User.dat is only replaced with --force.\n";

namespace {

// SplitMix64: small, fast and the same everywhere.
struct SampleRandom {
  uint64_t state;
  // The state moves on by a fixed odd step, and the shifts and multiplications only scramble a
  // copy of it, so seed 0 works like any other. Unsigned overflow wraps by definition, which keeps
  // the sequence the same on every platform.
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be above zero: zero would divide by zero, and a negative one turns
  // huge in the cast.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

const char* const Syllables[] = {"ka", "zer", "o",   "vin", "tra", "mox", "el",  "qui", "ran", "dus",
                                 "ly", "ne",  "pho", "sar", "cy",  "bit", "hex", "ion", "ux",  "za"};
const char* const EntityWords[] = {"", "", "Net", "Online", "Ministry", "Bank", "Crew"};

template <int M>
void storeString(ShortString<M>& field, const std::string& text) {
  StoreText(field, text.data(), static_cast<int>(text.size()));
}

// Two to four syllables with a capital first letter, and a number from 0 to 99 after about one
// name in three. The longest comes to 12 letters and 2 digits, within the cut at 15.
std::string playerName(SampleRandom& random) {
  std::string name;
  const int parts = 2 + random.Below(3);
  for (int i = 0; i < parts; ++i) name += Syllables[random.Below(20)];
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  if (random.Below(3) == 0) name += std::to_string(random.Below(100));
  return name.substr(0, 15);
}

std::string gameAddress(SampleRandom& random) {
  // Four groups of three digits, three dots and the closing zero take 16 bytes.
  char text[20];
  std::snprintf(text, sizeof text, "%03d.%03d.%03d.%03d", 1 + random.Below(50), 1 + random.Below(20),
                1 + random.Below(20), 1 + random.Below(99));
  return text;
}

// One roll from 0 to 99 picks the sort of record. With 2 percent empty and 10 percent humans, 0
// and 1 give an empty slot, 2 to 11 a player and 12 to 99 an entity.
EntityRecord sampleRecord(SampleRandom& random, int64_t humans, int64_t empty) {
  EntityRecord r;
  // The whole record goes to the file as raw bytes, so fields that are not set below must be zero
  // for the output to be repeatable.
  std::memset(&r, 0, sizeof r);
  const int roll = random.Below(100);
  if (roll < empty) return r;
  if (roll < empty + humans) {
    Set(r.Kind, KindHuman);
    storeString(r.Name, playerName(random));
    storeString(r.LongText, "Hacking the planet since " + std::to_string(1990 + random.Below(10)));
    storeString(r.GameIp, gameAddress(random));
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", 1 + random.Below(12), 1 + random.Below(28),
                  1995 + random.Below(5));
    storeString(r.DatePlayed, date);
    Set(r.Quota, static_cast<uint16_t>(random.Below(91)));
    Set(r.Cash, random.Below(5'000'000));
    Set(r.Score, random.Below(250'000));
    Set(r.Stat1, static_cast<uint16_t>(1 + random.Below(30)));
    return r;
  }
  const uint16_t kind = static_cast<uint16_t>(KindNetwork + random.Below(5));
  Set(r.Kind, kind);
  // The made-up part is cut to 8 characters before the kind's word is added. EntityWords is
  // indexed by the kind number itself, so its order must follow those numbers.
  storeString(r.Name, playerName(random).substr(0, 8) + " " + EntityWords[kind]);
  storeString(r.LongText, std::string("A ") + KindName(kind) + " of the region");
  storeString(r.GameIp, gameAddress(random));
  Set(r.Info1, static_cast<uint16_t>(random.Below(65536)));
  Set(r.Cash, random.Below(900 * kind));
  return r;
}

}  // namespace

int RunSample(const Args& args) {
  OptionParser options{args, 0, {}};
  std::string dir, name, value;
  bool is_option, force = false;
  int64_t records = 1000, humans = 10, empty = 2, seed = 1;
  while (options.Next(name, value, is_option)) {
    if (name == "--help") {
      WriteOut(SampleHelp);
      return 0;
    }
    int64_t* target = name == "--records"  ? &records
                      : name == "--humans" ? &humans
                      : name == "--empty"  ? &empty
                      : name == "--seed"   ? &seed
                                           : nullptr;
    if (target) {
      const int64_t max = target == &records ? 100'000'000 : target == &seed ? INT64_MAX / 2 : 100;
      // The record count starts at 1 because record 0 is written whatever the options say; the
      // other three accept 0.
      if (!options.Value(name, value) || !ParseCount(value, target == &records ? 1 : 0, max, *target)) {
        WriteErr("sample: " + (options.error.empty() ? "bad value '" + value + "' for " + name : options.error));
        return 2;
      }
    } else if (name == "--force" && value.empty()) {
      force = true;
    } else if (is_option || !dir.empty()) {
      WriteErr("sample: unexpected argument '" + name + "' (see cinderlattice sample --help)");
      return 2;
    } else {
      dir = name;
    }
  }
  if (dir.empty()) {
    WriteErr("sample: a directory is needed (see cinderlattice sample --help)");
    return 2;
  }
  // At exactly 100 no entities are made. Beyond that the players' range would run past the highest
  // roll, 99, and they would get less than their share.
  if (humans + empty > 100) {
    WriteErr("sample: --humans and --empty add up to more than 100 percent");
    return 2;
  }

  std::error_code error;
  // A failure here is not reported at once: the file then cannot be opened, and the check after
  // closing gives the message.
  std::filesystem::create_directories(dir, error);
  // A world already there under any case of its name is the one replaced.
  const FileName found = MatchFileName(dir.c_str(), GameFileName);
  const std::string path = dir + "/" + found.text;
  if (!force && std::filesystem::exists(path, error)) {
    WriteErr("sample: " + path + " exists; use --force to replace it");
    return 2;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  EntityRecord placeholder;
  std::memset(&placeholder, 0, sizeof placeholder);
  storeString(placeholder.Name, "(reserved)");
  out.write(reinterpret_cast<const char*>(&placeholder), sizeof placeholder);
  SampleRandom random{static_cast<uint64_t>(seed)};
  // Starts at 1 as the placeholder is already written, so --records 1 gives a file of just that. A
  // failed stream ends the loop early.
  for (int64_t i = 1; i < records && out; ++i) {
    const EntityRecord record = sampleRecord(random, humans, empty);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  // Closing pushes out the bytes still buffered and can fail itself, so the stream is tested only
  // afterwards.
  out.close();
  if (!out) {
    WriteErr("sample: cannot write " + path);
    return 2;
  }
  return 0;
}
