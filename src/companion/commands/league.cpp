// `league`: a board's part in a league across boards. keygen makes the
// board's key pair, export writes its night as a signed packet into the
// mailer's outbound folders, import takes the packets that came in. The
// transport is the sysop's own mailer; nothing here talks to a network.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>

#include "common/os_file.h"
#include "common/os_file_info.h"
#include "common/path_parts.h"
#include "companion/cli/acting_account.h"
#include "companion/cli/cp437.h"
#include "companion/cli/new_file.h"
#include "companion/cli/night.h"
#include "companion/cli/output.h"
#include "companion/cli/small_file.h"
#include "companion/commands/commands.h"
#include "companion/history/store.h"
#include "companion/league/league_file.h"
#include "companion/league/packet.h"
#include "companion/league/signing.h"
#include "companion/league/store.h"

namespace {

const char LeagueHelp[] =
    "usage: cinderlattice league keygen --key FILE\n"
    "       cinderlattice league export [DIR] --league-file F --node N --key FILE\n"
    "                                   --outbound FOLDER [--outbound FOLDER...]\n"
    "                                   [--history H] [--night YYYY-MM-DD]\n"
    "       cinderlattice league import --league-file F --inbound FOLDER\n"
    "                                   --league-history FILE\n"
    "A league across boards: each board's night goes out as a packet signed with\n"
    "its key, the boards' own mailer carries it, and each board takes in the\n"
    "packets of the others. 'cinderlattice help league COMMAND' tells more.\n"
    "The league's page is 'cinderlattice scores --league FILE'.\n";

const char KeygenHelp[] =
    "usage: cinderlattice league keygen --key FILE\n"
    "Makes this board's key pair: FILE, the secret key (mode 0600, never printed;\n"
    "an existing FILE is refused, never overwritten), and FILE.pub, the public\n"
    "key as one line of base64, for the league file's line of this board.\n"
    "Started as root in a folder that another account owns, it becomes that\n"
    "account first. Nothing is printed on success.\n"
    "Exit status: 0 made, 2 not.\n";

const char ExportHelp[] =
    "usage: cinderlattice league export [DIR] --league-file F --node N --key FILE\n"
    "                                   --outbound FOLDER [--outbound FOLDER...]\n"
    "                                   [--history H] [--night YYYY-MM-DD]\n"
    "Writes the night's standings of the game in DIR (default: the current\n"
    "directory) from its history H (default: DIR/history.sqlite) as one packet,\n"
    "signed with the secret key FILE, into each FOLDER (one for each link that\n"
    "is to carry it), written whole under a name no other packet has, which it\n"
    "prints. The night is --night, or the latest one recorded. N is this board's\n"
    "node in the league file F, whose key must be FILE's; the board's name is\n"
    "the league file's. FILE.sequence keeps the last packet's sequence number.\n"
    "Started as root in a directory that another account owns, it becomes that\n"
    "account first.\n"
    "Exit status: 0 written, 2 not.\n";

const char ImportHelp[] =
    "usage: cinderlattice league import --league-file F --inbound FOLDER\n"
    "                                   --league-history FILE\n"
    "Takes the packets (*.league) that came into FOLDER into the league history\n"
    "FILE (created on the first), all of them in one step or none. A packet\n"
    "counts only if it is whole, of a format this version reads, for the league\n"
    "of F, from a node that F lists, signed by that node's key, at most 16 MiB and\n"
    "100000 players, and for a night no later than tomorrow and later than any\n"
    "that node sent before; a packet replayed or older is refused. Each packet\n"
    "taken gets a line on standard output and is then removed; each refused one\n"
    "gets a line on standard error saying why and is moved into FOLDER/refused.\n"
    "Other files in FOLDER are left alone. Started as root, it becomes the owner\n"
    "of FILE's folder first.\n"
    "Exit status: 0 every packet was taken, 1 some were refused, 2 nothing could\n"
    "be taken (the league file, the folder or the history failed).\n";

// A key file is one line; anything larger is not one.
constexpr int64_t MostKeyFileBytes = 1024;
// The folder of refused packets, within the inbound folder.
constexpr char RefusedFolder[] = "refused";

// The bare word `league` does no work: it names the three subcommands and ends with 2, the status
// they give as well when they cannot do theirs.
int runLeague(const Options&) {
  WriteErr("league: keygen, export or import is needed (see cinderlattice league --help)");
  return 2;
}

// Keygen, export and import all ask this before they read a league file or touch a key. The reason
// LeagueBuiltIn gives is printed here under the subcommand's own name, so a caller only has to end
// with 2.
bool builtIn(const char* command) {
  std::string why;
  if (LeagueBuiltIn(why)) return true;
  WriteErr(std::string(command) + ": " + why);
  return false;
}

// Takes the line ends off the end of a one-line file, so that "123\n" and "123\r\n" both give
// "123". A line end further in stays, and nextSequence then refuses the text because it is not a
// digit.
std::string lineOf(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Looks at both names first, then makes the pair, then writes the public half and after it the
// secret one. Success prints nothing, so a script has to go by the status.
int runKeygen(const Options& options) {
  const char* command = "league keygen";
  if (!builtIn(command)) return 2;
  const std::string path = options.Word("--key", "");
  if (path.empty()) {
    WriteErr("league keygen: --key is needed: the file for the secret key");
    return 2;
  }
  std::string error;
  // The account changes before the first look at the folder, so that the checks and both new files
  // are the work of the folder's owner and a start as root does not leave a key that the board's
  // account cannot read.
  if (!ActAsOwnerOf(DirectoryOf(path), error)) {
    WriteErr("league keygen: " + error);
    return 2;
  }
  OsFileInfo info;
  // Only OsNoEntry counts as a free name; a look that fails for another reason stops the command
  // too. With --key board.key the names are board.key and board.key.pub, and a lone .pub is enough
  // to refuse, since replacing it would part it from its secret key.
  for (const std::string& taken : {path, path + ".pub"})
    if (OsLookAt(taken.c_str(), false, &info) != OsNoEntry) {
      WriteErr("league keygen: " + ShownPath(taken) + " exists; a key is never overwritten");
      return 2;
    }
  std::string seed, publicKey;
  if (!MakeKeyPair(seed, publicKey)) {
    WriteErr("league keygen: no key could be made");
    return 2;
  }
  // What is kept is the seed, as one base64 line: readKey decodes it again and PublicKeyOf derives
  // the public key from it. The raw seed is wiped once encoded, and the line after the writing,
  // whether that succeeded or not.
  std::string secretLine = Base64Of(seed) + "\n";
  WipeSecret(seed);
  // The public half first: a key is only there once both are.
  bool made = WriteWholeFile(path + ".pub", Base64Of(publicKey) + "\n", false, error);
  // If the secret half cannot be written, the public file made just before is removed again. Left
  // there, it would be a public key without its secret one, and it would block the next keygen
  // under this name. The inner assignment carries the failure on to the return below.
  if (made && !(made = WriteWholeFile(path, secretLine, false, error, SecretFile))) OsRemove((path + ".pub").c_str());
  WipeSecret(secretLine);
  if (!made) {
    WriteErr("league keygen: " + error);
    return 2;
  }
  return 0;
}

// The secret seed in a key file.
bool readKey(const std::string& path, std::string& seed, std::string& error) {
  std::string text;
  int osError = 0;
  const SmallFileResult read = ReadSmallFile(path, MostKeyFileBytes, text, osError);
  // All three must hold: the file was read, it decodes, and it gives exactly SecretSeedBytes
  // bytes, since a sound base64 line of another length is no seed. On success the caller has to
  // wipe the seed; on failure it is wiped here, as a failed decoding may have left part of it.
  bool good = read == SmallFileRead && FromBase64(lineOf(text), seed) && seed.size() == SecretSeedBytes;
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
    text = lineOf(text);
    // The length test comes before std::stoll: the largest text let through, 9999999999999999,
    // fits in 64 bits, so the conversion cannot overflow or throw. Allowing digits only rules out
    // signs and spaces. Refusing a number at or above MostSequence leaves room for last + 1.
    if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789") != std::string::npos ||
        (last = std::stoll(text)) >= MostSequence) {
      error = ShownPath(path) + ": not a sequence file (one whole number)";
      return false;
    }
  } else if (read != SmallFileMissing) {
    error = ShownPath(path) + (read == SmallFileFailed ? ": cannot read: " + SystemReason(osError)
                                                       : ": not a sequence file (one whole number)");
    return false;
  }
  // With 4000 in the file and the clock at 5000 the packet gets 5000; with the clock set back to
  // 3000 it gets 4001. Two exports within one second get n and n + 1. A missing file leaves last
  // at 0, so the clock decides.
  sequence = std::max(static_cast<int64_t>(std::time(nullptr)), last + 1);
  // The number is stored before the packet is signed or written. An export that fails later leaves
  // only a gap, which an import accepts because it asks for a larger number, not the next one; a
  // number used twice would be refused there.
  return WriteWholeFile(path, std::to_string(sequence) + "\n", true, error);
}

