// The league's part of the night: this board's night sent out as a signed
// packet, and the packets that came in taken into the league history.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "companion/history/store.h"

// The folder of a file the league's steps read or write by name (the key,
// the league file, the league history), reached as every league folder is
// and judged as one worked in: no account but root and this one may change
// the way to it or what is in it, so the file's path names the same file
// at every use. `what` names the folder in the line ("the key's folder").
bool ReachFolderOfLeagueFile(const std::string& file, const std::string& what, std::string& error);

struct LeagueExport {
  std::string leagueFile, key, history, night;  // night "" for the latest recorded
  int64_t node = 0;
  std::vector<std::string> outbound;
  // The night's players in record order, where the caller read them
  // already (`night` then names that night): the history is not read again.
  const std::vector<Standing>* standings = nullptr;
};
// The packet written into every outbound folder, or the line that says why
// not. The caller has become the owner of the game's folder.
struct Exported {
  bool done = false;
  bool lateNight = false;            // not done: the night is later than tomorrow
  std::vector<std::string> packets;  // their paths, one an outbound folder
  std::string failure;               // "league export: ..."
};
Exported ExportLeagueNight(const LeagueExport& request);

// A link's file box that a hub relays packets into, and the node whose box
// it is: a board of the league file, or a number no board has for a hub.
struct RelayBox {
  int64_t node = 0;
  std::string folder;
};
// The boxes of --relay-to NODE=FOLDER, each node once; "" or the line's
// words for why not ("bad value ... for --relay-to ...").
std::string ReadRelayBoxes(const std::vector<std::string>& given, std::vector<RelayBox>& boxes);

struct LeagueImport {
  std::string leagueFile, inbound, leagueHistory;
  // Every packet taken is written, before it leaves the inbound, into each
  // of these boxes but its maker's.
  std::vector<RelayBox> relayTo;
};
// A packet found in the inbound folder, and what became of it.
struct PacketArrival {
  std::string name;
  bool taken = false;
  int64_t node = 0;  // where taken: whose, named by the league file
  std::string board, night;
  size_t players = 0;
  std::string refusal;                    // where refused: why
  std::string superseded;                 // where a late or repeated copy, removed: why it holds nothing new
  std::string duplicate;                  // where the same bytes as a packet taken, removed: which
  std::vector<int64_t> relayedTo;         // the nodes whose boxes it was written into
  std::vector<std::string> alreadyBoxed;  // notices: a box that held its name, left as it was
  // Where it stays in the inbound: a taken packet that cannot be removed,
  // a refused one that cannot be moved aside, one that could not be relayed
  // (then not taken, for the next import); the line that says so.
  std::string left;
};
// What the import did, the packets in order of name. Where it could not
// run (the league file, the inbound or the league history failed), nothing
// was taken and `failure` says why.
struct Imported {
  bool ran = false;
  std::string failure;  // "league import: ..."
  std::vector<PacketArrival> packets;
  int64_t taken = 0, refused = 0, superseded = 0, left = 0, duplicates = 0;
  int64_t relayed = 0;  // packets written into the relay boxes
  int64_t boards = 0;   // that have sent a night, this import's included
};
Imported ImportLeaguePackets(const LeagueImport& request);

// Whether a packet is in the inbound folder that the import `last` did not
// leave there: one that came while it ran. An inbound that cannot be
// reached or read holds none here; the next import says why.
bool PacketsCameSince(const std::string& inbound, const Imported& last);

// The words for a packet refused, an error line's, and for one superseded
// or a duplicate, a notice's, as every command says them.
std::string RefusalLine(const PacketArrival& packet);
std::string SupersededLine(const PacketArrival& packet);
std::string DuplicateLine(const PacketArrival& packet);
// "relayed NAME to nodes 2, 3": the boxes a packet was written into.
std::string RelayedLine(const PacketArrival& packet);

// The folder of refused packets, within the inbound folder.
constexpr char RefusedFolder[] = "refused";
