#include "companion/night/league.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>

#include "common/os_file.h"
#include "common/os_file_info.h"
#include "common/os_folder.h"
#include "common/os_night.h"
#include "common/path_parts.h"
#include "common/text_lines.h"
#include "companion/cli/cp437.h"
#include "companion/cli/new_file.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/cli/small_file.h"
#include "companion/league/league_file.h"
#include "companion/league/packet.h"
#include "companion/league/signing.h"
#include "companion/league/store.h"
#include "companion/world/world.h"

namespace {

// A key file is one line; anything larger is not one.
constexpr int64_t MostKeyFileBytes = 1024;

// A player's name as a packet carries it: UTF-8, control bytes as pictures.
std::string playerName(const std::string& cp437) { return Cp437ToUtf8Pictures(cp437); }

// The guide's block that lays the league's folders out where only root and
// the game's account can change the way to them.
constexpr char MovingTheSpool[] = "the guide's \"Moving the league's folders\" (docs/guide/league.md)";

// Reaches a league folder, `what` it is ("the inbound folder"), under the
// one rule of who may change a folder; "" or the line's words for why not.
std::string reachFolder(const std::string& path, FolderUse use, const std::string& what, OsFolder& folder) {
  const OsFolderReach reach = OsReachFolder(path, use, folder);
  if (reach.reached()) return "";
  const std::string shown = ShownPath(path), at = ShownPath(reach.stoppedAt);
  if (!reach.othersMayChange)
    return shown + ": cannot open " + what + (reach.itself ? "" : " (at " + at + ")") + ": " +
           (OsIsLinkOrNotFolder(reach.osError) ? "a link or not a folder, and no link is followed"
                                               : SystemReason(reach.osError));
  const bool stickyServes = use == FolderWalkedThrough || !reach.itself;
  const std::string whose = " (it is neither root's nor this account's, or a group or anyone may write it" +
                            std::string(stickyServes ? " without the sticky bit" : "") + ")";
  if (reach.itself)
    return at + ": another account may change what is in this folder" + whose + ", so it cannot be " + what + "; see " +
           MovingTheSpool;
  return at + ": another account may change this folder on the way to " + what + " " + shown + whose +
         "; the league's folders go where only root and this account can change the way to them: see " + MovingTheSpool;
}

// The outbound folders, held open while the packet is made and written.
struct OpenBoxes {
  std::vector<OsFolder> folders;
  ~OpenBoxes() {
    for (OsFolder& folder : folders) OsCloseFolder(folder);
  }
};

// The secret seed in a key file.
bool readKey(const std::string& path, std::string& seed, std::string& error) {
  if (!ReachFolderOfLeagueFile(path, "the key's folder", error)) return false;
  std::string text;
  int osError = 0;
  const SmallFileResult read = ReadSmallFile(path, MostKeyFileBytes, text, osError);
  bool good = read == SmallFileRead && FromBase64(WithoutLineEnds(text), seed) && seed.size() == SecretSeedBytes;
  WipeSecret(text);
  if (good) return true;
  WipeSecret(seed);
  error = ShownPath(path) + (read == SmallFileMissing  ? ": no such key file"
                             : read == SmallFileFailed ? ": cannot read: " + SystemReason(osError)
                                                       : ": not a key file (cinderlattice league keygen makes one)");
  return false;
}

// The next sequence number: the time in seconds, or one more than the last
// where the clock has gone back, so that it grows with every packet sent.
bool nextSequence(const std::string& path, int64_t& sequence, std::string& error) {
  std::string text;
  int osError = 0;
  int64_t last = 0;
  const SmallFileResult read = ReadSmallFile(path, 64, text, osError);
  if (read == SmallFileRead) {
    text = WithoutLineEnds(text);
    if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789") != std::string::npos) {
      error = ShownPath(path) + ": not a sequence file (one whole number)";
      return false;
    }
    // The members' histories keep the node's highest number, and take from
    // it only higher ones: no later packet of this node can be numbered.
    if ((last = std::stoll(text)) >= MostSequence) {
      error = ShownPath(path) + ": the sequence numbers are used up (" + std::to_string(MostSequence) +
              " is the largest a packet carries); make a new key with 'cinderlattice league keygen --key NEWFILE' "
              "and give its line, under a node number not used before, to the league's members";
      return false;
    }
  } else if (read != SmallFileMissing) {
    error = ShownPath(path) + (read == SmallFileFailed ? ": cannot read: " + SystemReason(osError)
                                                       : ": not a sequence file (one whole number)");
    return false;
  }
  sequence = std::max(static_cast<int64_t>(std::time(nullptr)), last + 1);
  return WriteWholeFile(path, std::to_string(sequence) + "\n", true, error);
}

