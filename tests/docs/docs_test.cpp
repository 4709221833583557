// The documents against the programs: every runnable recipe in the README,
// the guide and the man pages' examples runs on a sample world; each recipe
// that sets up the night is given once; the move marks and the lock check
// are described as the outputs and the code have them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Each run of white space as one space. (No std::regex: the sanitizer
// build's compiler warns inside it.)
std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space)
      out += c;
    else if (out.empty() || out.back() != ' ')
      out += ' ';
  }
  return out;
}

// Whether `text` holds `word` with no letter or digit after it (and, with
// `alone`, none before it either).
bool HoldsWord(const std::string& text, const std::string& word, bool alone) {
  const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (end < text.size() && isWordChar(text[end])) continue;
    if (alone && at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]))) continue;
    return true;
  }
  return false;
}

const std::string Source = CINDERLATTICE_SOURCE_DIR;

// The sysop's documents in Markdown: the README and the guide.
const std::vector<std::string> MarkdownDocuments = {"README.md",
                                                    "docs/guide/README.md",
                                                    "docs/guide/setting-up.md",
                                                    "docs/guide/scheduling.md",
                                                    "docs/guide/safety.md",
                                                    "docs/guide/windows.md",
                                                    "docs/guide/history.md",
                                                    "docs/guide/league.md",
                                                    "docs/guide/troubleshooting.md"};
const std::vector<std::string> ManPages = {"docs/man/cinderlattice-maint.1", "docs/man/cinderlattice.1",
                                           "docs/man/User.dat.5"};

struct Block {
  std::string kind;  // the fence's info string
  std::string text;
};

// The fenced blocks of a Markdown file, in order.
std::vector<Block> FencedBlocks(const std::string& path) {
  std::vector<Block> blocks;
  std::istringstream in(ReadFileBytes(Source + "/" + path));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, "```") == 0) {
      if (!inside) blocks.push_back({line.substr(3), ""});
      inside = !inside;
    } else if (inside) {
      blocks.back().text += line + "\n";
    }
  }
  EXPECT_FALSE(inside) << path << ": a block is never closed";
  return blocks;
}

// The .nf blocks of a man page (its examples), as drawn.
std::vector<std::string> ManualBlocks(const std::string& path) {
  std::vector<std::string> blocks;
  std::istringstream in(ReadFileBytes(Source + "/" + path));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".nf") {
      blocks.push_back("");
      inside = true;
    } else if (line == ".fi") {
      inside = false;
    } else if (inside) {
      blocks.back() += GroffDrawn(line) + "\n";
    }
  }
  return blocks;
}

// A man page's running text, its macros' words kept, as one line.
std::string ManualText(const std::string& path) {
  std::istringstream in(ReadFileBytes(Source + "/" + path));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 1, ".") == 0) {
      const size_t space = line.find(' ');
      line = space == std::string::npos ? "" : line.substr(space + 1);
      line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    }
    text += GroffDrawn(line) + " ";
  }
  return OneLine(text);
}

// Every block says how it is tried: sh on a sample world here, sh machine
// on a fresh Debian by the package scripts, bat by the Windows tests, text
// never (it is output).
TEST(DocsBlocks, EveryBlockSaysHowItIsTried) {
  for (const std::string& doc : MarkdownDocuments)
    for (const Block& b : FencedBlocks(doc))
      EXPECT_TRUE(b.kind == "sh" || b.kind == "sh machine" || b.kind == "bat" || b.kind == "text")
          << doc << ": a block of kind '" << b.kind << "':\n"
          << b.text;
}

