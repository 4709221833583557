// Both bulletins through the real program, compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "test_support.h"

namespace {

// Runs the maintenance on scratch directories and checks the bulletins it leaves, its exit status
// and its one-line error. The expected texts are built here from literals and not taken from the
// program, so a changed byte in a bulletin shows as a difference. The first tests cover successful
// runs: fixed texts, totals, player lines and large lists. The later ones make a bulletin fail at
// a chosen step and check what had already been emptied, created or written by then, which pins
// the order of the run's steps.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string bytes;
  for (const char* line : lines) bytes += std::string(line) + "\r\n";
  return bytes;
}

// Six lines; the line counts in the tests below build on this number. The trailing spaces are part
// of the expected bytes.
const std::string ScoreTitle = Lines({
    "-=\xF0[ Cinderlattice Scores ]\xF0=----------------------------------------------",
    "                 Cinderlattice BBS Door Game Version 1.0  ",
    "===========================================================================",
    " ",
    " Date Played Player Name         Game I.P.          Cash         Score   ",
    " ----------- ------------------  --------------- -----------  -----------",
});

// Sixteen lines, blank ones included, so the first player in the user list is at index 16.
const std::string UserTitle = Lines({
    "-=\xF0[ Cinderlattice User List ]\xF0=-------------------------------------------",
    " ",
    "   You can use this list to identify and locate other Human Players!",
    " ",
    "   Simply look at the First 3 Numbers of their IP Address.  That # is",
    "   the Home Region... i.e. Zone 003 is Arizona.  So when you go to Surf",
    "   the web looking to attack someone, remember the Region Number, then",
    "   enter that number when selecting the Region.  ",
    "",
    "   The next 2 numbers in their IP Address is the Row , Column where they",
    "   reside in that Region.  i.e. 003.012.004.015 is Region 3 (Arizona)",
    "   Row 4 Column 15.  The last number in the IP Address is how many ",
    "   Entities are in that Region.  Enjoy and Happy Hunting!",
    "",
    "===========================================================================",
    "",
});

// What a missing user list is created with. It stays in the file only when the run stops before
// that list is emptied for its real title.
const std::string ProvisionalUserTitle = Lines({
    "-=\xF0[ Cinderlattice Player List ]\xF0=-----------------------------------------",
    " ",
    "",
});

const char Rule[] = "--------------------------------------------------------------------------";

// Seven lines: a rule, five lines of counts and the closing line. The arguments follow the order
// of the fields in KindTotals. The gaps between two counts on a line are fixed, so a longer number
// pushes the rest of its line to the right.
std::string ScoreTotals(int humans, int nonHumans, int networks, int isps, int governments, int banks, int hackers) {
  using std::to_string;
  return std::string(Rule) + "\r\n" + "  Total Human Players (This could be you!) : " + to_string(humans) + "\r\n" +
         "  Total Non-Human Entities (Potential Victims) : " + to_string(nonHumans) + "\r\n" +
         "  Total Networks: " + to_string(networks) + "         Total ISPs: " + to_string(isps) + "\r\n" +
         "  Total Governments: " + to_string(governments) + "       Total Banks: " + to_string(banks) + "\r\n" +
         "  Total Hackers: " + to_string(hackers) + "\r\n" +
         "----------------------------------------------------=\xF0[ By Quorvantel ]\xF0=-\r\n";
}

const std::string UserClosing = std::string(Rule) + "\r\n";