// The league file, in a build that has a league; `failure` says why not.
bool readLeague(const char* command, const std::string& path, LeagueFile& league, std::string& failure) {
  std::string error;
  if (!LeagueBuiltIn(error)) {
    failure = std::string(command) + ": " + error;
    return false;
  }
  if (path.empty()) {
    failure = std::string(command) + ": --league-file is needed: the league's file of boards";
    return false;
  }
  if (!ReachFolderOfLeagueFile(path, "the league file's folder", error)) {
    failure = std::string(command) + ": " + error;
    return false;
  }
  if (ReadLeagueFile(path, league, error)) return true;
  failure = std::string(command) + ": " + ShownPath(path) + ": " + error;
  return false;
}

// The night's standings from the history, in record order.
bool readNight(const std::string& path, std::string& night, LeaguePacket& packet, std::string& failure) {
  std::string error;
  const HistoryHandle history = OpenHistory(path, HistoryReading, error);
  std::vector<NightTotals> nights;
  const bool read = history && ReadNightTotals(*history, nights, error);
  if (!read) {
    failure = "league export: " + ShownPath(path) + ": " + error;
    return false;
  }
  if (night.empty() && !nights.empty()) night = nights.back().night;
  bool found = false;
  if (!night.empty() && !VisitNights(
                            *history, night, night,
                            [&](const std::string&, const std::vector<Standing>& players) {
                              found = true;
                              for (const Standing& p : players)
                                packet.players.push_back({playerName(p.name), p.score, p.cash});
                            },
                            error)) {
    failure = "league export: " + ShownPath(path) + ": " + error;
    return false;
  }
  if (found) return true;
  failure = "league export: " + ShownPath(path) + ": " +
            (night.empty() ? std::string("no night is recorded") : "no night " + night + " is recorded");
  return false;
}

// A packet found in the inbound folder, and what became of it.
// Its packet is held without its players, which are read again when it is
// taken: one packet's players at a time, however many came in.
struct Arrival {
  std::string name;
  LeaguePacket packet;
  size_t players = 0;
  std::string digest;      // of its bytes, where they were read
  std::string refusal;     // "" taken, superseded, a duplicate or kept
  std::string superseded;  // why it holds nothing the league history lacks
  std::string duplicate;   // which packet taken it is a copy of
  std::string kept;        // the line for a relay not written: it stays for the next import
  std::vector<int64_t> relayedTo;
  std::vector<std::string> alreadyBoxed;
};

// The packet `name` in the inbound, read whole into `bytes` and checked
// against the league file; the reason it is refused, or "" for none.
std::string readArrival(const OsFolder& inFolder, const std::string& name, const LeagueFile& league,
                        LeaguePacket& packet, std::string& bytes) {
  OsFileInfo info;
  std::string refusal;
  bytes.clear();
  int osError = OsLookIn(inFolder, name.c_str(), &info);
  if (osError) return "cannot be read: " + SystemReason(osError);
  if (info.kind != EntryFile || info.link) return "not a regular file (a link, a folder, a FIFO or a device)";
  switch (ReadSmallFileIn(inFolder, name, MostPacketBytes, bytes, osError)) {
    case SmallFileRead:
      if (!ReadPacket(bytes, league, packet, refusal)) packet = LeaguePacket();
      return refusal;
    case SmallFileTooLarge: return "larger than a packet may be (16 MiB)";
    default: return "cannot be read: " + SystemReason(osError);
  }
}

// The folder of refused packets: made in the open inbound as this
// account's own, opened once without following a link and judged on what
// was opened, so that a name in the inbound swapped for a link meanwhile
// leads nowhere. `unfit` says why it cannot take packets, where it cannot.
struct RefusedFolderOf {
  OsFolder folder;
  bool opened = false;
  std::string unfit;
};