// The night's recipes, one for each scheduler, are given once: no second
// copy in the guide or the man pages to drift from the first.
TEST(DocsBlocks, EachRecipeOfTheNightIsGivenOnce) {
  std::map<std::string, std::vector<std::string>> seen;  // line, where
  auto look = [&](const std::string& where, const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.find("cinderlattice nightly ") != std::string::npos ||
          line.find("cinderlattice.exe nightly ") != std::string::npos ||
          line.find("systemctl enable") != std::string::npos || line.find("| crontab") != std::string::npos ||
          line.find("CL-NIGHT.BAT C:") != std::string::npos || line.find("schtasks /Create") != std::string::npos ||
          line.rfind("30 4 ", 0) == 0)
        seen[line].push_back(where);
  };
  for (const std::string& doc : MarkdownDocuments)
    for (const Block& b : FencedBlocks(doc))
      if (b.kind != "text") look(doc, b.text);
  for (const std::string& page : ManPages)
    for (const std::string& block : ManualBlocks(page)) look(page, block);
  EXPECT_GE(seen.size(), 5u) << "the README's recipes for the night were not found";
  for (const auto& [line, where] : seen)
    EXPECT_EQ(where.size(), 1u) << "given " << where.size() << " times (" << where.front() << ", " << where.back()
                                << "): " << line;
  // The table the cron recipe installs, shown as crontab -l shows it, is
  // the recipe's own two lines.
  std::string shown, installed;
  for (const Block& b : FencedBlocks("README.md")) {
    if (b.kind == "text" && b.text.find("30 4 ") != std::string::npos) shown = b.text;
    if (b.text.find("| crontab -u") != std::string::npos) installed = b.text;
  }
  std::string table;
  for (size_t open = installed.find('\''); open != std::string::npos;) {
    const size_t close = installed.find('\'', open + 1);
    if (close == std::string::npos) break;
    table += installed.substr(open + 1, close - open - 1) + "\n";
    open = installed.find('\'', close + 1);
  }
  EXPECT_EQ(table.substr(table.find("PATH=")), shown);
}

// The example paths, moved into a scratch folder.
std::string InScratch(std::string text, const ScratchDir& dir) {
  static const std::vector<std::pair<std::string, std::string>> Moves = {
      {"/srv/bbs/doors/cinderlattice", "game"},
      {"/var/www/html/cinderlattice", "web"},
      {"/var/lib/prometheus/cinderlattice", "metrics"},
      {"/tmp/world", "world"}};
  for (const auto& [from, to] : Moves)
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), dir / to);
  return text;
}

// Each document's recipes in order, on a sample world after its first night.
void RunRecipes(const std::string& doc, const std::vector<std::string>& recipes) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir / "game", "--records", "300", "--humans", "20"}).status, 0);
  ASSERT_EQ(RunIn(dir.path, {"mkdir", dir / "web", dir / "metrics"}).status, 0);
  ASSERT_EQ(Companion(dir.path, {"nightly", dir / "game", "--quiet"}).status, 0);
  const std::string path = "PATH=" + CompanionPath().substr(0, CompanionPath().rfind('/')) + ":$PATH\n";
  for (const std::string& recipe : recipes) {
    const std::string script = InScratch(recipe, dir);
    const RunResult r = RunIn(dir / "game", {"bash", "-ec", path + script});
    EXPECT_EQ(r.status, 0) << doc << ":\n" << script << r.out << r.err;
  }
}

TEST(DocsRecipes, GuideAndReadmeRecipesRunOnASampleWorld) {
  REQUIRE_TOOL("jq");
  int run = 0;
  for (const std::string& doc : MarkdownDocuments) {
    std::vector<std::string> recipes;
    for (const Block& b : FencedBlocks(doc))
      if (b.kind == "sh") recipes.push_back(b.text);
    run += static_cast<int>(recipes.size());
    RunRecipes(doc, recipes);
  }
  EXPECT_GE(run, 6) << "the guide's recipes were not found";
}

TEST(DocsRecipes, ManualExamplesRunOnASampleWorld) {
  REQUIRE_TOOL("jq");
  for (const std::string& page : ManPages) {
    const std::vector<std::string> examples = ManualBlocks(page);
    ASSERT_FALSE(examples.empty()) << page;
    RunRecipes(page, examples);
  }
}

