// A league's boards as boards make them, for the league's benchmarks: each
// a sample world of its own in WORK/boardN with its key, its nights
// recorded and exported as a board's night exports them.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "bench_support.h"

// Boards 1 to `count` of `players` players each; the league file's line of
// each, in order of node.
inline std::vector<std::string> MakeLeagueBoards(const std::string& work, int count, int players) {
  std::vector<std::string> lines;
  for (int node = 1; node <= count; ++node) {
    const std::string board = work + "/board" + std::to_string(node);
    TimedRunIn(work, {COMPANION_PATH, "sample", board, "--records", std::to_string(players + 1), "--humans", "100",
                      "--empty", "0", "--seed", std::to_string(node)});
    TimedRunIn(board, {COMPANION_PATH, "league", "keygen", "--key", "board.key"});
    lines.push_back("node " + std::to_string(node) + " \"Board " + std::to_string(node) + "\" " +
                    ReadWhole(board + "/board.key.pub"));
  }
  return lines;
}

// The league file of the boards whose lines these are.
inline std::string LeagueFileText(const std::vector<std::string>& lines, size_t boards) {
  std::string league = "league Bench League\n";
  for (size_t i = 0; i < boards && i < lines.size(); ++i) league += lines[i];
  return league;
}

// `night` recorded on boards 1 to `count` and each board's packet exported
// into the new folder `packets`.
inline void ExportLeagueNight(const std::string& work, int count, const std::string& night,
                              const std::string& leagueFile, const std::string& packets) {
  ::mkdir(packets.c_str(), 0755);
  for (int node = 1; node <= count; ++node) {
    const std::string board = work + "/board" + std::to_string(node);
    TimedRunIn(board, {COMPANION_PATH, "record", ".", "--night", night});
    TimedRunIn(board, {COMPANION_PATH, "league", "export", ".", "--league-file", leagueFile, "--node",
                       std::to_string(node), "--key", "board.key", "--outbound", packets});
  }
}
