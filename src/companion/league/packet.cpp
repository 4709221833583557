/*
 * Writes a night's standings as a signed packet and reads one back under strict checks. On the way
 * out PacketDocument builds the JSON and SignedPacket adds the signature of exactly those bytes.
 * On the way in ReadPacket splits off the last line, runs a Reader over the document through
 * readDocument and readPlayer, then checks league, node, signature and date in that order. Parsing
 * comes before the signature check, because the node named in the document decides which key
 * applies, so the reader has to cope with bytes whose sender is not yet known.
 */
#include "companion/league/packet.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "companion/cli/cp437.h"
#include "companion/cli/escaping.h"
#include "companion/cli/night.h"
#include "companion/league/signing.h"

std::string PacketDocument(const LeaguePacket& packet) {
  std::string out;
  out.reserve(200 + packet.players.size() * 48);
  out += "{\"format\":" + std::to_string(packet.format) + ",\"league\":" + QuotedText(packet.league, true) +
         ",\"node\":" + std::to_string(packet.node) + ",\"night\":" + QuotedText(packet.night, true) +
         ",\"sequence\":" + std::to_string(packet.sequence) + ",\"board\":" + QuotedText(packet.board, true) +
         ",\"players\":[";
  // A player a line, so that a packet reads and compares as text.
  for (size_t i = 0; i < packet.players.size(); ++i) {
    const LeaguePlayer& p = packet.players[i];
    out += i ? ",\n" : "\n";
    out += "{\"name\":" + QuotedText(p.name, true) + ",\"score\":" + std::to_string(p.score) +
           ",\"cash\":" + std::to_string(p.cash) + "}";
  }
  out += packet.players.empty() ? "]}" : "\n]}";
  return out;
}

std::string SignedPacket(const LeaguePacket& packet, const std::string& seed) {
  const std::string document = PacketDocument(packet);
  const std::string signature = SignatureOf(seed, document);
  // SignatureOf returns nothing for a seed of the wrong length or a library that did not start;
  // the caller then gets an empty string rather than an unsigned packet.
  if (signature.empty()) return "";
  return document + "\n" + Base64Of(signature) + "\n";
}

std::string PacketFileName(const LeaguePacket& packet) {
  std::string night = packet.night;
  // Dropping the dashes keeps them for the separators: node 7, night 2024-05-01 and sequence 12
  // give cl7-20240501-12.league.
  night.erase(std::remove(night.begin(), night.end(), '-'), night.end());
  return "cl" + std::to_string(packet.node) + "-" + night + "-" + std::to_string(packet.sequence) + ".league";
}

bool IsPacketFileName(const std::string& name) {
  const std::string ending = ".league";
  // The size test comes first, since the subtraction after it would wrap on a shorter name; it
  // also refuses a bare `.league`. A name that starts with a dot is passed over, and the part
  // before the ending is not looked at further.
  return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
         name[0] != '.';
}

namespace {

// A strict reader of the one document a packet is: every value checked
// as it is read, nothing kept that is not used.
struct Reader {
  // A reference, so the document has to outlive the reader.
  const std::string& text;
  size_t at = 0;
  std::string why;

