// The league import's peak memory against the packets in the inbound: one
// node's packets of the most players a packet may hold (names of 15
// characters of two bytes each), a night each, 1, 4 and 16 of them at once,
// each import into a new league history. Prints the wall time and the peak
// resident memory of each import, read from the kernel's accounting of the
// child: the memory should stay that of one packet, the time grow with the
// packets.
// Usage: league_memory [DIR]
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "companion/league/packet.h"
#include "companion/league/signing.h"

namespace {

std::string seedOf(char first) {
  std::string seed;
  for (int i = 0; i < 32; ++i) seed += static_cast<char>(first + i);
  return seed;
}

MeasuredRun runCompanion(const std::vector<std::string>& words) { return MeasuredRunOf(COMPANION_PATH, words); }

}  // namespace

int main(int argc, char** argv) {
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/league-memory-XXXXXX", argc > 1 ? argv[1] : "/tmp");
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::string key;
  PublicKeyOf(seedOf(40), key);
  WriteWhole(dir + "/league.txt", "league Memory\nnode 2 \"Board 2\" " + Base64Of(key) + "\n");
  // The packets, made once and kept on disk: the child's peak counts the
  // parent's memory until it has started the program.
  ::mkdir((dir + "/made").c_str(), 0755);
  for (int n = 1; n <= 16; ++n) {
    LeaguePacket p;
    p.league = "Memory";
    p.node = 2;
    p.night = "2026-12-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    p.sequence = n;
    p.board = "Board 2";
    for (int64_t i = 0; i < MostPacketPlayers; ++i)
      p.players.push_back({"\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x89-" + std::to_string(1000000 + i),
                           static_cast<int32_t>(i), 5});
    WriteWhole(dir + "/made/p" + std::to_string(9 + n) + ".league", SignedPacket(p, seedOf(40)));
  }
  malloc_trim(0);
  std::printf("| packets in the inbound | players each | time (s) | peak RSS (KiB) |\n|---:|---:|---:|---:|\n");
  for (const size_t count : {size_t{1}, size_t{4}, size_t{16}}) {
    const std::string in = dir + "/in";
    std::filesystem::remove_all(in);
    std::filesystem::remove(dir + "/league.sqlite");
    ::mkdir(in.c_str(), 0755);
    for (size_t i = 0; i < count; ++i) {
      const std::string name = "/p" + std::to_string(10 + i) + ".league";
      std::filesystem::copy_file(dir + "/made" + name, in + name);
    }
    const MeasuredRun m = runCompanion({"league", "import", "--league-file", dir + "/league.txt", "--inbound", in,
                                        "--league-history", dir + "/league.sqlite"});
    std::printf("| %zu | %lld | %.2f | %ld |\n", count, static_cast<long long>(MostPacketPlayers), m.seconds,
                m.peakKib);
    if (m.status != 0) std::printf("(the import ended with status %d)\n", m.status);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
