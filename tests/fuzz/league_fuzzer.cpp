// A packet as it comes in from another board: any bytes at all, read as
// `league import` reads them against a league file of two boards. Any input
// must end in a packet taken or a refusal with its reason, never a crash, a
// hang or a leak; and a packet taken must hold only what a packet may.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& packet : {bytes, bytes + "\n" + Base64Of(SignatureOf(seedOf(0), bytes)) + "\n"}) {
    LeaguePacket read;
    std::string why;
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
