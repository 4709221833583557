/*
 * Keeps the packets a league has received in a SQLite file and reads them back for the standings.
 * TakePackets adds packets inside one WriteWhole, each through takePacket, which writes the
 * packet's row, its players in parts and its digest, then prunes players and digests older than
 * the node's two latest nights. ReadNodesSent tells what each node has already sent. For the
 * standings, ReadLeagueNodeNights first fills the list of nodes without players, and
 * VisitLeagueNodes then loads the players of one node at a time. Trouble is held in the history's
 * error, which the calls pass on.
 */
#include "companion/league/store.h"

#include <algorithm>
#include <new>

#include "companion/cli/cp437.h"
#include "companion/cli/night.h"
#include "companion/history/plumbing.h"
#include "companion/league/signing.h"

namespace {

// A new version goes with entries in LeagueSchema marked with its number; code that reads such a
// table has to ask the file's version first, as ReadNodesSent does for the digests.
constexpr int LeagueVersion = 2;
constexpr int LeagueApplicationId = 0x434C4C47;  // "CLLG"

// In order of name, each from the version that brought it.
const SchemaEntry LeagueSchema[] = {
    // Version 2: the digest of the packet of each of a node's two latest
    // nights, so that a copy of it that comes again is known for one.
    {"table", "digests", "digests",
     "CREATE TABLE digests(node INTEGER NOT NULL, night TEXT NOT NULL, digest BLOB NOT NULL, "
     "PRIMARY KEY(node, night)) WITHOUT ROWID",
     2},
    // Every night taken from each node: a node's night is taken once, and
    // never one older than it sent before.
    {"table", "packets", "packets",
     "CREATE TABLE packets(node INTEGER NOT NULL, night TEXT NOT NULL, sequence INTEGER NOT NULL, "
     "league TEXT NOT NULL, board TEXT NOT NULL, players INTEGER NOT NULL, received INTEGER NOT NULL, "
     "PRIMARY KEY(node, night)) WITHOUT ROWID",
     1},
    // The players of each node's two latest nights, in the packet's order,
    // in parts of PartPlayers: each player its name's length in bytes (one
    // byte), the name (UTF-8), then score and cash, 4 bytes each, big-endian.
    // A night is read and written whole, so a row a player would cost far
    // more than it gives.
    {"table", "players", "players",
     "CREATE TABLE players(node INTEGER NOT NULL, night TEXT NOT NULL, part INTEGER NOT NULL, players BLOB NOT NULL, "
     "PRIMARY KEY(node, night, part)) WITHOUT ROWID",
     1},
};

// readPart refuses a part with more players than this, so lowering it would make files already
// written read as damaged.
constexpr size_t PartPlayers = 8192;  // at most 8192 * 69 bytes: far below the length SQLite is allowed

void putNumber(std::string& out, int32_t value) {
  // Shifted as unsigned, so a negative number keeps its bits: -2 is stored as FF FF FF FE.
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

int32_t numberAt(const unsigned char* at) {
  return static_cast<int32_t>((uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3]);
}

// The players of one part as stored, each checked as a packet's are.
bool readPart(History& history, const unsigned char* bytes, size_t size, std::vector<LeaguePlayer>& players) {
  for (size_t at = 0, count = 0; at < size; ++count) {
    const size_t length = bytes[at];
    // Everything is tested before a byte past the length is read. A player takes 1 + length + 8
    // bytes, so 9 for an empty name and 24 for one of 15 letters.
    if (count == PartPlayers || length > 4 * MostPlayerNameCharacters || at + 1 + length + 8 > size ||
        static_cast<int64_t>(players.size()) >= MostPacketPlayers) {
      DamagedBy(history, "a night's players cut short or overlong");
      return false;
    }
    LeaguePlayer p;
    p.name.assign(reinterpret_cast<const char*>(bytes + at + 1), length);
    const int64_t characters = ShowableCharacters(p.name);
    // The length byte bounded only bytes; 60 one-byte characters would pass it but are more than
    // the 15 a packet allows.
    if (characters < 0 || characters > MostPlayerNameCharacters) {
      DamagedBy(history, "a name no packet holds");
      return false;
    }
    p.score = numberAt(bytes + at + 1 + length);
    p.cash = numberAt(bytes + at + 5 + length);
    players.push_back(std::move(p));
    at += 1 + length + 8;
  }
  return true;
}

const StoredForm LeagueForm = {"league history", LeagueApplicationId, LeagueVersion, LeagueSchema,
                               sizeof LeagueSchema / sizeof LeagueSchema[0]};

// A text a league history holds: UTF-8 that shows, at most `most` characters.
bool columnName(History& history, Query& query, int at, int64_t most, std::string& out) {
  sqlite3_stmt* s = query.statement;
  // The type is asked first, since sqlite3_column_text would turn a number into text and hide the
  // damage.
  if (sqlite3_column_type(s, at) == SQLITE_TEXT) {
    const unsigned char* text = sqlite3_column_text(s, at);
    out.assign(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const unsigned char*>("")),
               static_cast<size_t>(sqlite3_column_bytes(s, at)));
    const int64_t characters = ShowableCharacters(out);
    if (characters >= 0 && characters <= most) return true;
  }
  DamagedBy(history, "a value no league history holds");
  return false;
}

struct TakingQueries {
  Query insertPacket, insertPlayer, insertDigest, prune, pruneDigests;
};

// Runs inside the write TakePackets opens. Node and night are the key of `packets`, so a night
// already taken from a node fails at the first insert.
bool takePacket(History& history, TakingQueries& q, const LeaguePacket& packet, const std::string& digest,
                int64_t receivedAt) {
  Query &insertPacket = q.insertPacket, &insertPlayer = q.insertPlayer, &prune = q.prune;
  const std::string node = std::to_string(packet.node);
  sqlite3_bind_int64(insertPacket.statement, 1, packet.node);
  BindText(insertPacket, 2, packet.night);
  sqlite3_bind_int64(insertPacket.statement, 3, packet.sequence);
  BindText(insertPacket, 4, packet.league);
  BindText(insertPacket, 5, packet.board);
  sqlite3_bind_int64(insertPacket.statement, 6, static_cast<int64_t>(packet.players.size()));
  sqlite3_bind_int64(insertPacket.statement, 7, receivedAt);
  if (!StepDone(history, insertPacket)) return false;
  std::string part;
  // 20000 players make parts 0, 1 and 2 of 8192, 8192 and 3616. The test on `number` gives a night
  // without players one empty part, since VisitLeagueNodes takes a night with no part at all for
  // damage.
  for (size_t first = 0, number = 0; first < packet.players.size() || number == 0; first += PartPlayers, ++number) {
    part.clear();
    for (size_t i = first; i < std::min(packet.players.size(), first + PartPlayers); ++i) {
      const LeaguePlayer& p = packet.players[i];
      // One byte holds the length because ReadPacket lets a name have at most 60 bytes; a length
      // past 255 would wrap and garble the part.
      part += static_cast<char>(p.name.size());
      part += p.name;
      putNumber(part, p.score);
      putNumber(part, p.cash);
    }
    sqlite3_bind_int64(insertPlayer.statement, 1, packet.node);
    BindText(insertPlayer, 2, packet.night);
    sqlite3_bind_int64(insertPlayer.statement, 3, static_cast<int64_t>(number));
    BindBlob(insertPlayer, 4, part);
    if (!StepDone(history, insertPlayer)) return false;
  }
  // An empty digest means none was given, as from the overload that takes a vector.
  if (!digest.empty()) {
    sqlite3_bind_int64(q.insertDigest.statement, 1, packet.node);
    BindText(q.insertDigest, 2, packet.night);
    BindBlob(q.insertDigest, 3, digest);
    if (!StepDone(history, q.insertDigest)) return false;
  }
  // Older nights than the two latest are no longer shown, nor known again.
  sqlite3_bind_int64(prune.statement, 1, packet.node);
  sqlite3_bind_int64(q.pruneDigests.statement, 1, packet.node);
  // Runs after the packet's own row is in, so that it counts among the two. After nights 01, 02
  // and 03 the bound is 02 and only 01 goes; with a single night the subquery is NULL and nothing
  // is deleted. Rows of `packets` are not pruned.
  return StepDone(history, prune) && StepDone(history, q.pruneDigests);
}

// The digests kept of each node's nights, into `sent`.
bool readDigests(History& history, std::map<int64_t, NodeSent>& sent) {
  Query query;
  if (!Prepare(history, query, "SELECT node, night, digest FROM digests ORDER BY node, night")) return false;
  int code;
  while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
    int64_t node = 0;
    std::string night;
    if (!ColumnNumber(history, query, 0, 1, MostNode, node) || !ColumnText(history, query, 1, night, true)) break;
    const auto found = sent.find(node);
    // `sent` already holds each node found in `packets`, so a digest of any other node is damage;
    // the size is tested before DigestBytes are copied.
    if (sqlite3_column_type(query.statement, 2) != SQLITE_BLOB ||
        sqlite3_column_bytes(query.statement, 2) != static_cast<int>(DigestBytes) || found == sent.end()) {
      DamagedBy(history, "a digest no league history holds");
      break;
    }
    found->second.digests[night].assign(static_cast<const char*>(sqlite3_column_blob(query.statement, 2)), DigestBytes);
  }
  // The loop also ends on a refused value, with the error set and `code` still SQLITE_ROW; only a
  // failed step is left to report here.
  if (history.error.empty() && code != SQLITE_DONE) Failed(history, code);
  return history.error.empty();
}

}  // namespace

