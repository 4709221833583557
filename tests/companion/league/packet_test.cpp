// A league's packets and league file, read as an importing board reads
// them: the golden packet of the manual, and every way a packet or a
// league file can be wrong, each refused for its own reason.
#include "companion/league/packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "companion/cli/cp437.h"
#include "companion/league/league_file.h"
#include "companion/league/signing.h"
#include "test_support.h"

namespace {

// Checks that packets and league files are written, signed and read exactly, and that each
// malformed one is refused with its own message. Fixed seeds give repeatable keys, from which the
// helpers build a league and sign documents, and the results go through ReadPacket or
// ParseLeagueFile. The good packet is compared with the manual page itself, so page and code must
// change together. Wrong packets sit in tables that pair the bytes with a piece of the expected
// message. Most of them are signed with the listed key after being spoiled, so that the signature
// check passes and the fault inside is what gets reported.
std::string fixedSeed(char first = 0) {
  std::string seed;
  for (int i = 0; i < 32; ++i) seed += static_cast<char>(first + i);
  return seed;
}

// A failed key derivation is noted with EXPECT, since gtest's ASSERT macros return without a value
// and cannot stand in a function that returns a string.
std::string publicKeyText(const std::string& seed) {
  std::string key;
  EXPECT_TRUE(PublicKeyOf(seed, key));
  return Base64Of(key);
}

// The manual's example: its key, its packet.
LeaguePacket manualPacket() {
  // The values must match the manual's example exactly, because the signed bytes are compared with
  // it. The players cover a plain name, a CP437 byte that becomes two UTF-8 bytes (0x89 to C3 AB),
  // and an ampersand with a negative score.
  LeaguePacket p;
  p.league = "Cinder League";
  p.node = 7;
  p.night = "2026-12-24";
  p.sequence = 1798156800;
  p.board = "The Grid BBS";
  p.players = {{"Ann", 1200, 50}, {Cp437ToUtf8Pictures("Zo\x89"), 980, 12}, {"Bob&Co", -5, 0}};
  return p;
}

// The lines of the manual's example after `marker`, as groff draws them.
std::string manualBlockAfter(const std::string& marker) {
  // The page is read from the source tree, so the test follows the manual as it is written there,
  // not an installed copy.
  std::istringstream page(ReadFileBytes(std::string(CINDERLATTICE_SOURCE_DIR) + "/docs/man/cinderlattice.1"));
  std::string line, block;
  bool inside = false, found = false;
  while (std::getline(page, line)) {
    // The marker only arms the search: the block taken is the first .EX after it, and earlier
    // examples on the page are passed by. A marker that is nowhere on the page gives an empty
    // block, which then fails the caller's comparison.
    if (line.find(marker) != std::string::npos) found = true;
    if (found && line == ".EX") {
      inside = true;
      continue;
    }
    // Stops at the first .EE, so later examples never join the block.
    if (inside && line == ".EE") break;
    if (!inside) continue;
    const std::string drawn = GroffDrawn(line);
    block += drawn + "\n";
  }
  return block;
}

// Goes through the real parser instead of filling a LeagueFile by hand, so the tests read packets
// against a league that a file could hold. Each pair is a node number and the seed of its key: {7,
// seed} becomes the line node 7 "Board 7" and the public key.
LeagueFile leagueOf(const std::vector<std::pair<int64_t, std::string>>& nodes,
                    const std::string& name = "Cinder League") {
  std::string text = "league " + name + "\n";
  for (const auto& node : nodes)
    text += "node " + std::to_string(node.first) + " \"Board " + std::to_string(node.first) + "\" " +
            publicKeyText(node.second) + "\n";
  LeagueFile league;
  std::string error;
  EXPECT_TRUE(ParseLeagueFile(text, league, error)) << error;
  return league;
}

// A document signed as a board would sign it, whatever it holds.
std::string signedText(const std::string& document, const std::string& seed) {
  // The signature covers the document alone, not the line break after it. Nothing checks the
  // document first, so malformed JSON can carry a valid signature.
  return document + "\n" + Base64Of(SignatureOf(seed, document)) + "\n";
}

TEST(LeaguePacket, TheManualsPacketIsMadeByteForByte) {
  std::string why;
  // Without league support the test fails here with the reason, before any signing is tried.
  ASSERT_TRUE(LeagueBuiltIn(why)) << why;
  const std::string seed = fixedSeed();
  // Pins the seed, bytes 0 to 31, to its base64 text, so a change to fixedSeed shows up here and
  // not as a puzzling signature mismatch below.
  EXPECT_EQ(Base64Of(seed), "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
  // The whole text is compared, signature line included, which works only while the same seed and
  // document give the same signature.
  EXPECT_EQ(SignedPacket(manualPacket(), seed), manualBlockAfter("The golden packet"));
  // The name is built from the node, the night without its dashes and the sequence, so node 7 on
  // 2026-12-24 gives cl7-20261224.
  EXPECT_EQ(PacketFileName(manualPacket()), "cl7-20261224-1798156800.league");
  // The manual's league file lists node 7 with that key, and takes it.
  const std::string example = manualBlockAfter("The league file is text");
  EXPECT_NE(example.find("node 7 \"The Grid BBS\" " + publicKeyText(seed) + "\n"), std::string::npos) << example;
  LeagueFile league;
  ASSERT_TRUE(
      ParseLeagueFile("league Cinder League\nnode 7 \"The Grid BBS\" " + publicKeyText(seed) + "\n", league, why))
      << why;
  LeaguePacket read;
  // The round trip: what SignedPacket wrote must come back with the same values, through a league
  // that lists the matching key.
  ASSERT_TRUE(ReadPacket(SignedPacket(manualPacket(), seed), league, read, why)) << why;
  EXPECT_EQ(read.node, 7);
  EXPECT_EQ(read.sequence, 1798156800);
  // ASSERT, because the lines below index the players and must not run on a shorter list.
  ASSERT_EQ(read.players.size(), 3u);
  EXPECT_EQ(read.players[1].name, "Zo\xC3\xAB");
  EXPECT_EQ(read.players[2].name, "Bob&Co");
  EXPECT_EQ(read.players[2].score, -5);
}

TEST(LeaguePacket, EachWrongPacketIsRefusedForItsReason) {
  // The seeds start at 0, 40 and 80, so their 32-byte runs do not overlap. The first two belong to
  // the listed nodes 7 and 8, while the stranger's key is in no league line.
  const std::string ours = fixedSeed(), theirs = fixedSeed(40), stranger = fixedSeed(80);
  const LeagueFile league = leagueOf({{7, ours}, {8, theirs}});
  const std::string good = SignedPacket(manualPacket(), ours);
  // The document without its signature line. Offsets found in it are also used on the signed
  // packet, which begins with the same bytes.
  const std::string document = PacketDocument(manualPacket());
  // The players are pasted in as raw text, so a case can hold JSON that no writer would make. All
  // else is valid for node 7, which leaves the pasted part as the only reason to refuse.
  const auto withPlayers = [&](const std::string& players) {
    return "{\"format\":1,\"league\":\"Cinder League\",\"node\":7,\"night\":\"2026-12-24\",\"sequence\":5,"
           "\"board\":\"B\",\"players\":[" +
           players + "]}";
  };
  std::string flipped = good;
  // Turns the score 1200 into 9200. The document is still well formed and in range, so only the
  // signature can give the change away.
  flipped[document.find("1200")] = '9';
  std::string many;
  // The loop runs to the limit inclusive, which makes one player too many: with a limit of 100000,
  // i goes from 0 to 100000 and writes 100001.
  for (int i = 0; i <= MostPacketPlayers; ++i)
    many += std::string(i ? "," : "") + "{\"name\":\"a\",\"score\":1,\"cash\":1}";
  // Node 8 is listed, but this packet will be signed with node 7's key. The key is looked up by
  // the number the packet claims, so the refusal names node 8.
  LeaguePacket claimsEight = manualPacket();
  claimsEight.node = 8;
  LeaguePacket unknown = manualPacket();
  unknown.node = 9;
  LeaguePacket elsewhere = manualPacket();
  elsewhere.league = "Another League";
  std::string format2 = document;
  // The 10 is the length of "format":1 with its quotes. The text is signed after the change, so
  // the format is refused and not the signature.
  format2.replace(format2.find("\"format\":1"), 10, "\"format\":2");
  // A document with its first `from` made `to`.
  const auto withTop = [&](const char* from, const std::string& to) {
    // With "{" as `from`, the first match is the opening brace, so a new key can be put in front
    // of all others. `to` is a std::string because one case carries a NUL byte, which a C string
    // would end at.
    std::string text = withPlayers("");
    return text.replace(text.find(from), std::strlen(from), to);
  };
  // A valid signature, used to show that one extra character or a CR after it is enough for
  // refusal.
  const std::string signature = Base64Of(SignatureOf(ours, document));
  // The first cases spoil the framing or the signature, and the later ones are signed with node
  // 7's own key so that the reader reaches the document. A new case needs that signature too, or
  // it will be refused for its signature whatever else is wrong with it.
  const struct {
    const char* what;
    std::string bytes;
    // Numbers past 2^64 are chosen to look right if they wrap: 18446744073709551623 is 2^64 + 7,
    // which would become the listed node 7, and 18446744073709551621 would become sequence 5. The
    // score 2147483648 is just one above the largest 32-bit value.
    const char* why;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2), "cut short"},
      {"cut at a line's end", good.substr(0, document.find("\n{\"name\":\"Zo") + 1), "not a whole packet"},
      {"no signature line", document, "cut short"},
      {"a flipped byte", flipped, "not signed by node 7's key"},
      {"a forged signature", signedText(document, stranger), "not signed by node 7's key"},
      {"a signature not base64", document + "\n!!!!\n", "not signed by node 7's key"},
      {"a signature with a byte after it", document + "\n" + signature + "A\n", "not signed by node 7's key"},
      {"a signature line ending in CR LF", document + "\n" + signature + "\r\n", "not signed by node 7's key"},
      {"another board's node number", SignedPacket(claimsEight, ours), "not signed by node 8's key"},
      {"an unknown node", SignedPacket(unknown, stranger), "from node 9, which the league file does not list"},
      {"another league", SignedPacket(elsewhere, ours), "for another league ('Another League'"},
      {"a later format", signedText(format2, ours), "of format 2, which this cinderlattice does not read"},
      {"a player list far over the limit", signedText(withPlayers(many), ours), "more than 100000 players"},
      {"a name holding a control byte",
       signedText(withPlayers("{\"name\":\"a\\u001b[2J\",\"score\":1,\"cash\":1}"), ours), "control character"},
      {"a name holding a raw control byte",
       signedText(withPlayers("{\"name\":\"a\x07\",\"score\":1,\"cash\":1}"), ours), "a control byte in a string"},
      {"a name that turns text around",
       signedText(withPlayers("{\"name\":\"a\xE2\x80\xAE\",\"score\":1,\"cash\":1}"), ours), "control character"},
      {"a name that is not UTF-8", signedText(withPlayers("{\"name\":\"a\xFF\",\"score\":1,\"cash\":1}"), ours),
       "not UTF-8"},
      {"a name too long", signedText(withPlayers("{\"name\":\"abcdefghijklmnop\",\"score\":1,\"cash\":1}"), ours),
       "longer than 15"},
      {"a score out of range", signedText(withPlayers("{\"name\":\"a\",\"score\":2147483648,\"cash\":1}"), ours),
       "out of range"},
      {"a score not whole", signedText(withPlayers("{\"name\":\"a\",\"score\":1.5,\"cash\":1}"), ours), "not whole"},
      {"a score past 2^64", signedText(withPlayers("{\"name\":\"a\",\"score\":18446744073709551617,\"cash\":1}"), ours),
       "out of range"},
      {"a cash below -2^64",
       signedText(withPlayers("{\"name\":\"a\",\"score\":1,\"cash\":-18446744073709551617}"), ours), "out of range"},
      {"a sequence past 2^64", signedText(withTop("\"sequence\":5", "\"sequence\":18446744073709551621"), ours),
       "out of range"},
      {"a node past 2^64", signedText(withTop("\"node\":7", "\"node\":18446744073709551623"), ours), "out of range"},
      {"an unknown key's number with a leading zero", signedText(withTop("{", "{\"x\":01,"), ours), "leading zero"},
      {"an unknown key's number without its fraction", signedText(withTop("{", "{\"x\":1.,"), ours),
       "a number cut short"},
      {"an unknown key's number without its exponent", signedText(withTop("{", "{\"x\":1e+,"), ours),
       "a number cut short"},
      {"an unknown key's minus alone", signedText(withTop("{", "{\"x\":-,"), ours), "a number expected"},
      {"an unknown key's number run into another", signedText(withTop("{", "{\"x\":1-2,"), ours), "'}' expected"},
      {"a NUL after an unknown key's number", signedText(withTop("{", std::string("{\"x\":1\0,", 8)), ours),
       "'}' expected"},
      {"a player's unknown number with a leading zero",
       signedText(withPlayers("{\"name\":\"a\",\"score\":1,\"cash\":1,\"rank\":[00]}"), ours), "leading zero"},
      {"a player without cash", signedText(withPlayers("{\"name\":\"a\",\"score\":1}"), ours), "without its name"},
      {"a key twice",
       signedText("{\"format\":1,\"format\":1,\"league\":\"Cinder League\",\"node\":7,\"night\":\"2026-12-24\","
                  "\"sequence\":5,\"board\":\"B\",\"players\":[]}",
                  ours),
       "'format' twice"},
      {"no players", signedText(document.substr(0, document.find(",\"players\"")) + "}", ours), "no 'players'"},
      {"more after the document", signedText(document + "{}", ours), "more after the document"},
      {"nested too deeply",
       signedText(withPlayers("").insert(1, "\"x\":" + std::string(40, '[') + std::string(40, ']') + ","), ours),
       "nested too deeply"},
      {"a night that is no date",
       signedText(withPlayers("").replace(withPlayers("").find("2026-12-24"), 10, "2026-02-30"), ours), "not a date"},
  };
  for (const auto& c : cases) {
    LeaguePacket packet;
    std::string why;
    EXPECT_FALSE(ReadPacket(c.bytes, league, packet, why)) << c.what;
    // Only a piece of the message is matched, yet it must be the right one: a packet refused for
    // some other reason fails here.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
  // Each number is taken up to its limit, and what JSON writes is passed over.
  const struct {
    const char* what;
    // Unsigned here, and signed in the loop below. Checks further down pick the first two entries
    // by index, so their order matters. The number 2^64 + 1, refused as a score above, is taken
    // under an unknown key because its value is never used.
    std::string document;
  } taken[] = {
      {"a score and cash at their limits", withPlayers("{\"name\":\"a\",\"score\":-2147483648,\"cash\":2147483647}")},
      {"the highest sequence", withTop("\"sequence\":5", "\"sequence\":9007199254740991")},
      {"unknown keys' numbers", withTop("{", "{\"x\":[-0,0.5,1E+2,-1.25e-3,18446744073709551617],")},
  };
  for (const auto& t : taken) {
    LeaguePacket packet;
    std::string why;
    EXPECT_TRUE(ReadPacket(signedText(t.document, ours), league, packet, why)) << t.what << ": " << why;
  }
  LeaguePacket packet;
  std::string why;
  ASSERT_TRUE(ReadPacket(signedText(taken[0].document, ours), league, packet, why)) << why;
  ASSERT_EQ(packet.players.size(), 1u);
  // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot be
  // written as one int literal.
  EXPECT_EQ(packet.players[0].score, -2147483647 - 1);
  EXPECT_EQ(packet.players[0].cash, 2147483647);
  ASSERT_TRUE(ReadPacket(signedText(taken[1].document, ours), league, packet, why)) << why;
  // Ties the constant to the literal in the table, 9007199254740991, which is 2^53 - 1.
  EXPECT_EQ(packet.sequence, MostSequence);
  // What a later version may add is passed over, and what is signed counts.
  const std::string more = withPlayers("{\"name\":\"<b>&amp;\",\"score\":1,\"cash\":2,\"rank\":[1,{\"a\":null}]}")
                               .insert(1, "\"motto\":\"x\\ud83d\\ude00\",");
  ASSERT_TRUE(ReadPacket(signedText(more, ours), league, packet, why)) << why;
  // The same packet object has been read into before, with one player and then none. A count of 1
  // shows that reading replaces the old players instead of adding to them.
  ASSERT_EQ(packet.players.size(), 1u);
  // The name comes back as sent, with markup characters neither escaped nor decoded.
  EXPECT_EQ(packet.players[0].name, "<b>&amp;");
}

// Every string is UTF-8, a known one or one passed over, and every key.
TEST(LeaguePacket, EveryStringAndKeyIsUtf8WhereverItStands) {
  const std::string ours = fixedSeed();
  const LeagueFile league = leagueOf({{7, ours}});
  // Puts the text in exactly one of five places and keeps the rest valid. Places are matched by
  // their wording: a misspelled one would leave the text out, and the packet would then be
  // accepted whatever the bytes were.
  const auto packetWith = [](const std::string& text, const std::string& place) {
    const std::string player = "{\"name\":\"" + std::string(place == "a name" ? text : "a") +
                               "\",\"score\":1,\"cash\":1" +
                               (place == "a player's key" ? ",\"" + text + "\":1" : std::string()) + "}";
    std::string top;
    if (place == "a top string") top = "\"motto\":\"" + text + "\",";
    if (place == "a top key") top = "\"" + text + "\":true,";
    if (place == "a string deep down") top = "\"x\":[{\"y\":[\"" + text + "\"]}],";
    return "{" + top +
           "\"format\":1,\"league\":\"Cinder League\",\"node\":7,\"night\":\"2026-12-24\",\"sequence\":5,"
           "\"board\":\"B\",\"players\":[" +
           player + "]}";
  };
  const char* const places[] = {"a name", "a top string", "a top key", "a string deep down", "a player's key"};
  const struct {
    const char* what;
    // Plain C strings suffice, as no sequence holds a zero byte. Several sit right beside a limit:
    // ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
    // The cut ones are followed directly by the closing quote, which must not be taken as a
    // continuation byte.
    const char* bytes;
  } notUtf8[] = {
      {"a lone continuation", "\x80"},
      {"the last continuation alone", "\xBF"},
      {"an overlong NUL", "\xC0\x80"},
      {"the longest overlong two", "\xC1\xBF"},
      {"an overlong three", "\xE0\x80\xAF"},
      {"the longest overlong three", "\xE0\x9F\xBF"},
      {"an overlong four", "\xF0\x80\x80\xAF"},
      {"the longest overlong four", "\xF0\x8F\xBF\xBF"},
      {"the first surrogate", "\xED\xA0\x80"},
      {"the last surrogate", "\xED\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"a lead past F4", "\xF5\x80\x80\x80"},
      {"FE", "\xFE"},
      {"FF", "\xFF"},
      {"a two cut at the quote", "\xC3"},
      {"a two cut by a letter", "\xC3\x41"},
      {"a three cut", "\xE2\x82"},
      {"a four cut", "\xF0\x9F\x98"},
      {"a continuation too many", "\xE2\x82\xAC\x80"},
  };
  // Every sequence is tried in every place, since strings that are passed over could otherwise
  // escape the check made on known ones.
  for (const char* place : places)
    for (const auto& c : notUtf8) {
      LeaguePacket packet;
      std::string why;
      EXPECT_FALSE(ReadPacket(signedText(packetWith(c.bytes, place), ours), league, packet, why))
          << place << ": " << c.what;
      EXPECT_NE(why.find("not UTF-8"), std::string::npos) << place << ": " << c.what << ": " << why;
    }
  // The edges of each form, taken where this version does not look further.
  const struct {
    const char* what;
    // The first and last code points of each length, and the neighbours of the surrogates, U+D7FF
    // and U+E000. Together with the refused list they fix both sides of each limit.
    const char* bytes;
  } utf8[] = {
      {"U+0080", "\xC2\x80"},          {"U+07FF", "\xDF\xBF"},           {"U+0800", "\xE0\xA0\x80"},
      {"U+D7FF", "\xED\x9F\xBF"},      {"U+E000", "\xEE\x80\x80"},       {"U+FFFF", "\xEF\xBF\xBF"},
      {"U+10000", "\xF0\x90\x80\x80"}, {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const char* place : places)
    for (const auto& c : utf8) {
      if (std::string(place) == "a name") continue;  // U+0080 is a control, refused there
      LeaguePacket packet;
      std::string why;
      EXPECT_TRUE(ReadPacket(signedText(packetWith(c.bytes, place), ours), league, packet, why))
          << place << ": " << c.what << ": " << why;
    }
}

TEST(LeagueFile, EachWrongLineIsNamed) {
  const std::string key = publicKeyText(fixedSeed()), other = publicKeyText(fixedSeed(40));
  LeagueFile league;
  std::string error;
  // One text for all that is allowed: comment lines, blank lines, extra spaces, a comment after a
  // key, a CR LF ending and the highest node number, 65535.
  ASSERT_TRUE(ParseLeagueFile("# the league\nleague  Cinder League  \n\nnode 7 \"The #1 Grid\" " + key +
                                  "  # ours\r\nnode 65535 \"Last\" " + other + "\n",
                              league, error))
      << error;
  EXPECT_EQ(league.name, "Cinder League");
  ASSERT_EQ(league.boards.size(), 2u);
  // A # inside the quotes belongs to the name, while the one after the key starts a comment.
  EXPECT_EQ(league.boards[0].name, "The #1 Grid");
  EXPECT_EQ(BoardOf(league, 65535)->name, "Last");
  // A node that is not listed gives a null pointer, which callers have to check for.
  EXPECT_EQ(BoardOf(league, 8), nullptr);
  const std::string head = "league L\n";
  const struct {
    std::string text;
    // Each case breaks one rule. Nodes 0 and 65536 lie just outside the range, and 07 is refused
    // for its leading zero. AAAA is valid base64 but decodes to only three bytes, too short for a
    // key. Both a node number and a public key may appear only once.
    const char* error;
  } cases[] = {
      {"node 7 \"A\" " + key + "\n", "no league line"},
      {head, "no node lines"},
      {head + "league M\nnode 7 \"A\" " + key + "\n", "line 2: a second league line"},
      {head + "node 0 \"A\" " + key + "\n", "line 2: a node line is"},
      {head + "node 65536 \"A\" " + key + "\n", "a node line is"},
      {head + "node 07 \"A\" " + key + "\n", "a node line is"},
      {head + "node 7 A " + key + "\n", "its board's name in double quotes"},
      {head + "node 7 \"\" " + key + "\n", "a board's name must be"},
      {head + "node 7 \"A\" notbase64\n", "the public key is the one line"},
      {head + "node 7 \"A\" AAAA\n", "the public key is the one line"},
      {head + "node 7 \"A\" " + key + " more\n", "more after its public key"},
      {head + "node 7 \"A\" " + key + "A\n", "the public key is the one line"},
      {head + "node 7 \"A\" " + key + "\nnode 7 \"B\" " + other + "\n", "line 3: node 7 a second time"},
      {head + "node 7 \"A\" " + key + "\nnode 8 \"B\" " + key + "\n", "the public key of another node"},
      {head + "board 7\n", "neither a league nor a node line"},
      {"league \x1b[2J\nnode 7 \"A\" " + key + "\n", "the league's name must be"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseLeagueFile(c.text, league, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
