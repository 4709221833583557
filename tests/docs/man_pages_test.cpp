// The man pages as a reader gets them: lint finds nothing in any page, no
// words run together once rendered, and User.dat(5)'s layout table is the
// record's own layout, with each field written by whom the page says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string Source = CINDERLATTICE_SOURCE_DIR;

// Every page under docs/man, by its path from the top of the tree.
std::vector<std::string> EveryManPage() {
  std::set<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(Source + "/docs/man"))
    pages.insert("docs/man/" + entry.path().filename().string());
  return {pages.begin(), pages.end()};
}

// The page as man shows it at a fixed width, as plain text: no bold or
// underline, no hyphenation, tables laid out by tbl.
std::string Rendered(const std::string& page) {
  const RunResult r =
      RunIn(Source, {"groff", "-t", "-man", "-Tutf8", "-rLL=80n", "-rHY=0", "-P-cbou", Source + "/" + page});
  EXPECT_EQ(r.status, 0) << page << ": " << r.err;
  return r.out;
}

// A macro line's arguments as groff splits them: at spaces, except inside
// double quotes, where "" is one quote.
std::vector<std::string> MacroArguments(const std::string& line) {
  std::vector<std::string> args;
  size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          arg += line[i];
        }
      }
    } else {
      while (i < line.size() && line[i] != ' ') arg += line[i++];
    }
    args.push_back(arg);
  }
  return args;
}

// The runs of ASCII letters and digits in `text`.
void AddRuns(const std::string& text, std::set<std::string>& runs) {
  std::string run;
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      run += c;
    } else if (!run.empty()) {
      runs.insert(run);
      run.clear();
    }
  }
}

// Source text as groff draws it, near enough for its words: a font change
// and \& draw nothing, \- and \e their characters, any other named
// character or string something that is no letter.
std::string Drawn(const std::string& text) {
  std::string drawn;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      drawn += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'f') {  // \fB, \f(CW, \f[B]
      if (i + 1 < text.size() && text[i + 1] == '(')
        i += 3;
      else if (i + 1 < text.size() && text[i + 1] == '[')
        i = text.find(']', i);
      else
        ++i;
    } else if (c == '&' || c == 'c') {
    } else if (c == '-' || c == 'e') {
      drawn += c == '-' ? '-' : '\\';
    } else if (c == '(') {
      i += 2;
      drawn += ' ';
    } else if (c == '[') {
      i = text.find(']', i);
      drawn += ' ';
    } else if (c == '*') {
      i += i + 1 < text.size() && text[i + 1] == '(' ? 3 : 1;
      drawn += ' ';
    } else {
      drawn += ' ';  // "\ ", \% and the like
    }
    if (i == std::string::npos) break;
  }
  return drawn;
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// An alternating macro's arguments run together by design. Where a word of
// one ends and a word of the next begins, the two are shown as one; that is
// the writer's intent only for a literal joined to a placeholder, an italic
// argument in capitals (.BI cl NODE), never for running text.
void AddJoinedRuns(const std::string& macro, const std::vector<std::string>& args, std::set<std::string>& runs) {
  static const std::set<std::string> Alternating = {".BR", ".RB", ".BI", ".IB", ".IR", ".RI"};
  if (!Alternating.count(macro)) return;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string left = Drawn(args[i]), right = Drawn(args[i + 1]);
    if (left.empty() || right.empty() || !IsAlnum(left.back()) || !IsAlnum(right.front())) continue;
    const std::string& italic = macro[1 + i % 2] == 'I' ? left : right;
    if (macro.find('I') == std::string::npos ||
        std::any_of(italic.begin(), italic.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
      continue;
    size_t from = left.size(), to = 0;
    while (from > 0 && IsAlnum(left[from - 1])) --from;
    while (to < right.size() && IsAlnum(right[to])) ++to;
    runs.insert(left.substr(from) + right.substr(0, to));
  }
}

// Every run of letters and digits the page's source holds, each macro
// argument on its own: what the rendered page may show as one word.
std::set<std::string> SourceRuns(const std::string& page) {
  std::set<std::string> runs;
  std::istringstream in(ReadFileBytes(Source + "/" + page));
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, ".\\\"") == 0 || line.compare(0, 3, "'\\\"") == 0) continue;
    if (line == ".TS" || line == ".TE") {
      table = line == ".TS";
      continue;
    }
    if (table) {
      for (char& c : line)
        if (c == ';') c = ' ';  // the cell separator, drawn as columns
      AddRuns(Drawn(line), runs);
    } else if (!line.empty() && line[0] == '.') {
      const std::vector<std::string> args = MacroArguments(line);
      for (const std::string& arg : args) AddRuns(Drawn(arg), runs);
      AddJoinedRuns(line.substr(0, line.find(' ')), args, runs);
    } else {
      AddRuns(Drawn(line), runs);
    }
  }
  return runs;
}