HistoryHandle OpenLeagueHistory(const std::string& path, HistoryUse use, std::string& error, HistoryFault* fault) {
  HistoryHandle history = OpenStore(path, LeagueForm, use, error, fault);
  // A reader goes through each night's parts once, in order: a cache of a
  // few pages serves it as well as a large one, and its memory stays that
  // of the rows shown, whatever the league's size.
  if (history && use == HistoryReading && !Run(*history, "PRAGMA cache_size=-2048")) {
    error = history->error;
    if (fault) *fault = HistoryUnreadable;
    return nullptr;
  }
  return history;
}

bool ReadNodesSent(History& history, std::map<int64_t, NodeSent>& sent, std::string& error) {
  StartCall(history);
  sent.clear();
  if (history.empty) return true;
  Query query;
  if (!Prepare(history, query,
               "SELECT node, max(night), max(sequence), (SELECT night FROM packets AS q WHERE q.node = p.node ORDER BY "
               "night DESC LIMIT 1 OFFSET 1) FROM packets AS p GROUP BY node")) {
    error = history.error;
    return false;
  }
  int code;
  while ((code = sqlite3_step(query.statement)) == SQLITE_ROW) {
    int64_t node = 0;
    // New for each row, so that `before` keeps its default when the node has sent only one night
    // and the column is NULL.
    NodeSent last;
    if (!ColumnNumber(history, query, 0, 1, MostNode, node) || !ColumnText(history, query, 1, last.night, true) ||
        !ColumnNumber(history, query, 2, 1, MostSequence, last.sequence) ||
        (sqlite3_column_type(query.statement, 3) != SQLITE_NULL && !ColumnText(history, query, 3, last.before, true)))
      break;
    sent[node] = last;
  }
  if (history.error.empty() && code != SQLITE_DONE) Failed(history, code);
  // A file of version 1 has no digests table until TakePackets upgrades it, so the query could not
  // be prepared. The result is not looked at, as a failure shows in history.error.
  if (history.error.empty() && history.version >= 2) readDigests(history, sent);
  error = history.error;
  return error.empty();
}

