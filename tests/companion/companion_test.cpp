// The companion tool against real worlds, made by its own `sample` or by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

// Runs `sample` on the scratch directory, with the caller's options after the path. The ASSERT
// here returns from this helper alone: if `sample` fails, the failure is recorded but the calling
// test carries on.
void MakeSample(const ScratchDir& dir, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"sample", dir.path};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult result = Companion(dir.path, args);
  ASSERT_EQ(result.status, 0) << result.err;
}

// The search restarts one character after each match, not after its end, so overlapping matches
// would count too. The texts counted here, such as "<tr>" and a newline, cannot overlap
// themselves.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A human whose name is an attack on every kind of output.
EntityRecord HostileHuman() { return HumanRecord("01-01-1999", "<b>&\"\x1b[2J\x82\xF0'", "001.002.003.004", 10, 20); }

// The companion's text page must equal, byte for byte, the SCORES.TXT that a maintenance run
// writes for the same world.
TEST(CompanionScores, TextIsWhatTheMaintenanceWrites) {
  // --records counts record 0, which is no player, so the world of one record gives a page with
  // nobody on it. --humans 0 gives an empty list as well, but with 299 other records to total.
  const std::vector<std::vector<std::string>> worlds = {
      {"--records", "500", "--seed", "7"},
      {"--records", "2000", "--humans", "100", "--empty", "0"},
      {"--records", "300", "--humans", "0"},
      {"--records", "1"},
  };
  for (const auto& options : worlds) {
    ScratchDir dir;
    MakeSample(dir, options);
    // The page is taken before the maintenance runs, so it shows the world just as `sample` left
    // it.
    const RunResult scores = Companion(dir.path, {"scores", "--format", "text"});
    ASSERT_EQ(scores.status, 0);
    ASSERT_EQ(RunMaint(dir.path).status, 0);
    EXPECT_EQ(scores.out, ReadFileBytes(dir / "SCORES.TXT")) << options[1];
  }
}

// The three formats carry the same page. The player's name holds markup, an escape byte and two
// upper code page 437 bytes, so each format has to treat the name in its own way without moving
// the columns.
TEST(CompanionScores, Utf8AndAnsiKeepTheLayout) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile({HostileHuman(), FilledRecord(2, 0)}));
  const std::string text = Companion(dir.path, {"scores"}).out;
  const std::string utf8 = Companion(dir.path, {"scores", "--format", "utf8"}).out;
  const std::string ansi = Companion(dir.path, {"scores", "--format=ansi"}).out;
  // Lines are compared by number, not by length: one upper byte becomes two or three bytes in
  // UTF-8, so the lines may differ in size.
  EXPECT_EQ(CrLfLines(utf8).size(), CrLfLines(text).size());
  EXPECT_EQ(CrLfLines(utf8)[0],
            "-=\u2261[ Cinderlattice Scores ]\u2261=----------------------------------------------");
  EXPECT_NE(utf8.find("\u00e9\u2261"), std::string::npos);  // 0x82 and 0xF0
  const std::vector<std::string> ansiLines = CrLfLines(ansi);
  ASSERT_EQ(ansiLines.size(), CrLfLines(text).size());
  // Six heading lines come first, so index 6 is the first player. The name's escape byte is
  // printed as "?", while 0x82 and 0xF0 stay as they are, since the ANSI page is still in code
  // page 437. The name has 12 characters and 8 spaces follow, which brings the address column to
  // its place.
  EXPECT_EQ(ansiLines[6], "\x1b[0;32m 01-01-1999  <b>&\"?[2J\x82\xF0'" + std::string(8, ' ') +
                              "001.002.003.004          10           20\x1b[0m");
  // Every escape in the ANSI page is one of ours: a colour, then a reset.
  EXPECT_EQ(Count(ansi, "\x1b["), 2 * ansiLines.size());
  // UTF-8 for a sysop's terminal: control bytes as code page 437 draws them.
  EXPECT_EQ(utf8.find('\x1b'), std::string::npos);
  EXPECT_NE(utf8.find(" 01-01-1999  <b>&\"\u2190[2J\u00e9\u2261"), std::string::npos) << utf8;
}

// On a sysop's terminal every control byte shows as the picture code page
// 437 draws for it, and none reaches the terminal itself.
TEST(CompanionScores, Utf8ShowsEachControlByteAsItsPicture) {
  // The table covers the 32 bytes from 0x00 to 0x1F and then 0x7F, 33 in all. A zero byte shows as
  // a space, so it still takes up one column.
  const struct {
    uint8_t byte;
    const char* picture;
  } cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x02, "\u263B"}, {0x03, "\u2665"}, {0x04, "\u2666"}, {0x05, "\u2663"},
      {0x06, "\u2660"}, {0x07, "\u2022"}, {0x08, "\u25D8"}, {0x09, "\u25CB"}, {0x0A, "\u25D9"}, {0x0B, "\u2642"},
      {0x0C, "\u2640"}, {0x0D, "\u266A"}, {0x0E, "\u266B"}, {0x0F, "\u263C"}, {0x10, "\u25BA"}, {0x11, "\u25C4"},
      {0x12, "\u2195"}, {0x13, "\u203C"}, {0x14, "\u00B6"}, {0x15, "\u00A7"}, {0x16, "\u25AC"}, {0x17, "\u21A8"},
      {0x18, "\u2191"}, {0x19, "\u2193"}, {0x1A, "\u2192"}, {0x1B, "\u2190"}, {0x1C, "\u221F"}, {0x1D, "\u2194"},
      {0x1E, "\u25B2"}, {0x1F, "\u25BC"}, {0x7F, "\u2302"},
  };
  std::vector<EntityRecord> records;
  for (const auto& c : cases) {
    // The byte stands between two letters, so a byte that is dropped, or that ends the name early,
    // shows up as a missing or shifted Z.
    const char name[] = {'A', static_cast<char>(c.byte), 'Z'};
    EntityRecord record = HumanRecord("01-01-1999", "", "001.002.003.004", 1, 2);
    // The length is given as 3 because the array has no terminator and one of the bytes under test
    // is itself zero; a length found by searching for a zero would be wrong here.
    StoreText(record.Name, name, 3);
    records.push_back(record);
  }
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile(records));
  const RunResult utf8 = Companion(dir.path, {"scores", "--format", "utf8"});
  ASSERT_EQ(utf8.status, 0);
  const std::vector<std::string> lines = CrLfLines(utf8.out);
  // Six heading lines, one line for each player and seven closing lines: 46 for the 33 records. A
  // name holding a carriage return or a line feed must not change that number.
  ASSERT_EQ(lines.size(), 6 + records.size() + 7);
  // The text " 01-01-1999  A" is 14 bytes, then come the picture and the Z. The picture's length
  // is in bytes: for 0x01 it is 3, so 18 bytes are compared; for 0x14 it is 2, so 17.
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(lines[6 + i].substr(0, 14 + std::strlen(cases[i].picture) + 1),
              std::string(" 01-01-1999  A") + cases[i].picture + "Z")
        << "byte " << int{cases[i].byte};
  // The carriage returns and line feeds that end the lines are the only control bytes allowed. The
  // cast matters because char may be signed, and the bytes of a UTF-8 picture are above 0x7F.
  for (const char c : utf8.out) {
    if (c != '\r' && c != '\n') {
      EXPECT_FALSE(IsControlByte(static_cast<uint8_t>(c))) << int{c};
    }
  }
}