bool readLeague(const char* command, const std::string& path, LeagueFile& league) {
  std::string error;
  if (path.empty()) {
    WriteErr(std::string(command) + ": --league-file is needed: the league's file of boards");
    return false;
  }
  if (ReadLeagueFile(path, league, error)) return true;
  WriteErr(std::string(command) + ": " + ShownPath(path) + ": " + error);
  return false;
}

// The night's standings from the history, in record order.
bool readNight(const std::string& path, std::string& night, LeaguePacket& packet) {
  std::string error;
  const HistoryHandle history = OpenHistory(path, HistoryReading, error);
  std::vector<NightTotals> nights;
  if (!history || !ReadNightTotals(*history, nights, error)) {
    WriteErr("league export: " + ShownPath(path) + ": " + error);
    return false;
  }
  // The night goes both in and out: an empty one becomes the latest recorded night, which the
  // caller then writes into the packet. Taking the last element relies on ReadNightTotals listing
  // the nights from oldest to newest.
  if (night.empty() && !nights.empty()) night = nights.back().night;
  bool found = false;
  // Giving the same night as both ends of the range limits the visit to that one night. The flag
  // found, and not the number of players, decides whether it exists, so a night that is visited
  // with no players still makes a packet.
  if (!night.empty() && !VisitNights(
                            *history, night, night,
                            [&](const std::string&, const std::vector<Standing>& players) {
                              found = true;
                              for (const Standing& p : players)
                                packet.players.push_back({Cp437ToUtf8Pictures(p.name), p.score, p.cash});
                            },
                            error)) {
    WriteErr("league export: " + ShownPath(path) + ": " + error);
    return false;
  }
  if (found) return true;
  WriteErr("league export: " + ShownPath(path) + ": " +
           (night.empty() ? std::string("no night is recorded") : "no night " + night + " is recorded"));
  return false;
}

