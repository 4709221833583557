// Opens an arbitrary file as the history and reads it every way the
// commands do: the nights and their counts, every night whole, the moves
// over the last nights, the ranks, the players alone and their runs, the
// hall of fame, the page's night, the check; and as a league history. Any
// input must end in an answer or a refusal, never a crash, a hang or a
// leak; and a night that reads back must be one a history could hold.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "companion/cli/cp437.h"
#include "companion/cli/night.h"
#include "companion/history/store.h"
#include "companion/league/store.h"
#include "companion/night/reading.h"
#include "companion/night/series.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

const std::string& scratch() {
  static const std::string dir = [] {
    char name[] = "/tmp/history-fuzz-XXXXXX";
    check(::mkdtemp(name) != nullptr, "a scratch directory");
    return std::string(name);
  }();
  return dir;
}

void readEveryWay(const std::string& path) {
  std::string error;
  const HistoryHandle history = OpenHistory(path, HistoryReading, error);
  if (!history) {
    check(!error.empty(), "a refusal says why");
    return;
  }
  std::vector<NightTotals> nights;
  if (!ReadNightTotals(*history, nights, error)) return;
  for (size_t i = 0; i < nights.size(); ++i) {
    check(IsNightDate(nights[i].night), "nights are dates");
    check(i == 0 || nights[i - 1].night < nights[i].night, "nights in order");
  }
  std::string visited;
  VisitNights(
      *history, "", "",
      [&](const std::string& night, const std::vector<Standing>& players) {
        check(night > visited, "each night once, in order");
        visited = night;
        for (size_t i = 1; i < players.size(); ++i) check(players[i - 1].record < players[i].record, "one a record");
      },
      error);
  if (!nights.empty()) {
    const size_t last = nights.size() - 1;
    VisitNightMoves(
        *history, nights, last > 3 ? last - 3 : 0, last,
        [&](const std::string&, const std::vector<PlayerMoves>& players) {
          for (size_t i = 1; i < players.size(); ++i) check(players[i - 1].rank <= players[i].rank, "ranked");
        },
        error);
    // And one night alone, as `history --night` reads it.
    VisitNightMoves(
        *history, nights, last, last,
        [&](const std::string&, const std::vector<PlayerMoves>& players) {
          for (size_t i = 1; i < players.size(); ++i) check(players[i - 1].rank <= players[i].rank, "ranked");
        },
        error);
  }
  // Each night's ranks, and the first few players alone, as history
  // --player and the player pages read them.
  if (HoldsRanks(*history)) {
    std::vector<int32_t> ranks;
    for (const NightTotals& night : nights)
      if (ReadRanks(*history, night.night, ranks, error))
        for (size_t i = 1; i < ranks.size(); ++i) check(ranks[i - 1] >= ranks[i], "ranks best first");
    std::vector<PlayerKey> players;
    VisitPlayers(
        *history,
        [&](int64_t record, const std::string& name) {
          check(players.empty() || players.back() < PlayerKey(record, name), "players in order");
          if (players.size() < 4) players.push_back({record, name});
        },
        error);
    // Each alone, as its chain of runs gives them: oldest first, each
    // within itself, and the run before a night one that began before it.
    for (const PlayerKey& player : players) {
      std::string ended;
      VisitPlayerRuns(
          *history, player.first, player.second, "", "",
          [&](const std::string& first, const std::string& last, const Standing&) {
            check(first <= last && first > ended, "a player's runs in order");
            ended = last;
          },
          error);
      bool found = false;
      std::string first, last;
      Standing standing;
      if (ReadRunBefore(*history, player.first, player.second, "2026-06-01", found, first, last, standing, error) &&
          found)
        check(first < "2026-06-01" && first <= last, "the run before a night");
    }
    std::vector<std::vector<PlayerNight>> series;
    if (!nights.empty() && ReadPlayerNights(*history, nights, nights.size() - 1, players, series, error))
      for (const auto& one : series)
        for (size_t at = 0; at < one.size(); ++at) {
          check(one[at].rank >= 1, "a rank");
          check(at == 0 || one[at - 1].night < one[at].night, "a player's nights in order");
          MovesOn(one, at);
        }
  }
  std::vector<BestScore> fame;
  ReadHallOfFame(*history, 10, fame, error);
  check(fame.size() <= 10, "ten at most");
  VisitLastNightsBefore(
      *history, "2026-06-01",
      [](int64_t, const std::string&, const std::string& night) { check(IsNightDate(night), "a night"); }, error);
  std::vector<std::string> problems;
  CheckHistoryFile(*history, "2026-12-25", problems, error);
}

// The same file as a league history, read as its page and its import read it.
void readAsLeague(const std::string& path) {
  std::string error;
  const HistoryHandle league = OpenLeagueHistory(path, HistoryReading, error);
  if (!league) {
    check(!error.empty(), "a refusal says why");
    return;
  }
  std::map<int64_t, NodeSent> sent;
  if (ReadNodesSent(*league, sent, error))
    for (const auto& node : sent) check(IsNightDate(node.second.night), "a node's night");
  std::vector<LeagueNode> nodes;
  if (!ReadLeagueNodes(*league, nodes, error)) return;
  for (size_t i = 0; i < nodes.size(); ++i) {
    check(i == 0 || nodes[i - 1].node < nodes[i].node, "nodes in order");
    check(!nodes[i].hasPrevious || nodes[i].previous.night < nodes[i].latest.night, "the latest night last");
    for (const LeaguePlayer& p : nodes[i].latest.players) check(ShowableCharacters(p.name) >= 0, "names that show");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scratch() + "/history.sqlite";
  ::unlink((path + "-journal").c_str());
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr, "the input written");
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  // Memory that SQLite cannot have, for what a file claims, ends a
  // command as memory running out does: main catches it and says so.
  try {
    readEveryWay(path);
    // And as a page shows it, opened afresh.
    HistoryNight night;
    HistoryNightWanted wanted;
    wanted.top = 20;
    wanted.stories = wanted.standings = true;
    std::string error;
    ReadHistoryNight(path, wanted, night, error);
    readAsLeague(path);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