TEST(CompanionScores, HostileNameIsEscapedInHtmlAndJson) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile({HostileHuman()}));
  const std::string html = Companion(dir.path, {"scores", "--format", "html"}).out;
  EXPECT_NE(html.find("<td>&lt;b&gt;&amp;&quot;&#xFFFD;[2J\u00e9\u2261&#39;</td>"), std::string::npos) << html;
  EXPECT_EQ(html.find('\x1b'), std::string::npos);
  // The page's own markup must not use a bare <b> tag either, or this search could not tell it
  // from the name's.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // The page names no outside address, so it can be shown without fetching anything.
  EXPECT_EQ(html.find("http"), std::string::npos);

  const std::string json = Companion(dir.path, {"dump", "--json"}).out;
  EXPECT_NE(json.find("\"name\":\"\\u003cb\\u003e\\u0026\\\"\\u001b[2J\u00e9\u2261'\""), std::string::npos) << json;
  EXPECT_EQ(json.find('\x1b'), std::string::npos);
  // Two lines: record 0, which GameFile puts in front, and the player.
  EXPECT_EQ(Count(json, "\n"), 2u);  // one object per record
  // Record 0 is the game's own: not counted among the empty slots.
  const std::string first = json.substr(0, json.find('\n'));
  // rfind with position 0 can match only at the very start, so this tests a prefix and does not
  // search the whole line.
  EXPECT_EQ(first.rfind("{\"index\":0,", 0), 0u) << first;
  EXPECT_NE(first.find(",\"kindName\":\"reserved\","), std::string::npos) << first;
  EXPECT_EQ(Count(json, "\"kindName\":\"empty\""), 0u);
  // The plain listing must keep the raw escape byte out as well, as it may be read straight on a
  // terminal.
  EXPECT_EQ(Companion(dir.path, {"dump"}).out.find('\x1b'), std::string::npos);
}

// The page is read back as a browser understood it, so broken nesting or escaping that a plain
// text search would miss shows up as lost rows or as real elements.
TEST(CompanionScores, HtmlPageShowsEveryPlayerAndTheTotalsInABrowser) {
#ifdef _WIN32
  GTEST_SKIP() << "the page is checked in a browser by the Linux build";
#else
  REQUIRE_TOOL("chromium");
  ScratchDir dir;
  MakeSample(dir, {"--records", "60", "--humans", "40", "--seed", "3"});
  // The file is a plain run of records, so appending one whole record adds a player at the end,
  // with the index after the last.
  const std::string game = ReadFileBytes(dir / "User.dat") + RecordBytes(HostileHuman());
  WriteFileBytes(dir / "User.dat", game);
  const RunResult page = Companion(dir.path, {"scores", "--format", "html"});
  ASSERT_EQ(page.status, 0);
  WriteFileBytes(dir / "scores.html", page.out);

  std::vector<std::string> argv = HeadlessChromium(dir / "profile");
  // The browser prints the document it built, not the source it was given. References are
  // therefore already resolved and written out afresh, which is why the name is searched for below
  // with a plain quote and a real U+FFFD.
  argv.push_back("--dump-dom");
  argv.push_back("file://" + (dir / "scores.html"));
  const RunResult dom = RunIn(dir.path, argv);
  ASSERT_EQ(dom.status, 0) << dom.err;

  // The expected number is counted from the file's own bytes, independently of the companion.
  // Counting starts at 1 because record 0 is never a player.
  size_t players = 0;
  for (size_t i = 1; i < game.size() / RecordSize; ++i) players += Get(RecordAt(game, i).Kind) == KindHuman;
  // Guards the test itself: with few or no players, the comparison of row counts below would prove
  // little.
  ASSERT_GT(players, 5u);
  const size_t tbody = dom.out.find("<tbody>"), end = dom.out.find("</tbody>");
  ASSERT_NE(tbody, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Only rows inside the table body count, so heading rows and the rows of other tables are left
  // out.
  EXPECT_EQ(Count(dom.out.substr(tbody, end - tbody), "<tr>"), players);
  EXPECT_NE(dom.out.find("&lt;b&gt;&amp;\"\uFFFD[2J\u00e9\u2261"), std::string::npos);
  EXPECT_EQ(dom.out.find("<b>"), std::string::npos);
  // The totals are not worked out again here. They are taken from the UTF-8 page, and each "
  // Total " line must stand in the browser's document exactly as it is there.
  const std::vector<std::string> text = CrLfLines(Companion(dir.path, {"scores", "--format", "utf8"}).out);
  for (const std::string& line : text) {
    if (line.compare(0, 8, "  Total ") == 0) {
      EXPECT_NE(dom.out.find(line), std::string::npos) << line;
    }
  }
#endif
}

// Text between the first `open` after `from` and the next `close`.
std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t from = 0) {
  // If `open` is missing the result is a visible marker, so a comparison fails with a readable
  // message. If `close` is missing, the length passed to substr is huge and is cut at the end,
  // giving the rest of the text. In "<td>7</td>" start is 0 and end is 5, so one character is
  // taken from position 4.
  const size_t start = text.find(open, from);
  if (start == std::string::npos) return "<no " + open + ">";
  const size_t end = text.find(close, start + open.size());
  return text.substr(start + open.size(), end - start - open.size());
}