bool TakePackets(History& history, const std::vector<LeaguePacket>& packets, int64_t receivedAt, std::string& error) {
  return TakePackets(
      history, packets.size(),
      [&](size_t i, LeaguePacket& packet, std::string& digest) {
        packet = packets[i];
        digest.clear();
        return true;
      },
      receivedAt, error);
}

bool TakePackets(History& history, size_t count, const NextPacket& next, int64_t receivedAt, std::string& error) {
  StartCall(history);
  TakingQueries q;
  return WriteWhole(
      history,
      [&] {
        bool written =
            (history.empty ? CreateTables(history) : UpgradeStored(history, nullptr)) &&
            Prepare(history, q.insertPacket, "INSERT INTO packets VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)") &&
            Prepare(history, q.insertPlayer, "INSERT INTO players VALUES(?1, ?2, ?3, ?4)") &&
            Prepare(history, q.insertDigest, "INSERT INTO digests VALUES(?1, ?2, ?3)") &&
            Prepare(history, q.prune,
                    "DELETE FROM players WHERE node = ?1 AND night < (SELECT night FROM packets WHERE node = ?1 "
                    "ORDER BY night DESC LIMIT 1 OFFSET 1)") &&
            Prepare(history, q.pruneDigests,
                    "DELETE FROM digests WHERE node = ?1 AND night < (SELECT night FROM packets WHERE node = ?1 "
                    "ORDER BY night DESC LIMIT 1 OFFSET 1)");
        LeaguePacket packet;
        std::string digest;
        for (size_t i = 0; written && i < count; ++i) {
          // Emptied so that nothing of the packet before remains; `digest` is not, so `next` has
          // to set or clear it.
          packet = LeaguePacket();
          // A false from `next` passes over that packet only, while a failed insert ends the loop
          // and hands false to WriteWhole.
          if (next(i, packet, digest)) written = takePacket(history, q, packet, digest, receivedAt);
        }
        return written;
      },
      error);
}

