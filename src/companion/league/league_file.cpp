/*
 * Turns league text into one league name and a list of boards, each with a node number, a name and
 * a public key. Each line loses its comment first; then small helpers walk it through a shared
 * position `at`, each starting where the last one stopped, so their order follows the line's
 * layout. The first bad line ends the parse with its number in the error. A file on disk goes
 * through a size-limited read before the same parser, and boards are later found by node number.
 */
#include "companion/league/league_file.h"

#include <set>

#include "common/text_lines.h"
#include "companion/cli/cp437.h"
#include "companion/cli/output.h"
#include "companion/cli/small_file.h"
#include "companion/league/signing.h"

namespace {

// A league file is a line per board; anything this large is not one.
constexpr int64_t MostLeagueFileBytes = 4 * 1024 * 1024;

bool isSpace(char c) { return c == ' ' || c == '\t'; }

void skipSpaces(const std::string& line, size_t& at) {
  while (at < line.size() && isSpace(line[at])) ++at;
}

// The next word, up to a space.
std::string word(const std::string& line, size_t& at) {
  skipSpaces(line, at);
  const size_t start = at;
  while (at < line.size() && !isSpace(line[at])) ++at;
  // Empty when only spaces were left, which the parser uses to detect both blank lines and the end
  // of a line.
  return line.substr(start, at - start);
}

// A line without its comment: `#` outside double quotes starts one.
std::string withoutComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // There are no escapes, so every quote flips the state: `"C# Den"` survives whole, while an
    // unquoted `league C# Den` is cut to `league C`.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

bool goodName(const std::string& name) {
  const int64_t characters = ShowableCharacters(name);
  // A count of zero or below is refused before the cast, so only positive values become size_t.
  return characters > 0 && static_cast<size_t>(characters) <= MostLeagueNameCharacters;
}

bool parseNode(const std::string& text, int64_t& node) {
  // Five digits at most keeps the sum below from overflowing, and refusing a leading zero leaves
  // each node one spelling: `070` fails, `70` passes.
  if (text.empty() || text.size() > 5 || text[0] == '0') return false;
  node = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    node = node * 10 + (c - '0');
  }
  return node >= 1 && node <= MostNode;
}

}  // namespace

bool ParseLeagueFile(const std::string& text, LeagueFile& league, std::string& error) {
  // Drops earlier contents; after a failure the league may hold the lines parsed so far, so use it
  // only on true.
  league = LeagueFile();
  std::set<int64_t> nodes;
  std::set<std::string> keys;
  size_t start = 0;
  std::string line;
  for (int number = 1; NextLine(text, start, line); ++number) {
    line = withoutComment(line);
    const auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    size_t at = 0;
    const std::string keyword = word(line, at);
    if (keyword.empty()) continue;
    if (keyword == "league") {
      // An empty name means no league line yet, which holds because goodName refuses empty names.
      if (!league.name.empty()) return bad("a second league line");
      skipSpaces(line, at);
      std::string name = line.substr(at);
      while (!name.empty() && isSpace(name.back())) name.pop_back();
      if (!goodName(name))
        return bad("the league's name must be 1 to " + std::to_string(MostLeagueNameCharacters) +
                   " characters of UTF-8 text");
      league.name = name;
      continue;
    }
    if (keyword != "node") return bad("'" + keyword + "' is neither a league nor a node line");
    LeagueBoard board;
    if (!parseNode(word(line, at), board.node))
      return bad("a node line is: node N \"BOARD NAME\" PUBLICKEY, N a whole number from 1 to 65535");
    skipSpaces(line, at);
    // npos covers both a missing opening quote and a missing closing one.
    const size_t close = at < line.size() && line[at] == '"' ? line.find('"', at + 1) : std::string::npos;
    if (close == std::string::npos)
      return bad("node " + std::to_string(board.node) + ": its board's name in double quotes");
    board.name = line.substr(at + 1, close - at - 1);
    if (!goodName(board.name))
      return bad("node " + std::to_string(board.node) + ": a board's name must be 1 to " +
                 std::to_string(MostLeagueNameCharacters) + " characters of UTF-8 text");
    at = close + 1;
    const std::string key = word(line, at);
    if (!FromBase64(key, board.publicKey) || board.publicKey.size() != PublicKeyBytes)
      return bad("node " + std::to_string(board.node) + ": the public key is the one line of its board's .pub file");
    if (!word(line, at).empty()) return bad("node " + std::to_string(board.node) + ": more after its public key");
    if (!nodes.insert(board.node).second) return bad("node " + std::to_string(board.node) + " a second time");
    // One key, one board: a board may not speak as two.
    if (!keys.insert(board.publicKey).second)
      return bad("node " + std::to_string(board.node) + ": the public key of another node");
    // Reached only after every check, so node numbers in the list are unique.
    league.boards.push_back(board);
  }
  if (league.name.empty()) {
    error = "no league line (league NAME)";
    return false;
  }
  if (league.boards.empty()) {
    error = "no node lines (node N \"BOARD NAME\" PUBLICKEY)";
    return false;
  }
  return true;
}

bool ReadLeagueFile(const std::string& path, LeagueFile& league, std::string& error) {
  std::string text;
  int osError = 0;
  switch (ReadSmallFile(path, MostLeagueFileBytes, text, osError)) {
    case SmallFileRead: return ParseLeagueFile(text, league, error);
    case SmallFileMissing: error = "no such league file"; return false;
    case SmallFileTooLarge: error = "too large for a league file"; return false;
    // Only this outcome reports the system's reason, below.
    case SmallFileFailed: break;
  }
  error = "cannot read: " + SystemReason(osError);
  return false;
}

// The pointer refers into `league` itself, so it must not outlive it or a change to its boards;
// null means no such node.
const LeagueBoard* BoardOf(const LeagueFile& league, int64_t node) {
  for (const LeagueBoard& board : league.boards)
    if (board.node == node) return &board;
  return nullptr;
}