// Three players, then the last of them overtakes both: the page and the
// screens print that move as each of them does, and the documents name the
// marks so.
TEST(DocsAgree, MoveMarksAreNamedAsEachOutputPrintsThem) {
  ScratchDir dir;
  auto night = [&](int32_t third, const char* date) {
    WriteFileBytes(dir / "User.dat", GameFile({HumanRecord("01-01-1999", "Ada", "001.002.003.004", 1, 300),
                                               HumanRecord("01-01-1999", "Bix", "001.002.003.005", 1, 200),
                                               HumanRecord("01-01-1999", "Cyd", "001.002.003.006", 1, third)}));
    ASSERT_EQ(Companion(dir.path, {"record", dir.path, "--night", date}).status, 0);
  };
  night(100, "2026-12-01");
  night(400, "2026-12-02");
  const std::string page =
      Companion(dir.path, {"scores", dir.path, "--format", "html", "--history", dir / "history.sqlite"}).out;
  const std::string screen =
      Companion(dir.path, {"scores", dir.path, "--format", "ansi", "--history", dir / "history.sqlite"}).out;
  const std::string table = Companion(dir.path, {"history", dir.path, "--night", "2026-12-02"}).out;
  EXPECT_NE(page.find("&#9650;2"), std::string::npos) << "the page's climb";
  EXPECT_NE(page.find("&#9660;1"), std::string::npos) << "the page's fall";
  for (const std::string& text : {screen, table}) {
    EXPECT_TRUE(HoldsWord(text, "+2", false)) << text;
    EXPECT_TRUE(HoldsWord(text, "-1", true)) << text;
  }
  EXPECT_EQ(screen.find("\x1e"), std::string::npos) << "code page 437's arrow, a control byte, on a screen";

  // The documents: the page's marks are ▲/▼, the screens' +n/-n, and no
  // other arrows stand for a move.
  const std::string manual = ManualText("docs/man/cinderlattice.1");
  EXPECT_NE(manual.find("on the page \u25B22 and \u25BC1, on the screens +2 and -1"), std::string::npos);
  const std::string guide = OneLine(ReadFileBytes(Source + "/docs/guide/history.md"));
  EXPECT_NE(guide.find("as the page prints it: \u25B22 for a climb"), std::string::npos);
  EXPECT_NE(guide.find("print the same moves as +2 and -1"), std::string::npos);
  for (const std::string& doc : MarkdownDocuments) {
    const std::string text = ReadFileBytes(Source + "/" + doc);
    EXPECT_EQ(text.find("\u2191"), std::string::npos) << doc;
    EXPECT_EQ(text.find("\u2193"), std::string::npos) << doc;
  }
  for (const std::string& page : ManPages) {
    const std::string text = ReadFileBytes(Source + "/" + page);
    EXPECT_EQ(text.find("\\(ua"), std::string::npos) << page;
    EXPECT_EQ(text.find("\\(da"), std::string::npos) << page;
  }
}

// TOP.ANS is one screen of the best 17, SCORES.ANS every player: the same
// bytes up to 17 players and no further, as the man page and the guide say
// where they tell why there are two.
TEST(DocsAgree, TheTwoScreensAreOneUpTo17Players) {
  for (const int players : {17, 18}) {
    ScratchDir dir;
    std::vector<EntityRecord> records;
    for (int i = 0; i < players; ++i)
      records.push_back(HumanRecord("01-01-1999", ("P" + std::to_string(i)).c_str(), "001.002.003.004", i, 10 * i));
    WriteFileBytes(dir / "User.dat", GameFile(records));
    ASSERT_EQ(Companion(dir.path, {"nightly", dir.path, "--quiet"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "SCORES.ANS") == ReadFileBytes(dir / "TOP.ANS"), players <= 17) << players;
  }
  const std::string manual = ManualText("docs/man/cinderlattice.1");
  EXPECT_NE(manual.find("(the best 17, one 80x24 screen, for a caller's screen that must not scroll; at 17 players "
                        "or fewer it holds the same players as SCORES.ANS , byte for byte)"),
            std::string::npos);
  const std::string guide = OneLine(ReadFileBytes(Source + "/docs/guide/scheduling.md"));
  EXPECT_NE(guide.find("`TOP.ANS` is for a caller's screen that must not scroll, `SCORES.ANS` for the whole list; at "
                       "17 players or fewer they hold the same players, byte for byte."),
            std::string::npos);
}

// sample's --humans is a percentage of the records after record 0, as its
// page says.
TEST(DocsAgree, SampleHumansIsAPercentage) {
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir / "w", "--records", "1001", "--humans", "20"}).status, 0);
  const std::string world = ReadFileBytes(dir / "w/User.dat");
  int humans = 0;
  for (int64_t i = 1; i < 1001; ++i) humans += Get(RecordAt(world, i).Kind) == KindHuman;
  EXPECT_NEAR(humans, 200, 40);
  EXPECT_NE(ManualText("docs/man/cinderlattice.1")
                .find("--humans PERCENT A percentage, 0 to 100 (default 10): each of records 1 and on is a human "
                      "player with that chance, so --humans 20 makes about one record in five a player."),
            std::string::npos);
}

