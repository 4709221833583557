// A board's packet: the night's standings it sends its league. Its form is
// fixed, since boards of different versions exchange it: one UTF-8 JSON
// document, a newline, then the base64 Ed25519 signature of exactly the
// document's bytes on the last line, which ends with a newline too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "companion/league/league_file.h"

constexpr int64_t PacketFormat = 1;
constexpr int64_t MostPacketBytes = 16 * 1024 * 1024;
constexpr int64_t MostPacketPlayers = 100000;
constexpr int64_t MostPlayerNameCharacters = 15;          // a game name's bytes, each one character
constexpr int64_t MostSequence = (int64_t{1} << 53) - 1;  // what any JSON reader keeps exactly

struct LeaguePlayer {
  std::string name;  // UTF-8
  int32_t score = 0, cash = 0;
};

struct LeaguePacket {
  int64_t format = PacketFormat;
  std::string league, night, board;
  int64_t node = 0;
  int64_t sequence = 0;  // grows with every packet the node sends
  std::vector<LeaguePlayer> players;
};

// The JSON document, without the newline after it.
std::string PacketDocument(const LeaguePacket& packet);
// The whole packet, signed by the key of `seed`.
std::string SignedPacket(const LeaguePacket& packet, const std::string& seed);

// The packet's file name: no two of a node's packets share one.
std::string PacketFileName(const LeaguePacket& packet);
// Whether `name` is a packet's, to be read; anything else in an inbound
// folder is the mailer's or another program's and is left alone.
bool IsPacketFileName(const std::string& name);

// Reads a packet's bytes as `league` takes them: whole, of a format read
// here, for this league, from one of its nodes, signed by that node's key,
// and every value in range. `why` is the refusal, in words.
bool ReadPacket(const std::string& bytes, const LeagueFile& league, LeaguePacket& packet, std::string& why);
