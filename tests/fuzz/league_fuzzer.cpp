// A packet as it comes in from another board: any bytes at all, read as
// `league import` reads them against a league file of two boards, and then
// taken in by the whole import, from an inbound folder on a tmpfs into a
// league history there. Any input must end in a packet taken, superseded
// or refused with its reason, never a crash, a hang or a leak; a packet
// taken must hold only what a packet may, and leave the inbound.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "companion/cli/cp437.h"
#include "companion/cli/night.h"
#include "companion/league/league_file.h"
#include "companion/league/packet.h"
#include "companion/league/signing.h"
#include "companion/night/league.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::string seedOf(char first) {
  std::string seed;
  for (int i = 0; i < 32; ++i) seed += static_cast<char>(first + i);
  return seed;
}

// Node 7's key is the manual's example key, so that an input may carry a
// good signature: one half of each input is signed before it is read.
const LeagueFile& league() {
  static const LeagueFile file = [] {
    std::string key7, key8, error;
    PublicKeyOf(seedOf(0), key7);
    PublicKeyOf(seedOf(40), key8);
    LeagueFile made;
    check(ParseLeagueFile("league Cinder League\nnode 7 \"The Grid BBS\" " + Base64Of(key7) + "\nnode 8 \"B\" " +
                              Base64Of(key8) + "\n",
                          made, error),
          "the league file");
    return made;
  }();
  return file;
}

// A folder of the fuzzer's own on a tmpfs where there is one, with the
// league file written into it once; `in` is the inbound.
const std::string& scratch() {
  static const std::string folder = [] {
    std::string pattern =
        (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) + "/league-fuzz-XXXXXX";
    check(mkdtemp(&pattern[0]) != nullptr, "a scratch folder");
    check(mkdir((pattern + "/in").c_str(), 0700) == 0, "an inbound folder");
    std::string key7, key8;
    PublicKeyOf(seedOf(0), key7);
    PublicKeyOf(seedOf(40), key8);
    FILE* file = std::fopen((pattern + "/league.txt").c_str(), "wb");
    check(file != nullptr, "the league file written");
    std::fprintf(file, "league Cinder League\nnode 7 \"The Grid BBS\" %s\nnode 8 \"B\" %s\n", Base64Of(key7).c_str(),
                 Base64Of(key8).c_str());
    std::fclose(file);
    return pattern;
  }();
  // Gone with the fuzzer: the folder holds only what it made.
  static const bool removed = std::atexit([] {
                                const std::string& dir = scratch();
                                for (const char* name : {"/in/refused", "/in"}) rmdir((dir + name).c_str());
                                for (const char* name : {"/league.txt", "/league.sqlite", "/league.sqlite-journal"})
                                  unlink((dir + name).c_str());
                                rmdir(dir.c_str());
                              }) == 0;
  (void)removed;
  return folder;
}

// The whole import of `packet`, alone in the inbound, into a new history.
void importAlone(const std::string& packet) {
  const std::string& dir = scratch();
  const std::string at = dir + "/in/p.league";
  unlink((dir + "/league.sqlite").c_str());
  FILE* file = std::fopen(at.c_str(), "wb");
  check(file != nullptr, "the packet written");
  if (!packet.empty()) std::fwrite(packet.data(), 1, packet.size(), file);
  std::fclose(file);
  LeagueImport request;
  request.leagueFile = dir + "/league.txt";
  request.inbound = dir + "/in";
  request.leagueHistory = dir + "/league.sqlite";
  const Imported imported = ImportLeaguePackets(request);
  check(imported.ran, "the import runs");
  check(imported.packets.size() == 1 && imported.taken + imported.refused + imported.superseded == 1,
        "the packet taken, refused or superseded");
  check(imported.left == 0, "nothing left in the inbound");
  check(access(at.c_str(), F_OK) != 0, "the packet gone from the inbound");
  const std::string refused = dir + "/in/refused/p.league";
  check((access(refused.c_str(), F_OK) == 0) == (imported.refused == 1), "a refused packet moved aside, whole");
  unlink(refused.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& packet : {bytes, bytes + "\n" + Base64Of(SignatureOf(seedOf(0), bytes)) + "\n"}) {
    LeaguePacket read;
    std::string why;
    importAlone(packet);
    if (!ReadPacket(packet, league(), read, why)) {
      check(!why.empty(), "a refusal says why");
      continue;
    }
    check(read.format == PacketFormat && read.league == league().name, "of our format and league");
    check(BoardOf(league(), read.node) != nullptr, "from a node of the league");
    check(IsNightDate(read.night), "for a night that is a date");
    check(read.sequence >= 1 && read.sequence <= MostSequence, "a sequence in range");
    check(static_cast<int64_t>(read.players.size()) <= MostPacketPlayers, "at most the players a packet holds");
    for (const LeaguePlayer& p : read.players) {
      const int64_t characters = ShowableCharacters(p.name);
      check(characters >= 0 && characters <= MostPlayerNameCharacters, "names that show");
    }
  }
  return 0;
}