int runExport(const Options& options) {
  LeagueExport request;
  request.dir = options.dir;
  request.leagueFile = options.Word("--league-file", "");
  request.key = options.Word("--key", "");
  request.history = HistoryPathFor(options);
  request.night = options.Word("--night", "");
  // Here 0 means that --node was not given; the option's range starts at 1, so no real node is
  // mistaken for a missing one by the test below.
  request.node = options.Count("--node", 0);
  // The option may be repeated, one for each link, so the folders come from options.every and not
  // from Word, which returns a single string.
  const auto outbound = options.every.find("--outbound");
  if (outbound != options.every.end()) request.outbound = outbound->second;
  if (request.key.empty() || !request.node || request.outbound.empty()) {
    WriteErr("league export: --node, --key and --outbound are needed (see cinderlattice league export --help)");
    return 2;
  }
  if (!request.night.empty() && !IsNightDate(request.night)) {
    WriteErr("league export: bad value '" + ShownPath(request.night) + "' for --night (a date, YYYY-MM-DD)");
    return 2;
  }
  std::string error;
  if (!ActAsOwnerOf(options.dir.empty() ? "." : options.dir, error)) {
    WriteErr("league export: " + error);
    return 2;
  }
  // With no string to fill, ExportLeagueNight prints each path on standard output. The nightly run
  // passes one instead and puts the paths into its own line.
  return ExportLeagueNight(request, nullptr);
}

// A packet found in the inbound folder, and what became of it.
struct Arrival {
  std::string name;
  LeaguePacket packet;
  std::string refusal;  // "" taken
  size_t takenAt = 0;   // its place among the packets taken, once taken
};

