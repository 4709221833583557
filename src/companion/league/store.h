// The league history: every board's packets as this board took them, in an
// SQLite file kept under the night history's rules (untrusted, opened
// defensively, links not followed, written whole or not at all). It keeps
// each node's nights taken, so that a replayed or older one is refused, and
// the players of each node's two latest nights, for the table and its moves,
// with the digests of their packets, so that a copy of one is known again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "companion/history/store.h"
#include "companion/league/packet.h"

HistoryHandle OpenLeagueHistory(const std::string& path, HistoryUse use, std::string& error,
                                HistoryFault* fault = nullptr);

// What a node sent last: its latest night and highest sequence taken, and
// the night before the latest whose players are kept too ("" where none).
struct NodeSent {
  std::string night;
  int64_t sequence = 0;
  std::string before;
  // The digests of the packets of the nights kept, by night, where known: a
  // night taken before the league history kept them has none.
  std::map<std::string, std::string> digests;
};
bool ReadNodesSent(History& history, std::map<int64_t, NodeSent>& sent, std::string& error);

// Takes `count` packets in one transaction, received at `receivedAt`
// (seconds since 1970), each handed over by `next(i, packet)` only when it
// is its turn, so that one packet's players are held at a time; a packet
// that `next` cannot give (false) is left out. Each packet is read and
// checked already and named by the league file, with the digest of its
// bytes ("" for none known). Each node keeps the players and digests of its
// two latest nights. A file of an older form is brought up to date first.
using NextPacket = std::function<bool(size_t i, LeaguePacket& packet, std::string& digest)>;
bool TakePackets(History& history, size_t count, const NextPacket& next, int64_t receivedAt, std::string& error);
// The same for packets at hand, no digest known.
bool TakePackets(History& history, const std::vector<LeaguePacket>& packets, int64_t receivedAt, std::string& error);

// A night of a node as taken.
struct LeagueNight {
  std::string night;
  int64_t sequence = 0, received = 0;
  std::vector<LeaguePlayer> players;  // in the packet's order
  int64_t count = 0;                  // the players its packet held, read or not
};
struct LeagueNode {
  int64_t node = 0;
  std::string league, board;  // from the league file when it was taken
  LeagueNight latest;
  bool hasPrevious = false;
  LeagueNight previous;  // the night taken before the latest, where there is one
};
// Every node that has sent a night, by node number.
bool ReadLeagueNodes(History& history, std::vector<LeagueNode>& nodes, std::string& error);

// The same without the nights' players: enough to know the newest night
// before any player is read.
bool ReadLeagueNodeNights(History& history, std::vector<LeagueNode>& nodes, std::string& error);
// For each of `nodes` in turn, as ReadLeagueNodeNights gave them: the
// players of the nights `wanted` asks for are read, visit(node) is called,
// and they are let go again, so that one node's players are held at a
// time. A visit that returns false ends it, `error` as the visit left it.
using LeagueNightWanted = std::function<bool(const LeagueNode& node, const LeagueNight& night)>;
using LeagueNodeVisit = std::function<bool(const LeagueNode& node)>;
bool VisitLeagueNodes(History& history, std::vector<LeagueNode>& nodes, const LeagueNightWanted& wanted,
                      const LeagueNodeVisit& visit, std::string& error);