TEST(Bulletins, TextsHaveTheirExactLengths) {
  ScratchDir dir;
  // A record of kind 0 adds no player line and no count, which leaves just the fixed texts and
  // zero totals.
  WriteFileBytes(dir / "User.dat", GameFile({FilledRecord(0, 0)}));
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  // The title block, then the rule and the closing line of the totals; the
  // count lines between them grow with their numbers.
  std::vector<std::string> score = CrLfLines(ReadFileBytes(dir / "SCORES.TXT"));
  ASSERT_EQ(score.size(), 13u);
  // Drops the five count lines, indexes 7 to 11 of 13. What stays is the six title lines, the rule
  // and the closing line, matching the eight lengths below.
  score.erase(score.begin() + 7, score.begin() + 12);
  const size_t scoreLengths[] = {75, 58, 75, 1, 73, 73, 74, 74};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(score[i].size(), scoreLengths[i]) << "score line " << i + 1;
  const std::vector<std::string> user = CrLfLines(ReadFileBytes(dir / "UserList.Txt"));
  const size_t userLengths[] = {75, 1, 68, 1, 69, 71, 70, 49, 0, 72, 69, 67, 57, 0, 75, 0, 74};
  // An assertion and not an expectation: the loop below indexes 17 lines and must not run on a
  // shorter list.
  ASSERT_EQ(user.size(), 17u);
  for (size_t i = 0; i < 17; ++i) EXPECT_EQ(user[i].size(), userLengths[i]) << "user line " << i + 1;
}

TEST(Bulletins, EmptyGameGivesTitlesAndZeroTotals) {
  ScratchDir dir;
  // Both records are empty slots, so walking over them must leave the same bulletins as having no
  // entities.
  WriteFileBytes(dir / "User.dat", GameFile({FilledRecord(0, 0), FilledRecord(0, 1)}));
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  const std::string scores = ReadFileBytes(dir / "SCORES.TXT");
  const std::string users = ReadFileBytes(dir / "UserList.Txt");
  EXPECT_EQ(scores, ScoreTitle + ScoreTotals(0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(users, UserTitle + UserClosing);
  EXPECT_EQ(CrLfLines(scores).size(), 13u);
  EXPECT_EQ(CrLfLines(users).size(), 17u);
  for (const std::string* file : {&scores, &users}) {
    const std::string first = CrLfLines(*file)[0];
    // The byte is counted raw, one on each side of the bracketed title. Text converted to another
    // encoding on its way out would not keep it as a lone byte.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\xF0'), 2);
  }
  const std::string closing = CrLfLines(scores).back();
  EXPECT_EQ(std::count(closing.begin(), closing.end(), '\xF0'), 2);
}

TEST(Bulletins, PlayersInRecordOrderInBothFilesWithTotals) {
  ScratchDir dir;
  // Humans and other entities alternate, so the player lines must skip the network between them
  // and still keep record order.
  std::vector<EntityRecord> records = {
      HumanRecord("07-04-1999", "Neo", "003.012.004.015", 1234567, 0),
      FilledRecord(KindNetwork, 1),
      HumanRecord("12-31-1999", "Trinity", "007.001.002.003", -5000, 987654),
  };
  // With the network above this makes 3 networks, and 12 ISPs follow: 15 non-humans beside 2
  // humans, the numbers expected from ScoreTotals below.
  for (int i = 0; i < 2; ++i) records.push_back(FilledRecord(KindNetwork, 2));
  for (int i = 0; i < 12; ++i) records.push_back(FilledRecord(KindIsp, 3));
  WriteFileBytes(dir / "User.dat", GameFile(records));
  // One old bulletin is longer than its new text and the other is shorter. The exact comparisons
  // below fail if any old byte outlives the run.
  WriteFileBytes(dir / "SCORES.TXT", std::string(200000, 'S'));
  WriteFileBytes(dir / "UserList.Txt", "short");
  ASSERT_EQ(RunMaint(dir.path).status, 0);

  // Both amounts are right-aligned in 12 columns, with commas and sign counted in the width:
  // 1,234,567 takes 9 characters and gets 3 spaces before it.
  const std::string players = Lines({
      " 07-04-1999  Neo                 003.012.004.015   1,234,567            0",
      " 12-31-1999  Trinity             007.001.002.003      -5,000      987,654",
  });
  EXPECT_EQ(ReadFileBytes(dir / "SCORES.TXT"), ScoreTitle + players + ScoreTotals(2, 15, 3, 12, 0, 0, 0));
  EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), UserTitle + players + UserClosing);
}