TEST(ManPages, LintFindsNothing) {
  REQUIRE_TOOL("mandoc");
  REQUIRE_TOOL("groff");
  const std::vector<std::string> pages = EveryManPage();
  EXPECT_GE(pages.size(), 3u);
  for (const std::string& page : pages) {
    const RunResult lint = RunIn(Source, {"mandoc", "-T", "lint", "-W", "warning", page});
    EXPECT_EQ(lint.status, 0) << page;
    EXPECT_EQ(lint.out + lint.err, "") << page;
    const RunResult groff = RunIn(Source, {"groff", "-t", "-man", "-ww", "-z", "-Tutf8", page});
    EXPECT_EQ(groff.status, 0) << page;
    EXPECT_EQ(groff.out + groff.err, "") << page;
  }
}

// A word of the rendered page that no source word is: words that ran
// together, most often a bold or italic word and the running text after
// it, passed to an alternating macro such as .BR as more arguments.
TEST(ManPages, RenderedWordsAreTheSourcesWords) {
  REQUIRE_TOOL("groff");
  for (const std::string& page : EveryManPage()) {
    const std::set<std::string> source = SourceRuns(page);
    std::istringstream rendered(Rendered(page));
    for (std::string line; std::getline(rendered, line);) {
      std::set<std::string> shown;
      AddRuns(line, shown);
      for (const std::string& word : shown)
        EXPECT_TRUE(source.count(word)) << page << ": '" << word << "' is no word of the source:\n" << line;
    }
  }
}

// The record's fields as the code lays them out, for the page to match.
struct Field {
  std::string name;
  size_t offset, bytes;
  std::string type;  // as the page's Type column writes it
};

std::string TypeOf(const LeU16&) { return "unsigned 16-bit"; }
std::string TypeOf(const LeI32&) { return "signed 32-bit"; }
template <int M>
std::string TypeOf(const ShortString<M>&) {
  return "text, " + std::to_string(M);
}
template <typename T, size_t N>
std::string TypeOf(const T (&)[N]) {
  return std::to_string(N) + " \\(mu " + TypeOf(T{});
}

#define RECORD_FIELD(f) \
  Field { #f, offsetof(EntityRecord, f), sizeof(EntityRecord::f), TypeOf(EntityRecord{}.f) }
const std::vector<Field> CodeFields = {
    RECORD_FIELD(Name),  RECORD_FIELD(LongText), RECORD_FIELD(GameIp), RECORD_FIELD(Info1),      RECORD_FIELD(Info2),
    RECORD_FIELD(Info3), RECORD_FIELD(Kind),     RECORD_FIELD(Info4),  RECORD_FIELD(DatePlayed), RECORD_FIELD(Stat1),
    RECORD_FIELD(Score), RECORD_FIELD(Quota),    RECORD_FIELD(Cash),   RECORD_FIELD(Stat2),      RECORD_FIELD(Stat3),
    RECORD_FIELD(Stat4), RECORD_FIELD(Stat5),    RECORD_FIELD(Stat6),  RECORD_FIELD(Amounts),    RECORD_FIELD(Stat7),
    RECORD_FIELD(Stat8), RECORD_FIELD(Stat9),    RECORD_FIELD(Stat10), RECORD_FIELD(Stat11),     RECORD_FIELD(Tail)};
#undef RECORD_FIELD

struct PageRow {
  Field field;
  std::string writes;  // the Maintenance column
};

// The rows of User.dat(5)'s layout table, below its heading row.
std::vector<PageRow> LayoutTable() {
  std::vector<PageRow> rows;
  std::istringstream in(ReadFileBytes(Source + "/docs/man/User.dat.5"));
  bool table = false, format = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".TS") table = format = true;
    if (line == ".TE") table = false;
    if (!table || line == ".TS" || line == "_") continue;
    if (format) {
      format = line.back() != '.';  // options and formats end with a full stop
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream cellsIn(line);
    for (std::string cell; std::getline(cellsIn, cell, ';');) cells.push_back(cell);
    if (cells.size() != 5 || cells[0] == "Offset") continue;
    rows.push_back({{cells[3], std::stoul(cells[0]), std::stoul(cells[1]), cells[2]}, cells[4]});
  }
  return rows;
}