bool ReadLeagueNodeNights(History& history, std::vector<LeagueNode>& nodes, std::string& error) {
  StartCall(history);
  nodes.clear();
  if (history.empty) return true;
  // Each node's two latest nights, latest first.
  Query nights;
  // For a node with a single night the inner query gives NULL, which no night compares with;
  // coalesce puts a bound below every date in its place.
  if (!Prepare(history, nights,
               "SELECT node, night, sequence, league, board, received, players FROM packets AS p WHERE night >= "
               "coalesce((SELECT night FROM packets AS q WHERE q.node = p.node ORDER BY night DESC LIMIT 1 OFFSET 1), "
               "'') ORDER BY node, night DESC")) {
    error = history.error;
    return false;
  }
  int code;
  while ((code = sqlite3_step(nights.statement)) == SQLITE_ROW) {
    int64_t node = 0;
    LeagueNight night;
    std::string league, board;
    if (!ColumnNumber(history, nights, 0, 1, MostNode, node) || !ColumnText(history, nights, 1, night.night, true) ||
        !ColumnNumber(history, nights, 2, 1, MostSequence, night.sequence) ||
        !columnName(history, nights, 3, MostLeagueNameCharacters, league) ||
        !columnName(history, nights, 4, MostLeagueNameCharacters, board) ||
        !ColumnNumber(history, nights, 5, 0, INT64_MAX, night.received) ||
        !ColumnNumber(history, nights, 6, 0, MostPacketPlayers, night.count))
      break;
    // A damaged file's tree can hand rows back out of the order asked for,
    // or one key twice; the table relies on that order, so check it here.
    if (!nodes.empty() &&
        (node < nodes.back().node || (node == nodes.back().node && night.night >= nodes.back().latest.night))) {
      DamagedBy(history, "nights out of order or taken twice");
      break;
    }
    if (!nodes.empty() && nodes.back().node == node) {
      // Latest first: the first row of a node opens its entry, the second becomes `previous`, and
      // a third cannot come from an undamaged file.
      if (nodes.back().hasPrevious) {
        DamagedBy(history, "more nights than kept");
        break;
      }
      nodes.back().hasPrevious = true;
      nodes.back().previous = std::move(night);
    } else {
      LeagueNode entry;
      entry.node = node;
      entry.league = league;
      entry.board = board;
      entry.latest = std::move(night);
      nodes.push_back(std::move(entry));
    }
  }
  if (history.error.empty() && code != SQLITE_DONE) Failed(history, code);
  error = history.error;
  return error.empty();
}