TEST(Bulletins, ManyPlayersPassThroughTheBufferWhole) {
  ScratchDir dir;
  std::vector<EntityRecord> records;
  std::string firstThousand;  // values below 1,000 need no commas
  // A player line here is 75 bytes with its line end, so 3,000 of them put 225,000 bytes through
  // each bulletin. The name carries the index, so a lost, repeated or swapped line can be told
  // from its neighbours.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "P" + std::to_string(i);
    records.push_back(HumanRecord("01-01-2000", name.c_str(), "001.002.003.004", i, -i));
    // Stops only the expected text; the record was already added above, so all 3,000 players reach
    // the game file.
    if (i >= 1000) continue;
    char numbers[40];
    // Two 12-column numbers and a space make 25 characters, well within the 40.
    std::snprintf(numbers, sizeof numbers, "%12d %12d", i, -i);
    firstThousand += " 01-01-2000  " + name + std::string(20 - name.size(), ' ') + "001.002.003.004" + numbers + "\r\n";
  }
  WriteFileBytes(dir / "User.dat", GameFile(records));
  ASSERT_EQ(RunMaint(dir.path).status, 0);
  const std::string users = ReadFileBytes(dir / "UserList.Txt");
  EXPECT_EQ(users.substr(UserTitle.size(), firstThousand.size()), firstThousand);
  const std::vector<std::string> lines = CrLfLines(users);
  // Sixteen title lines, the players, then the closing rule.
  ASSERT_EQ(lines.size(), 16u + 3000u + 1u);
  // The last player, checked by hand because its values need commas, which the lines built above
  // do not have.
  EXPECT_EQ(lines[16 + 2999], " 01-01-2000  P2999               001.002.003.004       2,999       -2,999");
  // The score list has 6 title lines before the players and 7 lines of totals after them.
  EXPECT_EQ(CrLfLines(ReadFileBytes(dir / "SCORES.TXT")).size(), 6u + 3000u + 7u);
}