void openRefused(const OsFolder& inbound, RefusedFolderOf& refused) {
  refused.opened = true;
  OsFileInfo info;
  if (OsOpenPrivateFolderIn(inbound, RefusedFolder, refused.folder) != 0 || OsFolderInfo(refused.folder, &info) != 0 ||
      info.kind != EntryDirectory)
    refused.unfit = "not a folder to move refused packets into";
  else if (!OsOwnedByThisAccount(info))
    refused.unfit = "another account's folder, not one to move refused packets into";
  if (!refused.unfit.empty()) OsCloseFolder(refused.folder);
}

// Moves a refused packet aside under its own name, or the first free one
// after it; false, with the line in `left`, where it must stay.
bool moveAside(const OsFolder& inbound, const std::string& name, RefusedFolderOf& refused, std::string& left) {
  const std::string folder = JoinedPath(inbound.path, RefusedFolder);
  if (!refused.opened) openRefused(inbound, refused);
  if (!refused.unfit.empty()) {
    left = "league import: " + ShownPath(folder) + ": " + refused.unfit + "; " + ShownPath(name) + " stays where it is";
    return false;
  }
  int error = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string to = name + (attempt ? "." + std::to_string(attempt) : "");
    if ((error = OsPlaceNewBetween(inbound, name.c_str(), refused.folder, to.c_str())) != OsNameTaken) break;
  }
  if (!error) return true;
  left = "league import: cannot move " + ShownPath(name) + " into " + ShownPath(folder) + ": " + SystemReason(error) +
         "; it stays where it is";
  return false;
}

}  // namespace

bool ReachFolderOfLeagueFile(const std::string& file, const std::string& what, std::string& error) {
  OsFolder folder;
  error = reachFolder(DirectoryOf(file), FolderWorkedIn, what, folder);
  OsCloseFolder(folder);
  return error.empty();
}

Exported ExportLeagueNight(const LeagueExport& request) {
  const char* command = "league export";
  Exported exported;
  std::string& failure = exported.failure;
  LeagueFile league;
  if (!readLeague(command, request.leagueFile, league, failure)) return exported;
  const std::string& keyPath = request.key;
  std::string night = request.night;
  LeaguePacket packet;
  packet.node = request.node;
  const LeagueBoard* board = BoardOf(league, packet.node);
  if (!board) {
    failure = "league export: the league file lists no node " + std::to_string(packet.node);
    return exported;
  }
  std::string error;
  std::string seed, publicKey;
  if (!readKey(keyPath, seed, error)) {
    failure = "league export: " + error;
    return exported;
  }
  // A key that is not the node's would only have every packet refused.
  if (!PublicKeyOf(seed, publicKey) || publicKey != board->publicKey) {
    WipeSecret(seed);
    failure = "league export: " + ShownPath(keyPath) + " is not the key of node " + std::to_string(packet.node) +
              " in the league file";
    return exported;
  }
  // Every box reached before a number is used or any box written: one
  // refused sends to none.
  OpenBoxes boxes;
  boxes.folders.resize(request.outbound.size());
  for (size_t i = 0; i < boxes.folders.size(); ++i) {
    error = reachFolder(request.outbound[i], FolderOnlyAddedTo, "an outbound folder", boxes.folders[i]);
    if (!error.empty()) {
      WipeSecret(seed);
      failure = "league export: " + error;
      return exported;
    }
  }
  packet.league = league.name;
  packet.board = board->name;
  // The night's players as the caller read them, or else from the history.
  bool read = true;
  if (request.standings) {
    for (const Standing& p : *request.standings) packet.players.push_back({playerName(p.name), p.score, p.cash});
  } else {
    read = readNight(request.history, night, packet, failure);
  }
  // A night from a clock set ahead never reaches the other boards, and
  // uses no sequence number.
  const std::string late = read ? LaterThanTomorrow(night, static_cast<int64_t>(std::time(nullptr))) : "";
  if (!late.empty()) {
    exported.lateNight = true;
    failure = "league export: " + late + ", as if from a clock set ahead: it is not sent to the league";
    read = false;
  }
  if (!read || !nextSequence(keyPath + ".sequence", packet.sequence, error)) {
    if (!error.empty()) failure = "league export: " + error;
    WipeSecret(seed);
    return exported;
  }
  packet.night = night;
  const std::string bytes = SignedPacket(packet, seed);
  WipeSecret(seed);
  if (bytes.empty()) {
    failure = "league export: the packet could not be signed";
    return exported;
  }
  const std::string name = PacketFileName(packet);
  for (size_t i = 0; i < boxes.folders.size() && failure.empty(); ++i) {
    if (WriteMailedFileIn(boxes.folders[i], name, bytes, error))
      exported.packets.push_back(JoinedPath(request.outbound[i], name));
    else
      failure = "league export: " + error;
  }
  exported.done = failure.empty();
  return exported;
}