TEST(RecordPage, LayoutTableIsTheRecordsLayout) {
  // The code's fields cover the record, each after the one before.
  size_t end = 0;
  for (const Field& f : CodeFields) {
    EXPECT_EQ(f.offset, end) << f.name;
    end = f.offset + f.bytes;
  }
  EXPECT_EQ(end, static_cast<size_t>(RecordSize));

  const std::vector<PageRow> rows = LayoutTable();
  ASSERT_EQ(rows.size(), CodeFields.size()) << "docs/man/User.dat.5: its layout table";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Field& page = rows[i].field;
    const Field& code = CodeFields[i];
    EXPECT_EQ(page.name, code.name);
    EXPECT_EQ(page.offset, code.offset) << code.name;
    EXPECT_EQ(page.bytes, code.bytes) << code.name;
    EXPECT_EQ(page.type, code.type) << code.name;
  }
  const std::string text = ReadFileBytes(Source + "/docs/man/User.dat.5");
  EXPECT_NE(text.find("records of " + std::to_string(RecordSize) + " bytes"), std::string::npos);
}

// One record of each sort, every byte but the texts' lengths and the kind
// the same fill: after a run, a field has changed exactly where the page's
// Maintenance column says the run writes it for that sort.
TEST(RecordPage, MaintenanceWritesTheFieldsThePageSays) {
  const std::vector<PageRow> rows = LayoutTable();
  ASSERT_EQ(rows.size(), CodeFields.size());
  struct Sort {
    const char* what;
    int64_t index;
    const char* marked;  // the word in the column that names it, or nullptr
  };
  const std::vector<EntityRecord> records = {FilledRecord(KindHuman, 0x5A), FilledRecord(KindEmpty, 0x5A),
                                             FilledRecord(KindNetwork, 0x5A), FilledRecord(KindHacker, 0x5A),
                                             FilledRecord(7, 0x5A)};
  const Sort sorts[] = {{"record 0", 0, nullptr},     {"a player", 1, "players"},  {"an empty slot", 2, nullptr},
                        {"a network", 3, "entities"}, {"a hacker", 4, "entities"}, {"kind 7", 5, "entities"}};
  const std::string before = GameFile(records);
  const MaintainedFiles after = MaintainWorld(before);
  ASSERT_EQ(after.run.status, 0) << after.run.out;
  ASSERT_EQ(after.game.size(), before.size());
  for (const Sort& sort : sorts)
    for (const PageRow& row : rows) {
      const size_t at = static_cast<size_t>(sort.index) * RecordSize + row.field.offset;
      const bool changed = before.compare(at, row.field.bytes, after.game, at, row.field.bytes) != 0;
      const bool written = sort.marked && row.writes.find(sort.marked) != std::string::npos;
      EXPECT_EQ(changed, written) << row.field.name << " of " << sort.what;
    }
}

// The page's examples read record 1's score from the bytes and from dump;
// both give the score the record holds.
TEST(RecordPage, ExamplesReadTheScoreAtItsOffset) {
  REQUIRE_TOOL("jq");
  ScratchDir dir;
  ASSERT_EQ(Companion(dir.path, {"sample", dir / "game", "--records", "50", "--humans", "98"}).status, 0);
  const int32_t score = Get(RecordAt(ReadFileBytes(dir / "game/User.dat"), 1).Score);
  ASSERT_NE(score, 0) << "record 1 is no player with a score";
  std::istringstream in(ReadFileBytes(Source + "/docs/man/User.dat.5"));
  std::vector<std::string> commands;
  bool example = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".nf" || line == ".fi") example = line == ".nf";
    if (example && line != ".nf") commands.push_back(GroffDrawn(line));
  }
  ASSERT_EQ(commands.size(), 2u);
  const std::string path = "PATH=" + CompanionPath().substr(0, CompanionPath().rfind('/')) + ":$PATH; ";
  for (std::string command : commands) {
    const std::string from = "/srv/bbs/doors/cinderlattice";
    command.replace(command.find(from), from.size(), dir / "game");
    const RunResult r = RunIn(dir.path, {"sh", "-c", path + command});
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    std::istringstream shown(r.out);
    int64_t value = 0;
    EXPECT_TRUE(shown >> value) << command << ": " << r.out;
    EXPECT_EQ(value, score) << command;
  }
}

}  // namespace