// check reads the system's list of locks and tries the lock only where
// that list cannot tell; record and scores hold it while they read. Every
// document and check's own help say so in the same words.
TEST(DocsAgree, LockCheckIsDescribedAsTheCodeDoesIt) {
  const std::string help = OneLine(Companion(".", {"check", "--help"}).out);
  std::vector<std::pair<std::string, std::string>> texts = {
      {"check --help", help},
      {"cinderlattice-maint(1)", ManualText("docs/man/cinderlattice-maint.1")},
      {"cinderlattice(1)", ManualText("docs/man/cinderlattice.1")},
      {"guide", OneLine(ReadFileBytes(Source + "/docs/guide/safety.md"))}};
  for (const auto& [where, text] : texts) {
    EXPECT_NE(text.find("the system's list of locks"), std::string::npos) << where;
    EXPECT_NE(text.find("only where that list cannot tell"), std::string::npos) << where;
    EXPECT_EQ(text.find("never takes the lock"), std::string::npos) << where;
    EXPECT_EQ(text.find("tries the lock and lets it go"), std::string::npos) << where;
  }
  for (const auto& [where, text] : {texts[1], texts[2], texts[3]}) {
    // The words, whatever marks them as code or names the program.
    std::string words;
    for (const char c : text)
      if (c != '`') words += c;
    const std::pair<std::string, std::string> plain[] = {{"record and cinderlattice scores", "record and scores"},
                                                         {"User.dat ,", "User.dat,"}};
    for (const auto& [from, to] : plain)
      for (size_t at = words.find(from); at != std::string::npos; at = words.find(from, at + to.size()))
        words.replace(at, from.size(), to);
    EXPECT_NE(words.find("record and scores from the world hold the lock while they read User.dat, waiting up to "
                         "--wait seconds"),
              std::string::npos)
        << where;
  }
}

// The alerting rules shipped for the night's metrics are the ones the guide
// names, on the metrics it names, and check's status for the age is the one
// the guide, the man page and check's help give.
TEST(DocsAgree, AlertRulesAndTheAgesStatusAreAsTheGuideSays) {
  const std::string rules = ReadFileBytes(Source + "/packaging/prometheus/cinderlattice.rules.yml");
  const std::string guide = OneLine(ReadFileBytes(Source + "/docs/guide/scheduling.md"));
  std::vector<std::string> alerts, metrics;
  for (size_t at = rules.find("- alert: "); at != std::string::npos; at = rules.find("- alert: ", at + 1))
    alerts.push_back(rules.substr(at + 9, rules.find('\n', at) - at - 9));
  for (size_t at = rules.find("cinderlattice_"); at != std::string::npos; at = rules.find("cinderlattice_", at + 1)) {
    size_t end = at;
    while (end < rules.size() && (std::islower(static_cast<unsigned char>(rules[end])) || rules[end] == '_')) ++end;
    metrics.push_back(rules.substr(at, end - at));
  }
  EXPECT_EQ(alerts.size(), 3u) << rules;
  for (const std::string& alert : alerts) EXPECT_NE(guide.find("`" + alert + "`"), std::string::npos) << alert;
  for (const std::string& metric : metrics) EXPECT_NE(guide.find("`" + metric + "`"), std::string::npos) << metric;
  EXPECT_NE(guide.find("`cinderlattice check DIR --max-age 26` exits 3"), std::string::npos);
  EXPECT_NE(OneLine(Companion(".", {"check", "--help"}).out).find("3 the latest night is older than --max-age"),
            std::string::npos);
  EXPECT_NE(ManualText("docs/man/cinderlattice.1")
                .find("3 check : the latest night was recorded longer ago than --max-age , or later than now"),
            std::string::npos);
}