TEST(CompanionScores, WebPageRanksPlayersAndChartsTheKinds) {
  ScratchDir dir;
  // Banks and a hacker stand between the players, so a player's place in the file differs from its
  // place among the players. The fourth value rises with each player while the scores do not, so
  // sorting by the wrong field would show.
  std::vector<EntityRecord> records = {
      HumanRecord("01-01-1999", "Low", "001.001.001.001", 5, 10),
      FilledRecord(KindBank, 0),
      HumanRecord("01-02-1999", "High", "001.001.001.002", 6, 900),
      HumanRecord("01-03-1999", "TiedFirst", "001.001.001.003", 7, 50),
      FilledRecord(KindBank, 1),
      HumanRecord("01-04-1999", "TiedSecond", "001.001.001.004", 8, 50),
      FilledRecord(KindHacker, 2),
      HumanRecord("01-05-1999", "TiedThird", "001.001.001.005", 9, 50),
  };
  WriteFileBytes(dir / "User.dat", GameFile(records));
  const RunResult page = Companion(dir.path, {"scores", "--format", "html"});
  ASSERT_EQ(page.status, 0);
  EXPECT_NE(page.out.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  // Highest score first; equal scores keep record order and share a rank.
  std::vector<std::string> order;
  // The search is confined to the table body, so the heading and the chart's rows can't be
  // mistaken for players.
  const std::string body = Between(page.out, "<tbody>", "</tbody>");
  for (size_t at = body.find("<tr>"); at != std::string::npos; at = body.find("<tr>", at + 1)) {
    // The first cell of class "n" after the row's start holds the rank. Searching from `at` keeps
    // each lookup from finding an earlier row's cell.
    const std::string rank = Between(body, "<td class=\"n\">", "</td>", at);
    // The date played is optional on a phone, marked by its class.
    const std::string name = Between(body, "</td><td>", "</td>", at);
    // Rank and name are joined into one string, so a single comparison checks the order, the ranks
    // and the number of rows together.
    order.push_back(rank + " " + name);
  }
  // A rank is one more than the number of players with a higher score. The three at 50 have only
  // High above them and are all 2; Low has four above it and is 5, so 3 and 4 are skipped.
  EXPECT_EQ(order, (std::vector<std::string>{"1 High", "2 TiedFirst", "2 TiedSecond", "2 TiedThird", "5 Low"}));
  // The chart: one bar a kind, as wide as its share of the largest count.
  EXPECT_NE(page.out.find("<th scope=\"row\">Human players</th><td class=\"n\">5</td><td class=\"chart\">"
                          "<div class=\"bar\" style=\"width:100.0%\">"),
            std::string::npos);
  // Five players are the largest count and fill the bar; two banks are 2 / 5 of that, so 40.0%.
  EXPECT_NE(page.out.find("<th scope=\"row\">Banks</th><td class=\"n\">2</td><td class=\"chart\">"
                          "<div class=\"bar\" style=\"width:40.0%\">"),
            std::string::npos);
  // A kind with no records still gets its row, with a bar of no width.
  EXPECT_NE(page.out.find("<th scope=\"row\">ISPs</th><td class=\"n\">0</td><td class=\"chart\">"
                          "<div class=\"bar\" style=\"width:0.0%\">"),
            std::string::npos);
  EXPECT_EQ(page.out.find("<script"), std::string::npos);
}

// Ranks and order of the page's rows for scores given in record order.
TEST(CompanionScores, WebPageRanksTiesInRecordOrder) {
  // In the second case both 7s are first, 0 has two above it and is 3, and both -5s have three
  // above them and are 4. The last case sets the two ends of the 32-bit range side by side: an
  // order found by subtracting one score from the other would overflow there.
  const struct {
    const char* name;
    std::vector<int32_t> scores;
    std::vector<std::string> rows;  // "rank name", name = record index
  } cases[] = {
      {"all tied", {0, 0, 0, 0}, {"1 p1", "1 p2", "1 p3", "1 p4"}},
      {"negative and ties", {-5, 7, -5, 7, 0}, {"1 p2", "1 p4", "3 p5", "4 p1", "4 p3"}},
      {"ascending", {1, 2, 3}, {"1 p3", "2 p2", "3 p1"}},
      {"extremes", {INT32_MIN, INT32_MAX, INT32_MIN}, {"1 p2", "2 p1", "2 p3"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<EntityRecord> records;
    for (size_t i = 0; i < c.scores.size(); ++i) {
      // Names follow the order of the scores, starting at p1. A bank comes after each player, so
      // p1, p2 and p3 sit in records 1, 3 and 5.
      records.push_back(HumanRecord("01-01-1999", ("p" + std::to_string(i + 1)).c_str(), "1", 0, c.scores[i]));
      records.push_back(FilledRecord(KindBank, 0));
    }
    WriteFileBytes(dir / "User.dat", GameFile(records));
    const RunResult page = Companion(dir.path, {"scores", "--format", "html"});
    ASSERT_EQ(page.status, 0) << c.name;
    std::vector<std::string> rows;
    const std::string body = Between(page.out, "<tbody>", "</tbody>");
    for (size_t at = body.find("<tr>"); at != std::string::npos; at = body.find("<tr>", at + 1))
      rows.push_back(Between(body, "<td class=\"n\">", "</td>", at) + " " + Between(body, "</td><td>", "</td>", at));
    // The rows come in the page's order, so among equal ranks this also checks that the earlier
    // record comes first.
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

#ifndef _WIN32
// An HTML checker reads the page for a large world and for one that has only record 0 before a
// player is added.
TEST(CompanionScores, WebPageIsValidHtml) {
  REQUIRE_TOOL("tidy");
  for (const std::vector<std::string>& world :
       std::vector<std::vector<std::string>>{{"--records", "300", "--humans", "30"}, {"--records", "1"}}) {
    ScratchDir dir;
    MakeSample(dir, world);
    // The difficult name goes into both worlds; in the one-record world its owner is the only
    // player on the page.
    WriteFileBytes(dir / "User.dat", ReadFileBytes(dir / "User.dat") + RecordBytes(HostileHuman()));
    ASSERT_EQ(Companion(dir.path, {"scores", "--format", "html", "--output", dir / "page.html"}).status, 0);
    // tidy's status is 1 for a warning, 2 for an error.
    const RunResult tidy = RunIn(dir.path, {"tidy", "-q", "-e", dir / "page.html"});
    // Status 0 is required, so a mere warning fails the test too.
    EXPECT_EQ(tidy.status, 0) << world[1] << ": " << tidy.err;
  }
}

// Every byte a name can hold, read back by a JSON parser: every line is an
// object, and every name comes back one character a byte, ASCII as itself
// and each upper byte as a character of its own.
TEST(CompanionDump, JsonOfEveryByteReadsBackInAJsonParser) {
  REQUIRE_TOOL("jq");
  std::vector<EntityRecord> records;
  // A name holds at most 15 characters, so the 256 byte values are spread over 18 records: 17 full
  // ones cover 0 to 254 and the last holds 255 alone.
  for (int first = 0; first < 256; first += 15) {
    std::string name;
    for (int byte = first; byte < first + 15 && byte < 256; ++byte) name += static_cast<char>(byte);
    EntityRecord record = HumanRecord("01-01-1999", "", "001.002.003.004", 1, 2);
    // The length is passed along because the first name begins with a zero byte.
    StoreText(record.Name, name.data(), static_cast<int>(name.size()));
    records.push_back(record);
  }
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile(records));
  const RunResult dump = Companion(dir.path, {"dump", "--json"});
  ASSERT_EQ(dump.status, 0);
  WriteFileBytes(dir / "dump.json", dump.out);
  // A line for each object: its index, then its name's code points.
  const RunResult parsed = RunIn(dir.path, {"jq", "-c", "[.index] + (.name | explode)", dir / "dump.json"});
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  std::vector<std::vector<long>> objects;
  std::istringstream lines(parsed.out);
  // Each line is a list such as [1,0,1,2]. Turning whatever is not a digit into a space leaves
  // bare numbers for the stream to read; no sign can be lost, as indexes and code points are never
  // negative.
  for (std::string line; std::getline(lines, line);) {
    std::vector<long> numbers;
    for (char& c : line)
      if (c < '0' || c > '9') c = ' ';
    std::istringstream words(line);
    for (long n; words >> n;) numbers.push_back(n);
    objects.push_back(numbers);
  }
  // One object more than the players stored, for record 0 in front of them.
  ASSERT_EQ(objects.size(), records.size() + 1);
  std::set<long> upper;
  int byte = 0;
  // `byte` runs on from one record to the next, so it is the value expected at each character as
  // long as none has been lost or added before it.
  for (size_t i = 1; i < objects.size(); ++i) {
    ASSERT_EQ(objects[i][0], static_cast<long>(i));
    for (size_t j = 1; j < objects[i].size(); ++j, ++byte) {
      if (byte < 0x80) {
        EXPECT_EQ(objects[i][j], byte) << "byte " << byte;
      } else {
        // Code page 437's upper characters start at U+00A0, the no-break space for byte 0xFF.
        // Anything lower would be a control character or plain ASCII, and the original byte could
        // not be told from it.
        EXPECT_GE(objects[i][j], 0xA0) << "byte " << byte;
        upper.insert(objects[i][j]);
      }
    }
  }
  // All 256 values must have been seen; without this, a name cut short at the end would pass
  // unnoticed.
  EXPECT_EQ(byte, 256);
  // 128 different characters for 128 upper bytes means that no two bytes share one, so a reader
  // can turn each name back into its bytes.
  EXPECT_EQ(upper.size(), 128u);
}

// An output file appears under its name whole or not at all. The test covers replacing a link, a
// directory that does not exist, a disk that fills up, and the order in which the file is flushed
// and renamed.
TEST(CompanionScores, OutputFileIsWrittenWholeThenRenamedIntoPlace) {
  ScratchDir dir;
  MakeSample(dir, {"--records", "200"});
  const std::string page = Companion(dir.path, {"scores", "--format", "ansi"}).out;
  const std::string elsewhere = dir / "elsewhere";
  WriteFileBytes(elsewhere, "not to be touched");
  // The old page is a link to another file. Opening it for writing would follow the link and
  // destroy that file, while a rename replaces only the link.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (dir / "SCORES.ANS").c_str()), 0);
  // An old page, even one that is a link, is replaced, never written through.
  const RunResult written = Companion(dir.path, {"scores", "--format", "ansi", "--output", dir / "SCORES.ANS"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(ReadFileBytes(dir / "SCORES.ANS"), page);
  EXPECT_EQ(ReadFileBytes(elsewhere), "not to be touched");
  // A place that cannot be written: one line, status 2, nothing left behind.
  const RunResult failed = Companion(dir.path, {"scores", "--output", dir / "missing/page.txt"});
  EXPECT_EQ(failed.status, 2);
  // The user's path and the system's reason, never the temporary name.
  EXPECT_EQ(failed.err,
            "cinderlattice: scores: cannot create " + dir / "missing/page.txt" + ": No such file or directory\n");
  // The directory holds just what the test put there and the finished page, so neither the good
  // run nor the failed one left a temporary file.
  EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"User.dat", "elsewhere", "SCORES.ANS"}));

  REQUIRE_TOOL("unshare");
  // A file system that fills while the new file is written: the same, and
  // the new file is gone again. Listed where the file system is mounted.
  ScratchDir big;
  // Nearly all the records are players: 2999 rows after record 0, which can't fit in the 64 KiB
  // given to the file system below.
  MakeSample(big, {"--records", "3000", "--humans", "100", "--empty", "0"});
  ::mkdir((big / "web").c_str(), 0755);
  // unshare gives the shell a mount namespace of its own, so the small file system vanishes with
  // it; a user who is not root needs -r to be allowed to mount. The companion's path follows the
  // script and so becomes "$0". The companion's status is saved before ls runs, since ls would
  // overwrite it.
  const RunResult full =
      RunIn(big.path, {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "sh", "-c",
                       "mount -t tmpfs -o size=64k none web && \"$0\" scores --format html --output web/page.html; "
                       "status=$?; ls -A web; exit $status",
                       CompanionPath()});
  EXPECT_EQ(full.status, 2);
  // ls -A prints into this output, so an empty string also means that no file, hidden or not, was
  // left on the full file system.
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.err, "cinderlattice: scores: cannot write web/page.html: No space left on device\n");

  REQUIRE_TOOL("strace");
  // The new file reaches the disk before it takes the old one's name.
  const std::string trace = dir / "trace.txt";
  // A sanitizer build's leak check cannot run under ptrace.
  ASSERT_EQ(RunIn(dir.path, {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", trace, "-e",
                             "trace=fsync,rename,renameat,renameat2", CompanionPath(), "scores", "--output",
                             dir / "SCORES.TXT.web"})
                .status,
            0);
  // The trace holds only fsync and the rename calls. "rename" is also the start of renameat and
  // renameat2, so whichever one the C library uses is found.
  const std::string calls = ReadFileBytes(trace);
  const size_t synced = calls.find("fsync("), renamed = calls.find("rename");
  ASSERT_NE(synced, std::string::npos) << calls;
  ASSERT_NE(renamed, std::string::npos) << calls;
  // The first fsync must come before the first rename. In the other order a crash could leave the
  // final name on a file whose contents never reached the disk.
  EXPECT_LT(synced, renamed) << calls;
  // With no --format, a file gets the exact text bytes.
  EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT.web"), Companion(dir.path, {"scores", "--format", "text"}).out);
}

// Without --format, the kind of standard output decides: code page 437 bytes for a pipe, UTF-8 for
// a terminal.
TEST(CompanionScores, TerminalGetsUtf8AndAnythingElseTheExactBytes) {
  ScratchDir dir;
  WriteFileBytes(dir / "User.dat", GameFile({HumanRecord("01-01-1999", "Neo", "001.001.001.001", 1, 2)}));
  const std::string piped = Companion(dir.path, {"scores"}).out;
  EXPECT_EQ(piped, Companion(dir.path, {"scores", "--format", "text"}).out);
  EXPECT_NE(piped.find("-=\xF0[ Cinderlattice Scores ]\xF0="), std::string::npos);

  REQUIRE_TOOL("script");
  // script gives the program a terminal as its standard output.
  const RunResult terminal =
      RunIn(dir.path, {"script", "-qec", "'" + CompanionPath() + "' scores " + dir.path, "/dev/null"});
  // The -e option makes script pass on the program's own exit status, so this checks the companion
  // and not just script.
  ASSERT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.out.find("-=\u2261[ Cinderlattice Scores ]\u2261="), std::string::npos) << terminal.out;
  // No character on this page needs a UTF-8 sequence starting with 0xF0, so finding that byte
  // would mean a raw code page 437 sign got through.
  EXPECT_EQ(terminal.out.find('\xF0'), std::string::npos);
}
#endif

// `check` is silent and returns 0 when it finds nothing, so scripts can rely on the status alone.
TEST(CompanionCheck, CleanSampleHasNothingToReport) {
  ScratchDir dir;
  MakeSample(dir, {"--records", "3000", "--seed", "11"});
  const RunResult result = Companion(dir.path, {"check"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

TEST(CompanionCheck, EachFaultReportedOnceWithItsIndex) {
  // The length byte is set past the 15 characters a name has room for, which a damaged file could
  // contain but StoreText is not used to make.
  EntityRecord longName = HumanRecord("d", "n", "i", 0, 0);
  longName.Name.Length = 20;
  // The record is a bank, so lengths are checked in records that are not players too.
  EntityRecord longDate = FilledRecord(KindBank, 0);
  longDate.DatePlayed.Length = 11;
  // Character positions count from 1: five characters precede the escape byte in the name, so it
  // is at 6. Kind 0 is an empty slot and passes, while kind 9 is reported. GameFile adds record 0
  // to the 32767 records given, making 32768, the first number a signed 16-bit counter can't hold.
  const struct {
    const char* name;
    std::string game;
    std::string finding;
  } cases[] = {
      {"stray bytes", GameFile({FilledRecord(2, 0)}) + "xyz",
       "file: 3 stray bytes after the last whole record (record 1)"},
      {"name too long", GameFile({FilledRecord(2, 0), longName}),
       "record 2: Name length byte 20 is above its maximum 15"},
      {"date too long", GameFile({longDate}), "record 1: DatePlayed length byte 11 is above its maximum 10"},
      {"unnamed kind", GameFile({FilledRecord(2, 0), FilledRecord(0, 0), FilledRecord(9, 0)}),
       "record 3: kind 9 is an unnamed non-human kind"},
      {"escape in a name", GameFile({HostileHuman()}), "record 1: human's Name holds control byte 0x1B at character 6"},
      {"control byte as a text's last character",
       GameFile({HumanRecord("01-01-1999", "Neo", "001.002.003.04\x7F", 0, 0)}),
       "record 1: human's GameIp holds control byte 0x7F at character 15"},
      {"too many records", GameFile(std::vector<EntityRecord>(32'767, FilledRecord(0, 0))),
       "file: 32768 records, more than the game's 16-bit counters can count (32767)"},
      {"shorter than one record", std::string(100, '\0'), "file: 100 bytes, shorter than one record (220 bytes)"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir / "User.dat", c.game);
    const RunResult result = Companion(dir.path, {"check", dir.path});
    // Status 1 means that the world was read and something was found; 2 is kept for a world that
    // could not be read.
    EXPECT_EQ(result.status, 1) << c.name;
    // The whole output is compared, so a second finding for the same fault, or one about a
    // neighbouring record, fails the case.
    EXPECT_EQ(result.out, dir / "User.dat" + ": " + c.finding + "\n") << c.name;
  }
}

TEST(CompanionCheck, UnreadableWorldIsStatusTwoWithTheReason) {
  ScratchDir dir;
  const RunResult result = Companion(dir.path, {"check"});
  EXPECT_EQ(result.status, 2);
  // With no directory given, the file is named without one. Only the start of the message is
  // compared, as the system's reason follows it.
  EXPECT_EQ(result.err.rfind("cinderlattice: check: cannot read User.dat: ", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);  // one line
  EXPECT_EQ(result.out, "");
  // A directory that is not there: one line, no foresight of a run in it.
  const RunResult missing = Companion(dir.path, {"check", "missing"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.rfind("cinderlattice: check: cannot read missing/User.dat: ", 0), 0u) << missing.err;
}

// Record 0 is the game's own: nothing in it is reported or listed, however
// it looks.
TEST(CompanionTool, RecordZeroIsNeitherCheckedNorListed) {
  ScratchDir dir;
  // The record is faulty in two ways, an escape byte and a length of 40, and either would be
  // reported at any other index.
  EntityRecord own = HostileHuman();
  own.Name.Length = 40;
  // The file is put together from RecordBytes rather than GameFile, because GameFile would supply
  // a record 0 of its own.
  WriteFileBytes(dir / "User.dat", RecordBytes(own) + RecordBytes(FilledRecord(KindNetwork, 0)));
  const RunResult check = Companion(dir.path, {"check"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "");
  for (const char* format : {"text", "html"}) {
    const RunResult scores = Companion(dir.path, {"scores", "--format", format});
    EXPECT_EQ(scores.status, 0) << format;
    EXPECT_EQ(scores.out.find("&lt;b&gt;"), std::string::npos) << format;
    EXPECT_EQ(scores.out.find("<b>"), std::string::npos) << format;
    // The record looks like a player, so a total of 0 shows that it is left out of the counts as
    // well as the list.
    EXPECT_NE(scores.out.find("Total Human Players (This could be you!) : 0"), std::string::npos) << format;
  }
}

// A world depends on its options alone: the same seed gives the same bytes and another seed gives
// others.
TEST(CompanionSample, SameOptionsSameBytesAndNoOverwrite) {
  ScratchDir a, b, c;
  MakeSample(a, {"--records", "400", "--seed", "5"});
  MakeSample(b, {"--records", "400", "--seed", "5"});
  MakeSample(c, {"--records", "400", "--seed", "6"});
  const std::string world = ReadFileBytes(a / "User.dat");
  // The number asked for includes record 0, so 400 means exactly 400 records in the file.
  EXPECT_EQ(world.size(), 400u * RecordSize);
  EXPECT_EQ(world, ReadFileBytes(b / "User.dat"));
  EXPECT_NE(world, ReadFileBytes(c / "User.dat"));
  // Without --force an existing world is refused with status 2, and the next check shows that its
  // bytes are untouched.
  const RunResult again = Companion(a.path, {"sample", a.path, "--seed", "9"});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(ReadFileBytes(a / "User.dat"), world);
  EXPECT_EQ(Companion(a.path, {"sample", a.path, "--records", "400", "--seed", "6", "--force"}).status, 0);
  // The forced world equals one made in an empty directory with the same options, so nothing of
  // the old file remains in it.
  EXPECT_EQ(ReadFileBytes(a / "User.dat"), ReadFileBytes(c / "User.dat"));
}

TEST(CompanionSample, MixesKindsAsAsked) {
  ScratchDir dir;
  MakeSample(dir, {"--records", "1000", "--humans", "30", "--empty", "5"});
  const std::string game = ReadFileBytes(dir / "User.dat");
  // One counter for each kind from 0 to 6. The kind is used directly as the index, so this relies
  // on `sample` writing no other kinds.
  int kinds[7] = {};
  for (int i = 1; i < 1000; ++i) ++kinds[Get(RecordAt(game, i).Kind)];
  // --humans and --empty are percentages, and the bounds leave room for chance. Of 999 records 30%
  // is about 300 players, and the other 65% shared by five kinds is about 130 each, well above the
  // floor of 80.
  EXPECT_GT(kinds[0], 20);
  EXPECT_LT(kinds[0], 90);
  EXPECT_GT(kinds[1], 240);
  EXPECT_LT(kinds[1], 360);
  for (int k = 2; k <= 6; ++k) EXPECT_GT(kinds[k], 80) << k;
}

// Old copies of the score and user lists are put in place first, so a command that rewrote them,
// as a maintenance run does with SCORES.TXT, would be noticed.
TEST(CompanionTool, ReadOnlyCommandsChangeNoByte) {
  ScratchDir dir;
  MakeSample(dir, {"--records", "200"});
  WriteFileBytes(dir / "SCORES.TXT", "old scores");
  WriteFileBytes(dir / "UserList.Txt", "old users");
  const std::string game = ReadFileBytes(dir / "User.dat");
  const std::vector<std::vector<std::string>> commands = {
      {"check"},
      {"dump"},
      {"dump", "--json"},
      {"scores"},
      {"scores", "--format", "utf8"},
      {"scores", "--format", "ansi"},
      {"scores", "--format", "html"},
  };
  for (const auto& command : commands) {
    EXPECT_EQ(Companion(dir.path, command).status, 0) << command[0];
    EXPECT_EQ(ReadFileBytes(dir / "User.dat"), game) << command[0];
    EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), "old scores") << command[0];
    EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), "old users") << command[0];
  }
}

TEST(CompanionTool, HelpVersionAndUsageErrors) {
  ScratchDir dir;
  // `outHas` need only occur somewhere in the output, while `err` is the entire error text. Help
  // and version go to standard output with status 0; a wrong command line prints one line on
  // standard error with status 2.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* outHas;  // "": nothing at all on standard output
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "usage: cinderlattice COMMAND", ""},
      {{"--version"}, 0, "cinderlattice 1.1.0", ""},
      {{"check", "--help"}, 0, "usage: cinderlattice check", ""},
      {{"dump", "--help"}, 0, "usage: cinderlattice dump", ""},
      {{"sample", "--help"}, 0, "usage: cinderlattice sample", ""},
      {{"scores", "--help"}, 0, "usage: cinderlattice scores", ""},
      {{}, 2, "", "cinderlattice: a command is needed (see cinderlattice --help)\n"},
      {{"frob"}, 2, "", "cinderlattice: unknown command 'frob' (see cinderlattice --help)\n"},
      {{"scores", "--format", "pdf"},
       2,
       "",
       "cinderlattice: scores: unknown format 'pdf' (text, utf8, ansi or html)\n"},
      {{"scores", "--format"}, 2, "", "cinderlattice: scores: --format needs a value\n"},
      {{"dump", "--jsn"}, 2, "", "cinderlattice: dump: unexpected argument '--jsn' (see cinderlattice dump --help)\n"},
      {{"sample"}, 2, "", "cinderlattice: sample: a directory is needed (see cinderlattice sample --help)\n"},
      {{"sample", "x", "--records", "ten"},
       2,
       "",
       "cinderlattice: sample: bad value 'ten' for --records (a whole number from 1 to 100000000)\n"},
      {{"sample", "x", "--records", "0"},
       2,
       "",
       "cinderlattice: sample: bad value '0' for --records (a whole number from 1 to 100000000)\n"},
      {{"sample", "x", "--humans=101"},
       2,
       "",
       "cinderlattice: sample: bad value '101' for --humans (a whole number from 0 to 100)\n"},
      // Options anywhere after the command, help and version too.
      {{"check", "-h"}, 0, "usage: cinderlattice check", ""},
      {{"dump", "missing", "--help"}, 0, "usage: cinderlattice dump", ""},
      {{"check", "--version"}, 0, "cinderlattice 1.1.0\n", ""},
      {{"sample", "x", "--version"}, 0, "cinderlattice 1.1.0\n", ""},
      {{"help", "scores"}, 0, "usage: cinderlattice scores", ""},
      {{"help"}, 0, "usage: cinderlattice COMMAND", ""},
      {{"help", "frob"}, 2, "", "cinderlattice: unknown command 'frob' (see cinderlattice --help)\n"},
      {{"dump", "-j"}, 2, "", "cinderlattice: dump: unexpected argument '-j' (see cinderlattice dump --help)\n"},
      {{"dump", "-\x1b[2J"},
       2,
       "",
       "cinderlattice: dump: unexpected argument '-\\x1b[2J' (see cinderlattice dump --help)\n"},
      {{"check", "a", "b"}, 2, "", "cinderlattice: check: unexpected argument 'b' (see cinderlattice check --help)\n"},
      {{"scores", "--format=", "w50"}, 2, "", "cinderlattice: scores: --format needs a value\n"},
      {{"scores", "--output="}, 2, "", "cinderlattice: scores: --output needs a value\n"},
      {{"dump", "--json=yes"},
       2,
       "",
       "cinderlattice: dump: unexpected argument '--json' (see cinderlattice dump --help)\n"},
      // Words from the command line never reach the terminal raw.
      {{"fr\x1b]0;x\x07ob"}, 2, "", "cinderlattice: unknown command 'fr\\x1b]0;x\\x07ob' (see cinderlattice --help)\n"},
#ifndef _WIN32  // the system's own words for the reason differ
      {{"scores", "missing"},
       2,
       "",
       "cinderlattice: scores: cannot read missing/User.dat: No such file or directory\n"},
      // After "--" a word that looks like an option is the directory.
      {{"dump", "--", "-j"}, 2, "", "cinderlattice: dump: cannot read -j/User.dat: No such file or directory\n"},
      {{"check", "--", "dir\x1b[2J"},
       2,
       "",
       "cinderlattice: check: cannot read dir\\x1b[2J/User.dat: No such file or directory\n"},
#endif
  };
  for (const auto& c : cases) {
    const RunResult result = Companion(dir.path, c.args);
    // The command may be missing altogether, so the label must not read args[0] without checking.
    const std::string name = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(result.status, c.status) << name;
    // An empty `outHas` is tested separately because searching for an empty string succeeds in any
    // output and would prove nothing.
    if (*c.outHas)
      EXPECT_NE(result.out.find(c.outHas), std::string::npos) << name;
    else
      EXPECT_EQ(result.out, "") << name;
    // Comparing the full text also shows that an escape or bell byte from the command line comes
    // back as the characters \x1b or \x07.
    EXPECT_EQ(result.err, c.err) << name;
  }
}

// A range's ends are taken, every digit of them, and the next number past
// its top is refused with the range, however long it is.
TEST(CompanionTool, EveryValueARangeOffersIsTakenAndNoneBeyond) {
  // The commands run inside this directory: `scores` reads the world made here, and `sample`
  // creates a, b, c and d beneath it.
  ScratchDir dir;
  MakeSample(dir, {"--records", "20"});
  // The top seed is 2 to the 62nd, less one.
  const std::string seedRange = " for --seed (a whole number from 0 to 4611686018427387903)\n";
  const std::string topRange = " for --top (a whole number from 1 to 1000000000)\n";
  // The refused seeds sit where a parser could slip: one past the top, then both sides of the
  // signed 64-bit limit, then numbers too long for 64 bits. 18446744073709551617 is 2 to the 64th
  // plus 1, which would wrap round to 1, a seed in range.
  const struct {
    std::vector<std::string> args;
    std::string err;  // "": taken
  } cases[] = {
      {{"sample", "a", "--records", "3", "--seed", "4611686018427387903"}, ""},
      {{"sample", "b", "--records", "3", "--seed", "0"}, ""},
      {{"sample", "c", "--records", "3", "--humans", "100", "--empty", "0"}, ""},
      {{"sample", "d", "--records", "3", "--humans", "0", "--empty", "100"}, ""},
      {{"scores", "--format", "utf8", "--top", "1000000000"}, ""},
      {{"scores", "--format", "utf8", "--top", "1"}, ""},
      {{"sample", "e", "--seed", "4611686018427387904"}, "sample: bad value '4611686018427387904'" + seedRange},
      {{"sample", "e", "--seed", "9223372036854775807"}, "sample: bad value '9223372036854775807'" + seedRange},
      {{"sample", "e", "--seed", "9223372036854775808"}, "sample: bad value '9223372036854775808'" + seedRange},
      {{"sample", "e", "--seed", "99999999999999999999"}, "sample: bad value '99999999999999999999'" + seedRange},
      {{"sample", "e", "--seed", "18446744073709551617"}, "sample: bad value '18446744073709551617'" + seedRange},
      {{"scores", "--format", "utf8", "--top", "1000000001"}, "scores: bad value '1000000001'" + topRange},
      {{"scores", "--format", "utf8", "--top", "0"}, "scores: bad value '0'" + topRange},
  };
  for (const auto& c : cases) {
    const RunResult result = Companion(dir.path, c.args);
    const std::string name = c.args[0] + " " + c.args.back();
    EXPECT_EQ(result.status, c.err.empty() ? 0 : 2) << name;
    EXPECT_EQ(result.err, c.err.empty() ? "" : "cinderlattice: " + c.err) << name;
  }
  // The top seed makes a world of its own.
  const std::string top = ReadFileBytes(dir / "a/User.dat");
  // --records 3 was given, so the world made with the largest seed has its full size.
  EXPECT_EQ(top.size(), 3u * RecordSize);
  EXPECT_NE(top, ReadFileBytes(dir / "b/User.dat"));
  // The refused commands must stop before they create anything, so their directory does not exist.
  EXPECT_FALSE(FileExists(dir / "e"));
}

// A lone "-" is a word like any other, never an option: the world in a
// directory of that name, for every command that takes one.
TEST(CompanionTool, ALoneDashNamesADirectory) {
  ScratchDir dir;
  // The directory does not exist yet, so the message shows that "-" was taken as a path and not as
  // standard input or an option.
  const RunResult none = Companion(dir.path, {"check", "-"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err.rfind("cinderlattice: check: cannot read -/User.dat: ", 0), 0u) << none.err;
  std::filesystem::create_directory(dir / "-");
  // The player's name holds an escape byte, which gives `check` one finding. Its status is
  // therefore 1 below, while the other commands return 0.
  WriteFileBytes(dir / "-/User.dat", GameFile({HostileHuman(), FilledRecord(KindBank, 1)}));
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"check"}, {"dump"}, {"dump", "--json"}, {"scores", "--format", "utf8"}}) {
    std::vector<std::string> dashed = command, named = command;
    // The dash goes right after the command, ahead of any options. The second list has the same
    // directory there by its full path, so the two runs should differ only in how they name it.
    dashed.insert(dashed.begin() + 1, "-");
    named.insert(named.begin() + 1, dir / "-");
    const RunResult byDash = Companion(dir.path, dashed), byName = Companion(dir.path, named);
    EXPECT_EQ(byDash.status, command[0] == "check" ? 1 : 0) << command[0] << ": " << byDash.err;
    EXPECT_NE(byDash.out, "") << command[0];
    EXPECT_EQ(byDash.err, "") << command[0];
    // check names the file as it was named.
    std::string expected = byName.out;
    // `check` starts its line with the path it was given. There is one finding, so replacing the
    // path once at the start is enough; the other commands' output must match unchanged.
    if (command[0] == "check") expected.replace(0, (dir / "-").size(), "-");
    EXPECT_EQ(byDash.out, expected) << command[0];
  }
}

#ifndef _WIN32
// The companion's output that cannot be written whole is a failure: one
// line, status 2, whatever the command found.
TEST(CompanionTool, OutputThatCannotBeWrittenIsStatusTwo) {
  ScratchDir dir;
  MakeSample(dir, {"--records", "3000", "--humans", "100", "--empty", "0"});
  const std::string cannot = "cinderlattice: cannot write the output: No space left on device\n";
  // Each command is one string because the shell splits it into words.
  for (const char* command : {"dump", "dump --json", "scores --format html"}) {
    // Any write to /dev/full fails as if the disk were full. exec replaces the shell with the
    // companion, so the status is the companion's own.
    const RunResult full =
        RunIn(dir.path, {"sh", "-c", "exec \"$0\" " + std::string(command) + " > /dev/full", CompanionPath()});
    EXPECT_EQ(full.status, 2) << command;
    EXPECT_EQ(full.err, cannot) << command;
  }
  REQUIRE_TOOL("unshare");
  // A small file system that fills while the page is written.
  ::mkdir((dir / "web").c_str(), 0755);
  // Here the shell opens the file and the first 64 KiB can be written, so the failure comes
  // partway through the page and not at the first write.
  const RunResult small = RunIn(dir.path, {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "sh", "-c",
                                           "mount -t tmpfs -o size=64k none web && \"$0\" scores --format html > "
                                           "web/scores.html",
                                           CompanionPath()});
  EXPECT_EQ(small.status, 2);
  EXPECT_EQ(small.err, cannot);
}

// `sample` never writes through a link: a dangling one is a name taken, and
// --force replaces the link itself.
TEST(CompanionSample, NeverWritesThroughALink) {
  ScratchDir dir;
  ::mkdir((dir / "game").c_str(), 0755);
  // This file is never created, so the link dangles. If it exists later, something was written
  // through the link.
  const std::string target = dir / "elsewhere";
  ASSERT_EQ(::symlink(target.c_str(), (dir / "game/User.dat").c_str()), 0);
  const RunResult refused = Companion(dir.path, {"sample", dir / "game"});
  EXPECT_EQ(refused.status, 2);
  // A test that followed the link would find no file and go ahead; the refusal shows that the link
  // itself counts as an existing User.dat.
  EXPECT_EQ(refused.err, "cinderlattice: sample: " + dir / "game/User.dat" + " exists; use --force to replace it\n");
  EXPECT_FALSE(FileExists(target));
  EXPECT_EQ(Companion(dir.path, {"sample", dir / "game", "--records", "5", "--force"}).status, 0);
  EXPECT_FALSE(FileExists(target));
  struct stat info;
  // lstat describes the name itself, where stat would follow a link. A regular file of five
  // records here means the link is gone and the new world stands in its place.
  ASSERT_EQ(::lstat((dir / "game/User.dat").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 5 * RecordSize);
}
#endif

}  // namespace