bool PacketsCameSince(const std::string& inbound, const Imported& last) {
  OsFolder folder;
  std::vector<std::string> names;
  const bool listed = reachFolder(inbound, FolderWalkedThrough, "the inbound folder", folder).empty() &&
                      OsListFolder(folder, names) == 0;
  OsCloseFolder(folder);
  for (const std::string& name : names)
    if (listed && IsPacketFileName(name) &&
        std::none_of(last.packets.begin(), last.packets.end(),
                     [&](const PacketArrival& p) { return p.name == name && !p.left.empty(); }))
      return true;
  return false;
}

std::string RefusalLine(const PacketArrival& packet) {
  return "league import: refused " + ShownPath(packet.name) + ": " + packet.refusal;
}

std::string SupersededLine(const PacketArrival& packet) {
  return "superseded " + ShownPath(packet.name) + ": " + packet.superseded + "; removed";
}

std::string DuplicateLine(const PacketArrival& packet) {
  return "duplicate " + ShownPath(packet.name) + ": " + packet.duplicate + "; removed";
}

std::string RelayedLine(const PacketArrival& packet) {
  std::string nodes;
  for (const int64_t node : packet.relayedTo) nodes += (nodes.empty() ? "" : ", ") + std::to_string(node);
  return "relayed " + ShownPath(packet.name) + " to node" + (packet.relayedTo.size() == 1 ? " " : "s ") + nodes;
}

std::string ReadRelayBoxes(const std::vector<std::string>& given, std::vector<RelayBox>& boxes) {
  boxes.clear();
  for (const std::string& word : given) {
    const size_t equals = word.find('=');
    const std::string number = word.substr(0, equals);
    RelayBox box;
    if (equals == std::string::npos || number.empty() || number.size() > 5 ||
        number.find_first_not_of("0123456789") != std::string::npos || (box.node = std::stoll(number)) < 1 ||
        box.node > MostNode || equals + 1 == word.size())
      return "bad value '" + ShownPath(word) + "' for --relay-to (NODE=FOLDER, NODE a number from 1 to " +
             std::to_string(MostNode) + ")";
    box.folder = word.substr(equals + 1);
    for (const RelayBox& other : boxes)
      if (other.node == box.node) return "--relay-to names node " + std::to_string(box.node) + " twice";
    boxes.push_back(box);
  }
  return "";
}