// Read-only bulletins pass the reading probes and fail when emptied.
TEST(Bulletins, ReadOnlyBulletinStopsTheRunWhereItIsEmptied) {
  // The score list is emptied first. When it fails, the user list still has its provisional title;
  // when the user list fails, the score list is already empty.
  const struct {
    const char* name;
    const char* readOnly;
    std::string out, score, user;  // the fatal line, then what each bulletin holds after
  } cases[] = {
      {"score list, before either is emptied", "SCORES.TXT", "Runtime error 005 at 0002:0025.\r\n", "old scores\r\n",
       ProvisionalUserTitle},
      {"user list, after the score list is emptied", "UserList.Txt", "Runtime error 005 at 0003:0025.\r\n", "",
       "old users\r\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string game = GameFile({HumanRecord("d", "n", "i", 0, 0)});
    WriteFileBytes(dir / "User.dat", game);
    WriteFileBytes(dir / "SCORES.TXT", "old scores\r\n");
    // A user list that is not there is made with its provisional title.
    if (std::string(c.readOnly) == "UserList.Txt") WriteFileBytes(dir / "UserList.Txt", "old users\r\n");
    MakeReadOnly(dir / c.readOnly);
    // Run without privileges because a superuser on POSIX systems may write to a read-only file,
    // and the failure would then never happen.
    const RunResult result = RunMaintUnprivileged(dir.path);
    EXPECT_EQ(result.status, 5) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(FileAsFound(dir / "SCORES.TXT"), c.score) << c.name;
    EXPECT_EQ(FileAsFound(dir / "UserList.Txt"), c.user) << c.name;
    // The bulletins are prepared before the game file is opened, so the human's quota has not been
    // set to 90 yet.
    EXPECT_EQ(ReadFileBytes(dir / "User.dat"), game) << c.name;
  }
}

// A directory passes the reading probes, as a read-only file does, and
// the run stops where the bulletin would be emptied: the same on Windows.
TEST(Bulletins, DirectoryInABulletinsPlaceStopsTheRunWhereItIsEmptied) {
  const struct {
    const char* directory;
    const char* out;
  } cases[] = {
      {"SCORES.TXT", "Runtime error 005 at 0002:0025.\r\n"},
      {"UserList.Txt", "Runtime error 005 at 0003:0025.\r\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string game = GameFile({HumanRecord("d", "n", "i", 0, 0)});
    WriteFileBytes(dir / "User.dat", game);
    // The name must be free for the directory made next, so the old score list is written only
    // when the user list is the one replaced.
    if (std::string(c.directory) != "SCORES.TXT") WriteFileBytes(dir / "SCORES.TXT", "old scores\r\n");
    std::filesystem::create_directory(dir / c.directory);
    const RunResult result = RunMaint(dir.path);
    EXPECT_EQ(result.status, 5) << c.directory;
    EXPECT_EQ(result.out, c.out) << c.directory;
    // The failed run must leave the directory in place, neither removed nor replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(dir / c.directory)) << c.directory;
    if (std::string(c.directory) == "SCORES.TXT") {
      // The user list that was missing keeps its provisional title.
      EXPECT_EQ(ReadFileBytes(dir / "UserList.Txt"), ProvisionalUserTitle);
    } else {
      EXPECT_EQ(FileAsFound(dir / "SCORES.TXT"), "") << "emptied before the user list failed";
    }
    EXPECT_EQ(ReadFileBytes(dir / "User.dat"), game) << c.directory;
  }
}

#ifndef _WIN32  // symbolic links to devices and missing directories
TEST(Bulletins, CreationFailuresEndWithTheirCodes) {
  // The link's target decides how far the run gets: /dev/full opens normally but refuses every
  // write for lack of space, while the other two targets cannot be created at all.
  const struct {
    const char* name;
    const char* target;  // what "SCORES.TXT" links to
    int status;
    const char* out;
  } cases[] = {
      {"full disk", "/dev/full", 101, "Runtime error 101 at 0002:0026.\r\n"},
      {"missing directory", "missing/dir/SCORES.TXT", 3, "Runtime error 003 at 0002:0020.\r\n"},
      {"through a regular file", "User.dat/SCORES.TXT", 3, "Runtime error 003 at 0002:0020.\r\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string game = GameFile({HumanRecord("d", "n", "i", 0, 0), FilledRecord(2, 0)});
    WriteFileBytes(dir / "User.dat", game);
    // A symbolic link can be made whether or not its target exists, which lets the missing
    // directory go unnoticed until the program follows the link.
    ASSERT_EQ(::symlink(c.target, (dir / "SCORES.TXT").c_str()), 0);
    const RunResult result = RunMaint(dir.path);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    // A full disk is only seen when the text is flushed at the end, after
    // the records were done, and the user list's text still buffered then is
    // dropped; the others stop before the game file is opened.
    if (c.status == 101) {
      // Index 1 is the human, as record 0 is the game's own. A quota of 90 shows that the record
      // was written back before the flush failed.
      EXPECT_EQ(Get(RecordAt(ReadFileBytes(dir / "User.dat"), 1).Quota), 90) << c.name;
      EXPECT_EQ(FileAsFound(dir / "UserList.Txt"), "") << c.name;
    } else {
      EXPECT_EQ(ReadFileBytes(dir / "User.dat"), game) << c.name;
      // The score list is dealt with first, so a failure there comes before the user list is
      // created, even with its provisional title.
      EXPECT_FALSE(FileExists(dir / "UserList.Txt")) << c.name;
    }
  }
}

#endif

}  // namespace
