// `league`: a board's part in a league across boards. keygen makes the
// board's key pair, export writes its night as a signed packet into the
// mailer's outbound folders, import takes the packets that came in. The
// transport is the sysop's own mailer; nothing here talks to a network.
#include "companion/night/league.h"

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

// Three subcommands share one pattern: a run function reads its Options, returns 2 with a line on
// standard error for input it cannot use, changes to the account that owns the folder it works in,
// and only then does the work. Keygen does that work here, while export and import fill a request,
// hand it to ExportLeagueNight or ImportLeaguePackets, and turn the answer into lines and an exit
// status. The Command tables at the end tie each name to its help text, options and run function.
const char LeagueHelp[] =
    "usage: cinderlattice league keygen --key FILE\n"
    "       cinderlattice league export [DIR] --league-file F --node N --key FILE\n"
    "                                   --outbound FOLDER [--outbound FOLDER...]\n"
    "                                   [--history H] [--night YYYY-MM-DD]\n"
    "       cinderlattice league import --league-file F --inbound FOLDER\n"
    "                                   --league-history FILE [--relay-to NODE=BOX...]\n"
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
    "the league file's. FILE.sequence keeps the last packet's sequence number;\n"
    "once it is the largest a packet carries, the board needs a new key, and\n"
    "its line under a new node number in the league file.\n"
    "A night later than tomorrow's date, as a clock set ahead records, is never\n"
    "sent: it is refused.\n"
    "Started as root in a directory that another account owns, it becomes that\n"
    "account first.\n"
    "Exit status: 0 written, 2 not.\n";

const char ImportHelp[] =
    "usage: cinderlattice league import --league-file F --inbound FOLDER\n"
    "                                   --league-history FILE [--relay-to NODE=BOX...]\n"
    "Takes the packets (*.league) that came into FOLDER into the league history\n"
    "FILE (created on the first), all of them in one step or none. A packet\n"
    "counts only if it is whole, of a format this version reads, for the league\n"
    "of F, from a node that F lists, signed by that node's key, at most 16 MiB and\n"
    "100000 players, and for a night no later than tomorrow and later than any\n"
    "that node sent before; a packet replayed or older is refused, but a late copy\n"
    "(numbered below the node's latest, or older than the nights kept of it) is\n"
    "superseded: a line on standard output, and it is removed. A packet with the\n"
    "same bytes as one taken of the nights kept is a duplicate: a line on\n"
    "standard output, and it is removed. Each packet taken gets a line on\n"
    "standard output and is then removed; each refused one gets a line on\n"
    "standard error saying why and is moved into FOLDER/refused. The packets are\n"
    "taken one at a time, each read again as it goes in.\n"
    "A hub relays: with --relay-to NODE=BOX (one for each link's file box, NODE\n"
    "the node of the league file whose box it is, or a number no board has for\n"
    "another hub), each packet taken is written, byte for byte and under its\n"
    "name, into every BOX but its maker's before it leaves FOLDER, with a line\n"
    "on standard output; a name already in a BOX is left as it is, with a line.\n"
    "A packet that cannot be written into a BOX is not taken and stays in FOLDER\n"
    "for the next import. Duplicates, superseded and refused packets are never\n"
    "relayed.\n"
    "Other files in FOLDER are left alone. Started as root, it becomes the owner\n"
    "of FILE's folder first.\n"
    "Exit status: 0 nothing was refused or left behind (every packet was taken, a\n"
    "duplicate or superseded, or none was there), 1 a packet was refused or left\n"
    "where it is and every other was taken, 2 the import could not run, so\n"
    "nothing was taken (the league file, the folder, a BOX or the history\n"
    "failed).\n";

// Reached when `league` is given without a subcommand: there is nothing to do by default, so it
// counts as a usage error and returns 2.
int runLeague(const Options&) {
  WriteErr("league: keygen, export or import is needed (see cinderlattice league --help)");
  return 2;
}