// Moves a refused packet aside under its own name, or the first free one
// after it; false, with a line, where it must stay.
bool moveAside(const std::string& inbound, const std::string& name) {
  const std::string folder = inbound + "/" + RefusedFolder;
  OsFileInfo info;
  std::error_code made;
  // The folder is made on first need and then looked at again, so that a failed creation and a
  // wrong entry end in the same message. A link is refused because the packets would land wherever
  // it leads.
  if (OsLookAt(folder.c_str(), false, &info) == OsNoEntry) std::filesystem::create_directory(folder, made);
  if (made || OsLookAt(folder.c_str(), false, &info) != 0 || info.kind != EntryDirectory || info.link) {
    WriteErr("league import: " + ShownPath(folder) + ": not a folder to move refused packets into; " + ShownPath(name) +
             " stays where it is");
    return false;
  }
  const std::string from = inbound + "/" + name;
  int error = 0;
  // The bare name is tried first, then name.1 up to name.999: three refused packets called
  // a.league end up as a.league, a.league.1 and a.league.2. Only a taken name leads to another
  // try, as any other error would not go away with a new name.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string to = folder + "/" + name + (attempt ? "." + std::to_string(attempt) : "");
    if ((error = OsPlaceNew(from.c_str(), to.c_str())) != OsNameTaken) break;
  }
  if (!error) return true;
  WriteErr("league import: cannot move " + ShownPath(name) + " into " + ShownPath(folder) + ": " + SystemReason(error));
  return false;
}

int runImport(const Options& options) {
  LeagueImport request;
  request.leagueFile = options.Word("--league-file", "");
  request.inbound = options.Word("--inbound", "");
  request.leagueHistory = options.Word("--league-history", "");
  if (request.inbound.empty() || request.leagueHistory.empty()) {
    WriteErr("league import: --inbound and --league-history are needed (see cinderlattice league import --help)");
    return 2;
  }
  std::string error;
  if (!ActAsOwnerOf(DirectoryOf(request.leagueHistory), error)) {
    WriteErr("league import: " + error);
    return 2;
  }
  return ImportLeaguePackets(request, nullptr);
}

}  // namespace

// Reads and checks everything before the first outbound folder is touched: league file, node, key,
// standings, sequence number. runExport and the nightly league step both come through here, after
// any change of account. Where written is given it collects the paths, joined by ", ".
int ExportLeagueNight(const LeagueExport& request, std::string* written) {
  const char* command = "league export";
  if (!builtIn(command)) return 2;
  LeagueFile league;
  if (!readLeague(command, request.leagueFile, league)) return 2;
  const std::string& keyPath = request.key;
  std::string night = request.night;
  LeaguePacket packet;
  packet.node = request.node;
  const LeagueBoard* board = BoardOf(league, packet.node);
  if (!board) {
    WriteErr("league export: the league file lists no node " + std::to_string(packet.node));
    return 2;
  }
  std::string error;
  std::string seed, publicKey;
  if (!readKey(keyPath, seed, error)) {
    WriteErr("league export: " + error);
    return 2;
  }
  // A key that is not the node's would only have every packet refused.
  if (!PublicKeyOf(seed, publicKey) || publicKey != board->publicKey) {
    WipeSecret(seed);
    WriteErr("league export: " + ShownPath(keyPath) + " is not the key of node " + std::to_string(packet.node) +
             " in the league file");
    return 2;
  }
  packet.league = league.name;
  packet.board = board->name;
  // readNight stands first, so a night that is not recorded uses up no sequence number. It prints
  // its own message and leaves error empty; only nextSequence fills it, which is why the line
  // below prints just when there is something left to say.
  if (!readNight(request.history, night, packet) || !nextSequence(keyPath + ".sequence", packet.sequence, error)) {
    if (!error.empty()) WriteErr("league export: " + error);
    WipeSecret(seed);
    return 2;
  }
  packet.night = night;
  // Signed last, once node, league, board, players, sequence and night are all filled in, because
  // a later change would no longer match the signature. The seed is wiped before the result is
  // looked at, so the failing way out is covered as well. An empty result means failure.
  const std::string bytes = SignedPacket(packet, seed);
  WipeSecret(seed);
  if (bytes.empty()) {
    WriteErr("league export: the packet could not be signed");
    return 2;
  }
  const std::string name = PacketFileName(packet);
  // Each folder gets the same bytes under the same name. The first failure ends the loop; copies
  // placed before it stay, and a repeated export takes a new sequence number.
  for (const std::string& folder : request.outbound) {
    const std::string path = folder + "/" + name;
    if (!WriteWholeFile(path, bytes, false, error, MailedFile)) {
      WriteErr("league export: " + error);
      return 2;
    }
    if (written)
      *written += (written->empty() ? "" : ", ") + path;
    else
      WriteOut(ShownPath(path) + "\n");
  }
  return 0;
}