  bool fail(const std::string& what) {
    // Only the first failure is kept: callers may fail again while unwinding, and the earliest
    // message stands nearest the cause.
    if (why.empty()) why = what + " (at byte " + std::to_string(at) + ")";
    return false;
  }
  void spaces() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  }
  bool take(char c) {
    spaces();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool expect(char c) { return take(c) || fail(std::string("'") + c + "' expected"); }

  static void append(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For example U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool hex4(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i, ++at) {
      if (at >= text.size()) return fail("a \\u escape cut short");
      const char c = text[at];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return fail("a \\u escape that is not hexadecimal");
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }
  // The bytes of the well-formed UTF-8 character at `from`, or 0: the rules
  // of ShowableCharacters, so that no overlong form, surrogate or cut
  // sequence passes in a string that nothing keeps.
  size_t utf8Length(size_t from) const {
    const uint8_t lead = static_cast<uint8_t>(text[from]);
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms and F5 upwards only values past U+10FFFF, so
    // neither is a lead byte here, nor is a stray continuation byte.
    const int extra = lead >= 0xF0 && lead < 0xF5   ? 3
                      : lead >= 0xE0 && lead < 0xF0 ? 2
                      : lead >= 0xC2 && lead < 0xE0 ? 1
                                                    : -1;
    if (extra < 0 || from + static_cast<size_t>(extra) >= text.size()) return 0;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    uint32_t c = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      const uint8_t next = static_cast<uint8_t>(text[from + static_cast<size_t>(i)]);
      if ((next & 0xC0) != 0x80) return 0;
      c = (c << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 would decode to 0 and ED A0 80 to the
    // surrogate D800.
    if ((extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
      return 0;
    return static_cast<size_t>(extra) + 1;
  }
  // A string, its escapes undone, every byte of it UTF-8 wherever it stands;
  // what it may hold beyond that is checked by whoever keeps it.
  bool string(std::string& out, size_t most) {
    out.clear();
    if (!take('"')) return fail("a string expected");
    while (true) {
      if (at >= text.size()) return fail("a string cut short");
      const char c = text[at++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control byte in a string");
      if (static_cast<unsigned char>(c) >= 0x80) {
        const size_t length = utf8Length(at - 1);
        if (!length) return fail("a string that is not UTF-8");
        out.append(text, at - 1, length);
        at += length - 1;
      } else if (c != '\\') {
        out += c;
      } else {
        if (at >= text.size()) return fail("a string cut short");
        const char e = text[at++];
        static const char from[] = "\"\\/bfnrt", to[] = "\"\\/\b\f\n\r\t";
        // strchr also finds the terminating zero, so a zero byte after the backslash is kept from
        // it and ends as an unknown escape. `from` and `to` run in parallel: `n`, at index 5,
        // gives the newline at index 5.
        const char* known = e ? std::strchr(from, e) : nullptr;
        if (known) {
          out += to[known - from];
        } else if (e == 'u') {
          uint32_t c1 = 0, c2 = 0;
          if (!hex4(c1)) return false;
          if (c1 >= 0xD800 && c1 < 0xDC00) {
            if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u') return fail("half a surrogate pair");
            at += 2;
            if (!hex4(c2)) return false;
            if (c2 < 0xDC00 || c2 >= 0xE000) return fail("half a surrogate pair");
            // D83D DE00, for instance, gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          } else if (c1 >= 0xDC00 && c1 < 0xE000) {
            return fail("half a surrogate pair");
          }
          append(out, c1);
        } else {
          return fail("an unknown escape in a string");
        }
      }
      // The limit is in bytes and tested after each character, so `out` grows at most one
      // character past it, and exactly `most` bytes still pass.
      if (out.size() > most) return fail("a string too long");
    }
  }
  // A number as JSON writes one, read past: one grammar for every key, known
  // or not. `whole` is whether it has neither a fraction nor an exponent.
  bool numberText(bool& whole) {
    const auto digits = [&] {
      const size_t from = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      return at > from;
    };
    if (at < text.size() && text[at] == '-') ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return fail("a number expected");
    if (text[at] == '0' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9')
      return fail("a number with a leading zero");
    digits();
    // Whole by the way it is written, not by its value: `1.0` and `1e3` do not count.
    whole = true;
    if (at < text.size() && text[at] == '.') {
      ++at;
      whole = false;
      if (!digits()) return fail("a number cut short");
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      whole = false;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      if (!digits()) return fail("a number cut short");
    }
    return true;
  }
  // A whole number within [min, max], refused before it could wrap.
  bool number(int64_t min, int64_t max, int64_t& out) {
    spaces();
    const size_t start = at;
    bool whole = false;
    if (!numberText(whole)) return false;
    if (!whole) {
      at = start;
      return fail("a number that is not whole");
    }
    // The sign picks the limit: for an int32_t the magnitude may reach 2147483648 below zero but
    // 2147483647 above.
    const bool negative = text[start] == '-';
    // The magnitude's limit on its side of zero, each digit checked against
    // it before it is taken in.
    const uint64_t most = negative ? (min < 0 ? uint64_t{0} - static_cast<uint64_t>(min) : 0)
                                   : (max < 0 ? 0 : static_cast<uint64_t>(max));
    uint64_t value = 0;
    bool over = false;
    for (size_t i = start + negative; i < at && !over; ++i) {
      const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
      // With a limit of 2147483647 and 214748364 read so far, a 7 passes, as (limit - 7) / 10 is
      // 214748364, while an 8 gives 214748363 and is over. The first test keeps the subtraction
      // from wrapping when the limit is below the digit.
      over = digit > most || value > (most - digit) / 10;
      if (!over) value = value * 10 + digit;
    }
    out = negative ? static_cast<int64_t>(uint64_t{0} - value) : static_cast<int64_t>(value);
    // The range is tested again because the magnitude's limit knows only one end: a sequence of 0
    // passes it but is below its minimum of 1.
    if (over || out < min || out > max) {
      at = start;
      return fail("a number out of range");
    }
    return true;
  }
  // Any value, of a key this version does not know, read and passed over.
  bool skip(int depth) {
    // Bounds the recursion whatever the input: callers start at 1, so the seventeenth level is
    // refused.
    if (depth > 16) return fail("nested too deeply");
    spaces();
    if (at >= text.size()) return fail("a value expected");
    const char c = text[at];
    std::string ignored;
    if (c == '"') return string(ignored, MostPacketBytes);
    if (c == '{' || c == '[') {
      ++at;
      const char close = c == '{' ? '}' : ']';
      if (take(close)) return true;
      do {
        if (c == '{' && !(string(ignored, MostPacketBytes) && expect(':'))) return false;
        if (!skip(depth + 1)) return false;
      } while (take(','));
      return expect(close);
    }
    // What follows the word is left to the caller: `truex` is refused at its `x`, where a comma or
    // a closing bracket is wanted.
    for (const char* word : {"true", "false", "null"})
      if (text.compare(at, std::strlen(word), word) == 0) {
        at += std::strlen(word);
        return true;
      }
    bool whole = false;
    if (c == '-' || (c >= '0' && c <= '9')) return numberText(whole);
    return fail("a value expected");
  }
};

bool readPlayer(Reader& r, LeaguePlayer& player) {
  if (!r.expect('{')) return false;
  // Each flag is set once its key is read; a repeated key then falls through to the 'twice'
  // branch, and all three are needed at the end.
  bool name = false, score = false, cash = false;
  std::string key;
  if (!r.take('}')) {
    do {
      if (!r.string(key, 64) || !r.expect(':')) return false;
      int64_t value = 0;
      const int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
      if (key == "name" && !name) {
        // A UTF-8 character takes up to 4 bytes, so 60 bytes is the cheap first limit; the count
        // of characters below is the real one.
        if (!r.string(player.name, 4 * MostPlayerNameCharacters)) return false;
        const int64_t characters = ShowableCharacters(player.name);
        if (characters < 0) return r.fail("a player's name that holds a control character or is not UTF-8");
        if (characters > MostPlayerNameCharacters) return r.fail("a player's name longer than 15 characters");
        name = true;
      } else if ((key == "score" && !score) || (key == "cash" && !cash)) {
        if (!r.number(low, high, value)) return false;
        (key == "score" ? player.score : player.cash) = static_cast<int32_t>(value);
        (key == "score" ? score : cash) = true;
      } else if (key == "name" || key == "score" || key == "cash") {
        return r.fail("a player's '" + key + "' twice");
      } else if (!r.skip(1)) {
        return false;
      }
    } while (r.take(','));
    if (!r.expect('}')) return false;
  }
  return (name && score && cash) || r.fail("a player without its name, score and cash");
}

bool readDocument(Reader& r, LeaguePacket& packet) {
  if (!r.expect('{')) return false;
  std::string key;
  std::set<std::string> seen;
  if (!r.take('}')) {
    do {
      if (!r.string(key, 64) || !r.expect(':')) return false;
      // Unknown keys count as well, so no key may stand twice at this level.
      if (!seen.insert(key).second) return r.fail("'" + key + "' twice");
      std::string text;
      // PacketDocument writes this key first, so a packet of another format is known before its
      // other keys, whose meaning may differ, are read.
      if (key == "format") {
        if (!r.number(0, MostSequence, packet.format)) return false;
        if (packet.format != PacketFormat) return true;  // said by the caller, before anything else
      } else if (key == "league" || key == "board" || key == "night") {
        if (!r.string(text, 4 * MostLeagueNameCharacters)) return false;
        if (ShowableCharacters(text) < 0) return r.fail("'" + key + "' holds a control character or is not UTF-8");
        (key == "league" ? packet.league : key == "board" ? packet.board : packet.night) = text;
      } else if (key == "node") {
        if (!r.number(0, MostSequence, packet.node)) return false;
      } else if (key == "sequence") {
        if (!r.number(1, MostSequence, packet.sequence)) return false;
      } else if (key == "players") {
        if (!r.expect('[')) return false;
        if (!r.take(']')) {
          do {
            if (static_cast<int64_t>(packet.players.size()) >= MostPacketPlayers)
              return r.fail("more than " + std::to_string(MostPacketPlayers) + " players");
            packet.players.emplace_back();
            if (!readPlayer(r, packet.players.back())) return false;
          } while (r.take(','));
          if (!r.expect(']')) return false;
        }
      } else if (!r.skip(1)) {
        return false;
      }
    } while (r.take(','));
    if (!r.expect('}')) return false;
  }
  r.spaces();
  if (r.at != r.text.size()) return r.fail("more after the document");
  for (const char* needed : {"format", "league", "node", "night", "sequence", "board", "players"})
    if (!seen.count(needed)) return r.fail(std::string("no '") + needed + "'");
  return true;
}

}  // namespace

// `packet` is filled while it is read, so after a refusal it may hold part of a document; use it
// only when the result is true.
bool ReadPacket(const std::string& bytes, const LeagueFile& league, LeaguePacket& packet, std::string& why) {
  packet = LeaguePacket();
  packet.format = 0;
  // The signature's line ends the packet: a packet without it is cut short.
  const size_t lastEnd = bytes.size() && bytes.back() == '\n' ? bytes.size() - 1 : std::string::npos;
  // The search starts before the final newline: for `{}`, a newline, `QQ==` and a newline, lastEnd
  // is 7 and split is 2. The document's own newlines all come before the split. A lone newline
  // makes both 0 and is refused below.
  const size_t split = lastEnd == std::string::npos ? std::string::npos : bytes.rfind('\n', lastEnd - (lastEnd > 0));
  if (lastEnd == std::string::npos || split == std::string::npos || split == lastEnd) {
    why = "cut short: no signature on its last line";
    return false;
  }
  const std::string document = bytes.substr(0, split);
  std::string signatureText = bytes.substr(split + 1, lastEnd - split - 1);
  Reader reader{document, 0, ""};
  const bool read = readDocument(reader, packet);
  // Comes before `read` is looked at, so that a packet of format 2 is refused by its number
  // whatever else it holds; zero stands for no format read.
  if (packet.format != PacketFormat && packet.format != 0) {
    why = "of format " + std::to_string(packet.format) + ", which this cinderlattice does not read (it reads " +
          std::to_string(PacketFormat) + ")";
    return false;
  }
  if (!read) {
    why = "not a whole packet: " + reader.why;
    return false;
  }
  // Comes before the node, because a node number means something only within its own league.
  if (packet.league != league.name) {
    why = "for another league ('" + packet.league + "', not '" + league.name + "')";
    return false;
  }
  const LeagueBoard* board = BoardOf(league, packet.node);
  if (!board) {
    why = "from node " + std::to_string(packet.node) + ", which the league file does not list";
    return false;
  }
  std::string signature;
  // The signature is checked against the received bytes, not a document built anew, so a board may
  // space its JSON differently or add keys.
  if (!FromBase64(signatureText, signature) || signature.size() != SignatureBytes ||
      !SignedBy(board->publicKey, document, signature)) {
    why = "not signed by node " + std::to_string(packet.node) + "'s key (altered, or sent by another board)";
    return false;
  }
  // The store orders nights by comparing their text, which matches the calendar only for this
  // fixed form.
  if (!IsNightDate(packet.night)) {
    why = "for a night that is not a date (YYYY-MM-DD)";
    return false;
  }
  return true;
}
