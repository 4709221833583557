// `sample`: a synthetic, deterministic game world for demos, tests and
// benchmarks. The same options always give the same bytes.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/file_names.h"
#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/new_file.h"
#include "companion/cli/output.h"
#include "companion/commands/commands.h"
#include "companion/world/world.h"
#include "data/game_files.h"

namespace {

// Writes a game file of made-up records, all drawn from one pseudo-random stream that starts at
// --seed. runSample checks the percentages, makes the directory and begins the new file, then
// encodes records into one reused chunk buffer and writes it out chunk by chunk. Each record but
// the first comes from sampleRecord, which hands the same generator on for names and addresses, so
// adding or removing a draw changes what is drawn after it.
const char SampleHelp[] =
    "usage: cinderlattice sample DIR [--records N] [--humans PERCENT]\n"
    "                            [--empty PERCENT] [--seed S] [--force]\n"
    "Writes a synthetic DIR/User.dat of N records (default 1000): record 0 a\n"
    "placeholder, then human players (default 10 percent), empty slots (default\n"
    "2 percent) and entities of every named kind. The same options give the same\n"
    "file. An existing User.dat is only replaced with --force.\n";

// SplitMix64: small, fast and the same everywhere.
struct SampleRandom {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1, so n must be above 0: zero would divide by zero, and a negative n would turn
  // into a huge unsigned divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// playerName draws its index with Below(20), so the count there must follow a change in this
// table. Each entry begins with a lower-case letter, which playerName relies on for its capital.
const char* const Syllables[] = {"ka", "zer", "o",   "vin", "tra", "mox", "el",  "qui", "ran", "dus",
                                 "ly", "ne",  "pho", "sar", "cy",  "bit", "hex", "ion", "ux",  "za"};
// Indexed by the kind number itself, so KindNetwork + 4 must stay within these seven entries.
const char* const EntityWords[] = {"", "", "Net", "Online", "Ministry", "Bank", "Crew"};

template <int M>
void storeString(ShortString<M>& field, const std::string& text) {
  StoreText(field, text.data(), static_cast<int>(text.size()));
}

std::string playerName(SampleRandom& random) {
  std::string name;
  // Two to four syllables. Four of three letters and two digits make 14 characters, so the cut to
  // 15 only matters if a longer syllable joins the table.
  const int parts = 2 + random.Below(3);
  for (int i = 0; i < parts; ++i) name += Syllables[random.Below(20)];
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  if (random.Below(3) == 0) name += std::to_string(random.Below(100));
  return name.substr(0, 15);
}

std::string gameAddress(SampleRandom& random) {
  char text[20];
  std::snprintf(text, sizeof text, "%03d.%03d.%03d.%03d", 1 + random.Below(50), 1 + random.Below(20),
                1 + random.Below(20), 1 + random.Below(99));
  return text;
}

EntityRecord sampleRecord(SampleRandom& random, int64_t humans, int64_t empty) {
  EntityRecord r;
  // A record returned straight after this is an empty slot, and fields that a branch below does
  // not set stay zero.
  std::memset(&r, 0, sizeof r);
  const int roll = random.Below(100);
  // The roll is 0 to 99, split in order: with 2 percent empty and 10 percent human, 0 and 1 are
  // empty, 2 to 11 human and 12 to 99 other entities.
  if (roll < empty) return r;
  if (roll < empty + humans) {
    Set(r.Kind, KindHuman);
    storeString(r.Name, playerName(random));
    storeString(r.LongText, "Hacking the planet since " + std::to_string(1990 + random.Below(10)));
    storeString(r.GameIp, gameAddress(random));
    char date[16];
    // Days stop at 28 so that the date exists in every month.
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
  // The cut to 8 bounds the whole: with Ministry it is at most 17 characters.
  storeString(r.Name, playerName(random).substr(0, 8) + " " + EntityWords[kind]);
  storeString(r.LongText, std::string("A ") + KindName(kind) + " of the region");
  storeString(r.GameIp, gameAddress(random));
  Set(r.Info1, static_cast<uint16_t>(random.Below(65536)));
  Set(r.Cash, random.Below(900 * kind));
  return r;
}

int runSample(const Options& options) {
  const std::string& dir = options.dir;
  const int64_t records = options.Count("--records", 1000), humans = options.Count("--humans", 10),
                empty = options.Count("--empty", 2);
  if (humans + empty > 100) {
    WriteErr("sample: --humans and --empty add up to more than 100 percent");
    return 2;
  }

  std::string why;
  if (!ActAsOwnerOf(dir, why)) {
    WriteErr("sample: " + why);
    return 2;
  }
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  if (made) {
    WriteErr("sample: cannot create " + ShownPath(dir) + ": " + made.message());
    return 2;
  }
  // A world already there under any case of its name is the one replaced.
  const FileName found = MatchFileName(dir.c_str(), GameFileName);
  const std::string path = JoinedPath(dir, found.text);
  NewFile out;
  std::string error;
  if (!BeginNewFile(out, path, options.Flag("--force"), error)) {
    WriteErr("sample: " + error + (out.existed ? "; use --force to replace it" : ""));
    return 2;
  }
  EntityRecord placeholder;
  std::memset(&placeholder, 0, sizeof placeholder);
  StoreText(placeholder.Name, "(reserved)", 10);
  SampleRandom random{static_cast<uint64_t>(options.Count("--seed", 1))};
  std::string chunk(ChunkRecords * RecordSize, '\0');
  for (int64_t start = 0; start < records; start += ChunkRecords) {
    // The last chunk may be short: 2500 records go out as 1024, 1024 and 452, and only the bytes
    // of those 452 are written, not what the buffer still holds from the chunk before.
    const int64_t n = records - start < ChunkRecords ? records - start : ChunkRecords;
    for (int64_t i = 0; i < n; ++i)
      EncodeRecord(start + i == 0 ? placeholder : sampleRecord(random, humans, empty), &chunk[0], i);
    WriteNewFile(out, chunk.data(), static_cast<size_t>(n * RecordSize));
  }
  // WriteNewFile returns nothing, so a write that failed is first seen here.
  if (!CommitNewFile(out, error)) {
    WriteErr("sample: " + error + (out.existed ? "; use --force to replace it" : ""));
    return 2;
  }
  return 0;
}

}  // namespace

const Command SampleCommand = {"sample",
                               SampleHelp,
                               {{"--records", OptionCount, 1, 100'000'000},
                                {"--humans", OptionCount, 0, 100},
                                {"--empty", OptionCount, 0, 100},
                                {"--seed", OptionCount, 0, INT64_MAX / 2},
                                {"--force", OptionFlag}},
                               true,
                               runSample,
                               "sample DIR [options]",
                               "write a synthetic game world for trying things out"};