// Works in passes: list the packets, judge each alone, judge it against what its node sent before,
// store the taken ones in one step, and only then clear the inbound folder. An early return with 2
// therefore leaves the packets in place for another import. Where imported is given, counts
// replace the lines for taken packets, while refusals still go out as errors.
int ImportLeaguePackets(const LeagueImport& request, LeagueImported* imported) {
  const char* command = "league import";
  if (!builtIn(command)) return 2;
  LeagueFile league;
  if (!readLeague(command, request.leagueFile, league)) return 2;
  const std::string &inbound = request.inbound, &path = request.leagueHistory;
  std::string error;
  // The packets there, in order of name; nothing else is touched.
  std::vector<Arrival> arrivals;
  std::error_code listed;
  // The error_code forms keep opening and stepping from throwing. An error ends the loop just as
  // the last entry does, so listed is what tells the two apart, and a listing that broke off is
  // not used.
  for (std::filesystem::directory_iterator it(inbound, listed), end; !listed && it != end; it.increment(listed)) {
    const std::string name = it->path().filename().string();
    if (IsPacketFileName(name)) arrivals.push_back({name, {}, ""});
  }
  if (listed) {
    WriteErr("league import: cannot read the folder " + ShownPath(inbound) + ": " + listed.message());
    return 2;
  }
  // A directory lists its entries in no fixed order; sorting by name makes the output lines, and
  // the order among equal sequence numbers below, the same each time.
  std::sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.name < b.name; });
  const HistoryHandle history = OpenLeagueHistory(path, HistoryWriting, error);
  std::map<int64_t, NodeSent> sent;
  if (!history || !ReadNodesSent(*history, sent, error)) {
    WriteErr("league import: " + ShownPath(path) + ": " + error);
    return 2;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::string tomorrow;
  // Where the clock gives no date for tomorrow, dated stays false, and each packet that reaches
  // the later check is refused instead of being taken without a limit.
  const bool dated = TomorrowAt(now, tomorrow);
  // A reason in refusal ends the matter for that packet, and an empty one passes it on to the next
  // check. The loop goes on either way, so one bad file does not keep the others out.
  for (Arrival& a : arrivals) {
    const std::string at = inbound + "/" + a.name;
    OsFileInfo info;
    std::string bytes;
    int osError = OsLookAt(at.c_str(), false, &info);
    if (osError) {
      a.refusal = "cannot be read: " + SystemReason(osError);
      continue;
    }
    if (info.kind != EntryFile || info.link) {
      a.refusal = "not a regular file (a link, a folder, a FIFO or a device)";
      continue;
    }
    switch (ReadSmallFile(at, MostPacketBytes, bytes, osError)) {
      case SmallFileRead:
        // A refused packet keeps nothing of what it held.
        if (!ReadPacket(bytes, league, a.packet, a.refusal)) a.packet.players = {};
        break;
      case SmallFileTooLarge: a.refusal = "larger than a packet may be (16 MiB)"; break;
      default: a.refusal = "cannot be read: " + SystemReason(osError);
    }
  }
  // Each node's packets in the order it sent them, each checked against
  // what that node sent before, including those taken just now.
  std::vector<Arrival*> order;
  for (Arrival& a : arrivals)
    if (a.refusal.empty()) order.push_back(&a);
  // The sequence number decides within a node, not the file name, so that packets for several
  // nights that arrive together can all be taken, oldest first. By name a later night might come
  // first and get the earlier ones refused as older.
  std::stable_sort(order.begin(), order.end(), [](const Arrival* a, const Arrival* b) {
    return a->packet.node != b->packet.node ? a->packet.node < b->packet.node : a->packet.sequence < b->packet.sequence;
  });
  std::vector<LeaguePacket> taken;
  for (Arrival* a : order) {
    LeaguePacket& p = a->packet;
    // This is a reference into the map, so the update further down counts for the node's next
    // packet in this same import. A node not heard from before gets a new entry here, whose empty
    // night sorts before any date.
    NodeSent& last = sent[p.node];
    const std::string node = "node " + std::to_string(p.node);
    // Nights are compared as text, which is calendar order for YYYY-MM-DD. If a node's last packet
    // was number 6 and it now sends 7 and 8 for the same new night, 7 is taken, and 8 then finds
    // that night in last and is refused.
    if (!dated || p.night > tomorrow)
      a->refusal = "for the night " + p.night + ", later than tomorrow";
    else if (p.night == last.night)
      a->refusal = "for the night " + p.night + ", which " + node + " has sent already (replayed)";
    else if (p.night < last.night)
      a->refusal = "for the night " + p.night + ", older than the " + last.night + " that " + node + " sent before";
    else if (p.sequence <= last.sequence)
      a->refusal = "numbered " + std::to_string(p.sequence) + ", not after the " + std::to_string(last.sequence) +
                   " that " + node + " sent before (replayed)";
    if (!a->refusal.empty()) {
      p.players = {};
      continue;
    }
    last = {p.night, p.sequence};
    // The league file names the board, whatever the packet says.
    p.board = BoardOf(league, p.node)->name;
    // The place is noted before the packet is moved into taken, since the arrival no longer holds
    // it afterwards. An index is kept because the vector may move its elements as it grows. The
    // first packet taken gets 0.
    a->takenAt = taken.size();
    taken.push_back(std::move(p));
  }
  if (!taken.empty() && !TakePackets(*history, taken, now, error)) {
    WriteErr("league import: " + ShownPath(path) + ": " + error + "; no packet was taken");
    return 2;
  }
  bool refused = false, stayed = false;
  for (const Arrival& a : arrivals) {
    if (a.refusal.empty()) {
      const LeaguePacket& p = taken[a.takenAt];
      if (imported)
        ++imported->taken;
      else
        WriteOut("took " + ShownPath(a.name) + ": node " + std::to_string(p.node) + ", " + p.board + ", night " +
                 p.night + ", " + std::to_string(p.players.size()) + " players\n");
      // The file goes only now that the history has the packet. One that is already gone is no
      // matter; one that cannot be removed would be met again by the next import, so it is
      // reported and counts in the status.
      const int removed = OsRemove((inbound + "/" + a.name).c_str());
      if (removed && removed != OsNoEntry) {
        WriteErr("league import: " + ShownPath(a.name) + " was taken but cannot be removed: " + SystemReason(removed));
        stayed = true;
      }
      continue;
    }
    refused = true;
    if (imported) ++imported->refused;
    WriteErr("league import: refused " + ShownPath(a.name) + ": " + a.refusal);
    // moveAside stands on the left so that it runs for each refused packet, even after an earlier
    // one had to stay where it was.
    stayed = !moveAside(inbound, a.name) || stayed;
  }
  if (imported)
    for (const auto& node : sent) imported->boards += node.second.sequence > 0;
  return stayed ? 2 : refused ? 1 : 0;
}

const Command LeagueCommand = {"league",
                               LeagueHelp,
                               {},
                               false,
                               runLeague,
                               "league keygen|export|import",
                               "a league across boards: keys, packets out and in"};
const Command LeagueKeygenCommand = {"league keygen",
                                     KeygenHelp,
                                     {{"--key", OptionWord}},
                                     false,
                                     runKeygen,
                                     "league keygen --key FILE",
                                     "make this board's key pair"};
const Command LeagueExportCommand = {"league export",
                                     ExportHelp,
                                     {{"--league-file", OptionWord},
                                      {"--node", OptionCount, 1, MostNode},
                                      {"--key", OptionWord},
                                      {"--outbound", OptionWord},
                                      {"--history", OptionWord},
                                      {"--night", OptionWord}},
                                     false,
                                     runExport,
                                     "league export [DIR] ...",
                                     "write the night as a signed packet"};
const Command LeagueImportCommand = {
    "league import",
    ImportHelp,
    {{"--league-file", OptionWord}, {"--inbound", OptionWord}, {"--league-history", OptionWord}},
    false,
    runImport,
    "league import ...",
    "take the packets that came in"};
