// League benchmark. Fifty boards of 10,000 players each, every one made
// as a board makes it (a sample world, its nights recorded, its key made
// and its nights exported); two nights of the fifty packets each taken into
// a league history; then, REPEATS times on a copy of it, the whole
// `cinderlattice league import` of a third night's fifty packets (which
// lets the first night's players go), the league's page of its 100 best
// from the two nights kept, and its whole page, every player of every board
// with their moves, as the night publishes it; and the size of a packet.
// Usage: league_bench [REPEATS]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "league_boards.h"

namespace {

constexpr int Boards = 50;
constexpr int Players = 10000;

long fileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

void run(const std::string& dir, const std::vector<std::string>& argv) { TimedRunIn(dir, argv); }

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
  char pattern[] = "/tmp/league-bench-XXXXXX";
  const std::string work = ::mkdtemp(pattern);
  const std::string companion = COMPANION_PATH;
  WriteWhole(work + "/league.txt", LeagueFileText(MakeLeagueBoards(work, Boards, Players), Boards));
  const std::vector<std::string> nights = {"2026-12-20", "2026-12-21", "2026-12-22"};
  for (const std::string& night : nights) {
    const std::string packets = work + "/packets-" + night;
    ExportLeagueNight(work, Boards, night, work + "/league.txt", packets);
    if (night == nights.back()) break;
    run(work, {companion, "league", "import", "--league-file", work + "/league.txt", "--inbound", packets,
               "--league-history", work + "/base.sqlite"});
  }
  std::vector<double> imports, pages, wholePages;
  for (int round = 0; round < repeats; ++round) {
    const std::string inbound = work + "/in" + std::to_string(round),
                      history = work + "/league" + std::to_string(round) + ".sqlite";
    run(work, {"/bin/cp", "-r", work + "/packets-" + nights.back(), inbound});
    run(work, {"/bin/cp", work + "/base.sqlite", history});
    imports.push_back(TimedRunIn(work, {companion, "league", "import", "--league-file", work + "/league.txt",
                                        "--inbound", inbound, "--league-history", history}));
    pages.push_back(TimedRunIn(work, {companion, "scores", "--league", history, "--format", "html", "--top", "100",
                                      "--output", work + "/league.html"}));
    wholePages.push_back(TimedRunIn(
        work, {companion, "scores", "--league", history, "--format", "html", "--output", work + "/whole.html"}));
  }
  long packet = 0;
  for (const auto& entry : std::filesystem::directory_iterator(work + "/packets-" + nights.back()))
    if (entry.path().filename().string().rfind("cl1-", 0) == 0) packet = fileSize(entry.path().string());
  std::printf(
      "| boards | players each | import of a night (ms) | page, --top 100 (ms) | whole page (ms) | a packet (KiB) | "
      "league history (KiB) |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
  std::printf("| %d | %d | %.1f | %.1f | %.1f | %.1f | %ld |\n", Boards, Players, Median(imports) * 1000,
              Median(pages) * 1000, Median(wholePages) * 1000, static_cast<double>(packet) / 1024,
              fileSize(work + "/league0.sqlite") / 1024);
  run("/", {"/bin/rm", "-rf", work});
  return 0;
}