// The body of the here-document that `block` writes into `file`.
std::string HereDocument(const std::string& block, const std::string& file) {
  const std::string opening = "cat >" + file + " <<'END'\n";
  const size_t start = block.find(opening);
  if (start == std::string::npos) return "";
  const size_t body = start + opening.size(), end = block.find("\nEND\n", body);
  return end == std::string::npos ? "" : block.substr(body, end + 1 - body);
}

// The settings of a unit file's section, one line each, comments left out.
std::set<std::string> UnitSection(const std::string& unit, const std::string& section) {
  std::set<std::string> lines;
  std::istringstream in(unit);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[", 0) == 0)
      inside = line == "[" + section + "]";
    else if (inside && !line.empty() && line[0] != '#')
      lines.insert(line);
  }
  return lines;
}

// The hub's own units in the league's guide: its service starts the hub's
// cron job's command as the account, confined as the shipped league step
// is but for what becoming another account needs and the folders it may
// write; its path unit watches the inbound that the shipped one watches.
TEST(DocsAgree, TheHubsUnitsAreTheShippedLeagueStepsAsTheAccount) {
  std::string units, cron;
  for (const Block& b : FencedBlocks("docs/guide/league.md")) {
    if (b.kind == "sh machine" && b.text.find("cinderlattice-hub.path") != std::string::npos) units = b.text;
    if (b.text.find("| crontab -u bbs -") != std::string::npos && b.text.find("--relay-to") != std::string::npos)
      cron = b.text;
  }
  const std::string service = HereDocument(units, "/etc/systemd/system/cinderlattice-hub.service"),
                    path = HereDocument(units, "/etc/systemd/system/cinderlattice-hub.path");
  ASSERT_FALSE(service.empty() || path.empty() || cron.empty()) << "the guide has no hub's units or no hub's cron job";
  const std::set<std::string> hub = UnitSection(service, "Service");
  std::set<std::string> shipped =
      UnitSection(ReadFileBytes(Source + "/packaging/systemd/cinderlattice-league@.service.in"), "Service");
  // What running as the account and writing the hub's folders change.
  const std::set<std::string> hubsOwn = {
      "User=bbs",         "Group=bbs",           "CapabilityBoundingSet=",
      "PrivateUsers=yes", "StandardOutput=null", "ReadWritePaths=/var/lib/cinderlattice-hub /var/spool/cinderlattice"};
  const std::set<std::string> shippedOnly = {"CapabilityBoundingSet=CAP_SETUID CAP_SETGID", "SystemCallFilter=@setuid",
                                             "StandardOutput=journal", "ReadWritePaths=%f",
                                             "ReadWritePaths=-/var/www/html/cinderlattice -/var/spool/cinderlattice"};
  std::string command;
  for (const std::string& line : hub)
    if (line.rfind("ExecStart=", 0) == 0)
      command = line.substr(10);
    else
      EXPECT_TRUE(shipped.count(line) ^ hubsOwn.count(line)) << line;
  for (const std::string& line : shipped)
    if (line.rfind("ExecStart=", 0) != 0) {
      EXPECT_TRUE(hub.count(line) ^ shippedOnly.count(line)) << line;
    }
  // The cron job's command, the words between "* * * * *  " and its output's end.
  const size_t job = cron.find("* * * * *  ") + 11;
  EXPECT_EQ("/usr/bin/" + cron.substr(job, cron.find(" >/dev/null'", job) - job), command);
  const std::string shippedPath = ReadFileBytes(Source + "/packaging/systemd/cinderlattice-league@.path.in");
  EXPECT_EQ(UnitSection(path, "Path"), UnitSection(shippedPath, "Path"));
  EXPECT_EQ(UnitSection(path, "Install"), UnitSection(shippedPath, "Install"));
}

}  // namespace