Imported ImportLeaguePackets(const LeagueImport& request) {
  const char* command = "league import";
  Imported imported;
  std::string& failure = imported.failure;
  LeagueFile league;
  if (!readLeague(command, request.leagueFile, league, failure)) return imported;
  const std::string &inbound = request.inbound, &path = request.leagueHistory;
  std::string error;
  // The packets there, in order of name; nothing else is touched. The
  // inbound is held open, and every packet reached through it.
  OsFolder inFolder;
  std::vector<std::string> names;
  // It is the mailer's to add files to, but no other account may rename
  // or remove what is in it (the sticky bit), nor change the way to it.
  error = reachFolder(inbound, FolderWalkedThrough, "the inbound folder", inFolder);
  if (!error.empty()) {
    failure = "league import: " + error;
    return imported;
  }
  // One import of an inbound at a time: a second one would refuse as
  // replayed the packets the first is taking. The lock is the open
  // folder's own, which the mailer's account can neither plant nor swap.
  if (OsLockFolder(inFolder, static_cast<int>(LockWaitSeconds * 1000)) == OsLockBusy) {
    OsCloseFolder(inFolder);
    failure = "league import: " + ShownPath(inbound) + " is held by another import that has not ended in " +
              std::to_string(LockWaitSeconds) + " s; nothing was taken";
    return imported;
  }
  if (const int listed = OsListFolder(inFolder, names)) {
    OsCloseFolder(inFolder);
    failure = "league import: cannot read the folder " + ShownPath(inbound) + ": " + SystemReason(listed);
    return imported;
  }
  std::vector<Arrival> arrivals;
  for (const std::string& name : names)
    if (IsPacketFileName(name)) {
      arrivals.emplace_back();
      arrivals.back().name = name;
    }
  std::sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.name < b.name; });
  // Every relay box reached, as an outbound folder is, before anything is
  // taken, and held open while the packets are written into it.
  OpenBoxes relays;
  relays.folders.resize(request.relayTo.size());
  for (size_t i = 0; i < relays.folders.size(); ++i) {
    error = reachFolder(request.relayTo[i].folder, FolderOnlyAddedTo, "a relay box", relays.folders[i]);
    if (!error.empty()) {
      OsCloseFolder(inFolder);
      failure = "league import: " + error;
      return imported;
    }
  }
  if (!ReachFolderOfLeagueFile(path, "the league history's folder", error)) {
    OsCloseFolder(inFolder);
    failure = "league import: " + error;
    return imported;
  }
  const HistoryHandle history = OpenLeagueHistory(path, HistoryWriting, error);
  std::map<int64_t, NodeSent> sent;
  if (!history || !ReadNodesSent(*history, sent, error)) {
    OsCloseFolder(inFolder);
    failure = "league import: " + ShownPath(path) + ": " + error;
    return imported;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::string tomorrow;
  const bool dated = TomorrowAt(now, tomorrow);
  std::string bytes;
  for (Arrival& a : arrivals) {
    a.refusal = readArrival(inFolder, a.name, league, a.packet, bytes);
    if (a.refusal.empty()) a.digest = DigestOf(bytes);
    a.players = a.packet.players.size();
    std::vector<LeaguePlayer>().swap(a.packet.players);
  }
  std::string().swap(bytes);
  // The packets taken of the nights kept, by digest: a copy of one that
  // comes again, by another path or once more, holds nothing new.
  std::map<std::string, std::pair<int64_t, std::string>> takenBefore;
  for (const auto& node : sent)
    for (const auto& night : node.second.digests) takenBefore[night.second] = {node.first, night.first};
  // Each node's packets in the order it sent them, each checked against
  // what that node sent before, including those taken just now.
  std::vector<Arrival*> order;
  for (Arrival& a : arrivals)
    if (a.refusal.empty()) order.push_back(&a);
  std::stable_sort(order.begin(), order.end(), [](const Arrival* a, const Arrival* b) {
    return a->packet.node != b->packet.node ? a->packet.node < b->packet.node : a->packet.sequence < b->packet.sequence;
  });
  std::vector<Arrival*> taken;
  for (Arrival* a : order) {
    const LeaguePacket& p = a->packet;
    NodeSent& last = sent[p.node];
    const std::string node = "node " + std::to_string(p.node);
    const auto copied = takenBefore.find(a->digest);
    if (!a->digest.empty() && copied != takenBefore.end()) {
      a->duplicate = "the same packet as the one of node " + std::to_string(copied->second.first) + " for the night " +
                     copied->second.second + ", taken already";
      continue;
    }
    // The oldest night whose players are kept: one older holds nothing new.
    const std::string& kept = last.before.empty() ? last.night : last.before;
    if (!dated || p.night > tomorrow)
      a->refusal = "for the night " + p.night + ", later than tomorrow";
    else if (p.sequence < last.sequence)
      a->superseded = "numbered " + std::to_string(p.sequence) + ", below the " + std::to_string(last.sequence) +
                      " that " + node + " sent since";
    else if (!kept.empty() && p.night < kept)
      a->superseded = "for the night " + p.night + ", older than the nights kept of " + node + " (from " + kept + ")";
    else if (p.night == last.night)
      a->refusal = "for the night " + p.night + ", which " + node + " has sent already (replayed)";
    else if (p.night < last.night)
      a->refusal = "for the night " + p.night + ", older than the " + last.night + " that " + node + " sent before";
    else if (p.sequence <= last.sequence)
      a->refusal = "numbered " + std::to_string(p.sequence) + ", not after the " + std::to_string(last.sequence) +
                   " that " + node + " sent before (replayed)";
    if (!a->refusal.empty() || !a->superseded.empty()) continue;
    last = {p.night, p.sequence, last.night, {}};
    takenBefore[a->digest] = {p.node, p.night};
    // The league file names the board, whatever the packet says.
    a->packet.board = BoardOf(league, p.node)->name;
    taken.push_back(a);
  }
  // A packet's bytes into the relay box of every other node: written before
  // it is taken, so that an import ended by a crash writes them again (a name
  // already there is left as it is), and one that cannot be written keeps
  // the packet, untaken, for the next import. Each box is flushed once,
  // after the last packet and before the packets are taken together.
  std::vector<bool> unflushed(relays.folders.size());
  const auto relay = [&](Arrival& a, const std::string& packetBytes) {
    for (size_t b = 0; b < relays.folders.size(); ++b) {
      const RelayBox& box = request.relayTo[b];
      if (box.node == a.packet.node) continue;
      bool there = false;
      std::string why;
      const std::string node = "node " + std::to_string(box.node);
      if (WriteMailedFileIn(relays.folders[b], a.name, packetBytes, why, &there, FlushFolderLater)) {
        a.relayedTo.push_back(box.node);
        unflushed[b] = true;
      } else if (there)
        a.alreadyBoxed.push_back("league import: " + ShownPath(JoinedPath(box.folder, a.name)) + " is in the box of " +
                                 node + " already; left as it is");
      else if (a.kept.empty())
        a.kept = "league import: cannot relay " + ShownPath(a.name) + " to " + node + ": " + why +
                 "; it stays in the inbound, not taken, for the next import";
    }
  };
  const auto flushBoxes = [&] {
    for (size_t b = 0; b < relays.folders.size(); ++b)
      if (unflushed[b]) OsSyncFolder(relays.folders[b]);
  };
  // Each taken packet read again as it goes in: the mailer's account may
  // have put another file at its name since, which must be the same bytes.
  const auto next = [&](size_t i, LeaguePacket& packet, std::string& digest) {
    Arrival& a = *taken[i];
    std::string packetBytes;
    a.refusal = readArrival(inFolder, a.name, league, packet, packetBytes);
    digest = a.refusal.empty() ? DigestOf(packetBytes) : "";
    if (a.refusal.empty() && (digest.empty() || digest != a.digest)) a.refusal = "changed while it was being taken";
    packet.board = a.packet.board;
    if (a.refusal.empty()) relay(a, packetBytes);
    if (i + 1 == taken.size()) flushBoxes();
    return a.refusal.empty() && a.kept.empty();
  };
  if (!taken.empty() && !TakePackets(*history, taken.size(), next, now, error)) {
    OsCloseFolder(inFolder);
    failure = "league import: " + ShownPath(path) + ": " + error + "; no packet was taken";
    return imported;
  }
  // From here on the import has run: what was taken stays taken.
  imported.ran = true;
  RefusedFolderOf refused;
  for (const Arrival& a : arrivals) {
    PacketArrival out;
    out.name = a.name;
    out.relayedTo = a.relayedTo;
    out.alreadyBoxed = a.alreadyBoxed;
    imported.relayed += !a.relayedTo.empty();
    if (!a.duplicate.empty()) {
      out.duplicate = a.duplicate;
      ++imported.duplicates;
      const int removed = OsRemoveIn(inFolder, a.name.c_str());
      if (removed && removed != OsNoEntry)
        out.left =
            "league import: " + ShownPath(a.name) + " was a duplicate but cannot be removed: " + SystemReason(removed);
    } else if (!a.kept.empty()) {
      out.left = a.kept;
    } else if (!a.superseded.empty()) {
      out.superseded = a.superseded;
      ++imported.superseded;
      const int removed = OsRemoveIn(inFolder, a.name.c_str());
      if (removed && removed != OsNoEntry)
        out.left =
            "league import: " + ShownPath(a.name) + " was superseded but cannot be removed: " + SystemReason(removed);
    } else if (a.refusal.empty()) {
      const LeaguePacket& p = a.packet;
      out.taken = true;
      out.node = p.node;
      out.board = p.board;
      out.night = p.night;
      out.players = a.players;
      ++imported.taken;
      const int removed = OsRemoveIn(inFolder, a.name.c_str());
      if (removed && removed != OsNoEntry)
        out.left = "league import: " + ShownPath(a.name) + " was taken but cannot be removed: " + SystemReason(removed);
    } else {
      out.refusal = a.refusal;
      ++imported.refused;
      moveAside(inFolder, a.name, refused, out.left);
    }
    if (!out.left.empty()) ++imported.left;
    imported.packets.push_back(std::move(out));
  }
  for (const auto& node : sent) imported.boards += node.second.sequence > 0;
  OsCloseFolder(refused.folder);
  OsCloseFolder(inFolder);
  return imported;
}