bool VisitLeagueNodes(History& history, std::vector<LeagueNode>& nodes, const LeagueNightWanted& wanted,
                      const LeagueNodeVisit& visit, std::string& error) {
  StartCall(history);
  Query players;
  // No nodes, no query: ReadLeagueNodeNights gives none for an empty history, where this statement
  // would have no table to read.
  if (!nodes.empty() &&
      !Prepare(history, players, "SELECT part, players FROM players WHERE node = ?1 AND night = ?2 ORDER BY part")) {
    error = history.error;
    return false;
  }
  // The players of one night, in its parts, as many as its packet held.
  const auto readPlayers = [&](int64_t node, LeagueNight& night) {
    sqlite3_bind_int64(players.statement, 1, node);
    BindText(players, 2, night.night);
    int step;
    int64_t expected = 0;
    while ((step = sqlite3_step(players.statement)) == SQLITE_ROW) {
      int64_t part = 0;
      // Least and most are both `expected`, so the parts must run 0, 1, 2 without gap or repeat.
      if (!ColumnNumber(history, players, 0, expected, expected, part)) break;
      ++expected;
      if (sqlite3_column_type(players.statement, 1) != SQLITE_BLOB) {
        DamagedBy(history, "a night's players that are not bytes");
        break;
      }
      // SQLite gives a null pointer for an empty blob; readPart never touches it, as the size is
      // 0.
      const void* bytes = sqlite3_column_blob(players.statement, 1);
      if (!readPart(history, static_cast<const unsigned char*>(bytes),
                    static_cast<size_t>(sqlite3_column_bytes(players.statement, 1)), night.players))
        break;
    }
    // An empty night still has its one empty part, so no part at all is damage, as is a count that
    // differs from the packet's row.
    if (history.error.empty() && step == SQLITE_DONE &&
        (expected == 0 || static_cast<int64_t>(night.players.size()) != night.count))
      DamagedBy(history, "a night without its players");
    // Reset before the next bind, which SQLite refuses on a statement still in use.
    sqlite3_reset(players.statement);
    return history.error.empty() && !Failed(history, step == SQLITE_DONE ? SQLITE_OK : step);
  };
  for (LeagueNode& node : nodes) {
    bool read = true;
    // A night that `wanted` turns down keeps its empty list of players, and its node still goes to
    // `visit`.
    for (LeagueNight* night : {&node.latest, node.hasPrevious ? &node.previous : nullptr})
      if (read && night && wanted(node, *night)) read = readPlayers(node.node, *night);
    if (!read) {
      error = history.error;
      return false;
    }
    // The players are here only during this call; a visitor that needs them later has to copy
    // them.
    const bool visited = visit(node);
    // Let go of, not only emptied: the next node's players take their place.
    std::vector<LeaguePlayer>().swap(node.latest.players);
    std::vector<LeaguePlayer>().swap(node.previous.players);
    // Stopped by the visitor: false with `error` left as it was, unlike a failed read.
    if (!visited) return false;
  }
  return true;
}

bool ReadLeagueNodes(History& history, std::vector<LeagueNode>& nodes, std::string& error) {
  // A list apart from `nodes`, since VisitLeagueNodes drops each node's players once the visitor
  // below has copied them.
  std::vector<LeagueNode> nights;
  if (!ReadLeagueNodeNights(history, nights, error)) return false;
  nodes.clear();
  return VisitLeagueNodes(
      history, nights, [](const LeagueNode&, const LeagueNight&) { return true; },
      [&](const LeagueNode& node) {
        nodes.push_back(node);
        return true;
      },
      error);
}