// Puts the caller's command name before the reason LeagueBuiltIn gives, so that the caller only
// has to return its own status on false.
bool builtIn(const char* command) {
  std::string why;
  if (LeagueBuiltIn(why)) return true;
  WriteErr(std::string(command) + ": " + why);
  return false;
}

// Every check comes before the first write, so a refused run leaves no file behind. The two files
// are then written one after the other, and a failure of the second takes the first away again.
int runKeygen(const Options& options) {
  const char* command = "league keygen";
  if (!builtIn(command)) return 2;
  const std::string path = options.Word("--key", "");
  // The default is the empty string, so a --key left out and one given with an empty value end
  // here alike.
  if (path.empty()) {
    WriteErr("league keygen: --key is needed: the file for the secret key");
    return 2;
  }
  std::string error;
  // The change of account has to come before the existence check and the writes: the lookups then
  // see what that account sees, and the new files belong to it rather than to root. Both calls
  // report through the same `error`; the second is not tried once the first has failed.
  if (!ActAsOwnerOf(DirectoryOf(path), error) || !ReachFolderOfLeagueFile(path, "the key's folder", error)) {
    WriteErr("league keygen: " + error);
    return 2;
  }
  OsFileInfo info;
  // With --key board.key this looks at board.key and board.key.pub, and either one stops the
  // command. The name itself is looked at, not what a link there points to, so a dangling link
  // counts as taken. Only OsNoEntry lets it go on; a lookup that fails in another way is refused
  // too.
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
  // The secret file has the same form as the public one, a single line of base64, but holds the
  // seed. From here the secret is in memory twice, hence one wipe for `seed` now and another for
  // this line after the write.
  std::string secretLine = Base64Of(seed) + "\n";
  WipeSecret(seed);
  // The public half first: a key is only there once both are.
  bool made = WriteWholeFile(path + ".pub", Base64Of(publicKey) + "\n", false, error);
  // `made` is assigned inside the condition, so it tells the outcome of both writes. If the public
  // file failed, the secret one is never tried and nothing needs removing. If the secret one
  // failed, the .pub is removed, or the next run would be refused because that file exists.
  if (made && !(made = WriteWholeFile(path, secretLine, false, error, SecretFile))) OsRemove((path + ".pub").c_str());
  // Stands before the test of `made`, so that the secret is wiped on the failing path as well.
  WipeSecret(secretLine);
  if (!made) {
    WriteErr("league keygen: " + error);
    return 2;
  }
  return 0;
}

// Collects the options into a LeagueExport and checks their form; reading the history, signing and
// writing are left to ExportLeagueNight.
int runExport(const Options& options) {
  LeagueExport request;
  request.leagueFile = options.Word("--league-file", "");
  request.key = options.Word("--key", "");
  request.history = HistoryPathFor(options);
  request.night = options.Word("--night", "");
  // 0 stands for "not given": the option table accepts --node from 1 up, so no typed value can be
  // mistaken for it.
  request.node = options.Count("--node", 0);
  // --outbound may be repeated, so its values come from `every`, which keeps the whole list, where
  // Word yields a single string.
  const auto outbound = options.every.find("--outbound");
  if (outbound != options.every.end()) request.outbound = outbound->second;
  if (request.key.empty() || !request.node || request.outbound.empty()) {
    WriteErr("league export: --node, --key and --outbound are needed (see cinderlattice league export --help)");
    return 2;
  }
  // An empty night is let through on purpose: it asks for the latest one recorded. Anything else
  // must be a date, checked before the account changes or a file is opened.
  if (!request.night.empty() && !IsNightDate(request.night)) {
    WriteErr("league export: bad value '" + ShownPath(request.night) + "' for --night (a date, YYYY-MM-DD)");
    return 2;
  }
  std::string error;
  if (!ActAsOwnerOf(options.dir.empty() ? "." : options.dir, error)) {
    WriteErr("league export: " + error);
    return 2;
  }
  // The failure text already starts with its own prefix, so it is printed as it comes. A night
  // refused as too late also has `done` false and ends with 2 here, whereas the nightly league
  // step only warns about it and goes on.
  const Exported exported = ExportLeagueNight(request);
  if (!exported.done) {
    WriteErr(exported.failure);
    return 2;
  }
  // One path a line on standard output and nothing else there, so a script can read the list;
  // complaints go to standard error.
  for (const std::string& path : exported.packets) WriteOut(ShownPath(path) + "\n");
  return 0;
}

