// The league's pages against the league's size: 200 boards of 10,000
// players each, two nights of each taken into one league history by the
// league's store (as import takes them, without the packets' files), then
// the peak memory and wall time of `scores --league --top 100` and of every
// league page, each of this build and, as the anchor in the same run, of
// the build in BASE (its whole league page, which was every league page
// there was). The memory should stay that of the rows shown and of one
// board, whatever the boards.
// Usage: league_pages_memory [BASE] [DIR]
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "companion/league/store.h"

namespace {

constexpr int Boards = 200;
constexpr int Players = 10000;

// The league history, two nights of every board, a board's players held
// one packet at a time. Scores repeat, so that ranks are shared.
bool makeLeague(const std::string& path) {
  std::string error;
  const HistoryHandle history = OpenLeagueHistory(path, HistoryWriting, error);
  if (!history) return std::fprintf(stderr, "%s\n", error.c_str()), false;
  uint32_t seed = 12345;
  for (const char* night : {"2026-12-20", "2026-12-21"}) {
    const bool taken = TakePackets(
        *history, Boards,
        [&](size_t i, LeaguePacket& p, std::string&) {
          p.league = "Bench League";
          p.node = static_cast<int64_t>(i) + 1;
          p.night = night;
          p.sequence = night[9] == '0' ? 1 : 2;
          p.board = "Board " + std::to_string(p.node);
          for (int n = 0; n < Players; ++n) {
            seed = seed * 1103515245 + 12345;
            p.players.push_back({"Player-" + std::to_string(1000000 + n), static_cast<int32_t>(seed >> 12), 5});
          }
          return true;
        },
        1767225600, error);
    if (!taken) return std::fprintf(stderr, "%s\n", error.c_str()), false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? std::string(argv[1]) + "/cinderlattice" : "";
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/league-pages-XXXXXX", argc > 2 ? argv[2] : "/tmp");
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern, league = dir + "/league.sqlite";
  if (!makeLeague(league)) return 1;
  // The child's peak counts the parent's memory until it has started the program.
  malloc_trim(0);
  std::printf("| measure | build | time (s) | peak RSS (MiB) |\n|---|---|---:|---:|\n");
  const auto measure = [&](const char* what, const char* build, const std::string& program,
                           const std::vector<std::string>& words) {
    const MeasuredRun m = MeasuredRunOf(program, words);
    std::printf("| %s | %s | %.2f | %.1f |\n", what, build, m.seconds, static_cast<double>(m.peakKib) / 1024);
    if (m.status != 0) std::printf("(ended with status %d)\n", m.status);
    std::fflush(stdout);
  };
  const std::vector<std::string> top = {"scores", "--league", league,     "--format",       "html",
                                        "--top",  "100",      "--output", dir + "/top.html"};
  ::mkdir((dir + "/web").c_str(), 0755);
  if (!base.empty()) measure("`scores --league --top 100`", "base", base, top);
  measure("`scores --league --top 100`", "this", COMPANION_PATH, top);
  if (!base.empty())
    measure("every league page (the whole page)", "base", base,
            {"scores", "--league", league, "--format", "html", "--output", dir + "/whole.html"});
  measure("every league page (`--publish`, best 100 and 200 boards' pages)", "this", COMPANION_PATH,
          {"scores", "--league", league, "--publish", dir + "/web"});
  uintmax_t bytes = 0;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/web")) bytes += entry.file_size(), ++files;
  std::printf("\npublished %zu files, %.1f MiB; league history %.1f MiB\n", files,
              static_cast<double>(bytes) / (1 << 20),
              static_cast<double>(std::filesystem::file_size(league)) / (1 << 20));
  std::filesystem::remove_all(dir);
  return 0;
}