// Checks the options, lets ImportLeaguePackets do the whole import, then reports packet by packet.
// Status 2 means the import did not run; 1 means it ran but some packet was refused or left.
int runImport(const Options& options) {
  LeagueImport request;
  request.leagueFile = options.Word("--league-file", "");
  request.inbound = options.Word("--inbound", "");
  request.leagueHistory = options.Word("--league-history", "");
  if (request.inbound.empty() || request.leagueHistory.empty()) {
    WriteErr("league import: --inbound and --league-history are needed (see cinderlattice league import --help)");
    return 2;
  }
  const auto relayTo = options.every.find("--relay-to");
  // ReadRelayBoxes fills request.relayTo and returns its complaint, so an empty string means
  // success. Without --relay-to it is not called, and the list of boxes stays empty.
  const std::string bad = relayTo == options.every.end() ? "" : ReadRelayBoxes(relayTo->second, request.relayTo);
  if (!bad.empty()) {
    WriteErr("league import: " + bad);
    return 2;
  }
  std::string error;
  // The account is taken from the league history's folder, not from the inbound folder, so that
  // account must also be able to move and remove packets in the inbound and write into the relay
  // boxes.
  if (!ActAsOwnerOf(DirectoryOf(request.leagueHistory), error)) {
    WriteErr("league import: " + error);
    return 2;
  }
  const Imported imported = ImportLeaguePackets(request);
  if (!imported.ran) {
    WriteErr(imported.failure);
    return 2;
  }
  for (const PacketArrival& p : imported.packets) {
    // The outcomes are tried in this order and the first that fits gives the packet's one outcome
    // line. Refusals go to standard error, the others to standard output.
    if (p.taken)
      WriteOut("took " + ShownPath(p.name) + ": node " + std::to_string(p.node) + ", " + p.board + ", night " +
               p.night + ", " + std::to_string(p.players) + " players\n");
    else if (!p.superseded.empty())
      WriteOut(SupersededLine(p) + "\n");
    else if (!p.duplicate.empty())
      WriteOut(DuplicateLine(p) + "\n");
    else if (!p.refusal.empty())
      WriteErr(RefusalLine(p));
    // These three stand outside the chain because they add to an outcome: a packet that was taken
    // can also have been relayed, or have found its name already in a box. A packet left in place
    // may have no outcome line and show up through `left` alone.
    if (!p.relayedTo.empty()) WriteOut(RelayedLine(p) + "\n");
    for (const std::string& notice : p.alreadyBoxed) WriteOut(notice + "\n");
    if (!p.left.empty()) WriteErr(p.left);
  }
  // Duplicates and superseded packets do not count against the run: three taken and one duplicate
  // give 0, three taken and one refused give 1.
  return imported.refused || imported.left ? 1 : 0;
}

}  // namespace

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
// The lower bound of 1 on --node matters to runExport, which reads 0 as a missing option; the two
// have to change together.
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
// --relay-to is declared as a plain word like the others, though it may be repeated; runImport
// gets all its values through options.every.
const Command LeagueImportCommand = {"league import",
                                     ImportHelp,
                                     {{"--league-file", OptionWord},
                                      {"--inbound", OptionWord},
                                      {"--league-history", OptionWord},
                                      {"--relay-to", OptionWord}},
                                     false,
                                     runImport,
                                     "league import ...",
                                     "take the packets that came in"};
