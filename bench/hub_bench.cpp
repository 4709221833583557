// The hub's benchmark. A hundred boards of 10,000 players each, made as
// boards make them; for 25, 50 and 100 of them, the hub's league history
// takes one night of their packets, then, REPEATS times on a copy of it,
// the hub's `league import` of the next night's packets, once with a
// --relay-to for each board's box (each packet then written into every box
// but its maker's) and once without. Prints the median wall time and peak
// resident memory of each, and the bytes the relaying import handed to
// write calls, from the kernel's accounting of the child: the bytes
// relayed grow as the square of the boards. With BASE, a build folder, its
// `cinderlattice` relays too in the same rounds, as the anchor.
// Usage: hub_bench [REPEATS] [BASE] [DIR]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "league_boards.h"

namespace {

constexpr int MostBoards = 100;
constexpr int Players = 10000;

namespace fs = std::filesystem;

// The packets of boards 1 to `boards` in `from`, copied into the new folder
// `to`; their bytes.
long long copyPackets(const std::string& from, int boards, const std::string& to) {
  fs::create_directory(to);
  long long bytes = 0;
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    // clNODE-NIGHT-SEQUENCE.league
    if (std::atoi(name.c_str() + 2) > boards) continue;
    fs::copy_file(entry.path(), to + "/" + name);
    bytes += static_cast<long long>(entry.file_size());
  }
  return bytes;
}

MeasuredRun measured(const std::vector<std::string>& words, const std::string& program = COMPANION_PATH) {
  // The disk's backlog of the round before is not this run's to write.
  ::sync();
  const MeasuredRun m = MeasuredRunOf(program, words);
  if (m.status != 0) {
    std::fprintf(stderr, "league import ended with status %d\n", m.status);
    std::exit(1);
  }
  return m;
}

double medianSeconds(const std::vector<MeasuredRun>& runs) {
  std::vector<double> values;
  for (const MeasuredRun& m : runs) values.push_back(m.seconds);
  return Median(values);
}

double medianPeakMib(const std::vector<MeasuredRun>& runs) {
  std::vector<double> values;
  for (const MeasuredRun& m : runs) values.push_back(static_cast<double>(m.peakKib) / 1024);
  return Median(values);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::string anchor = argc > 2 ? std::string(argv[2]) + "/cinderlattice" : "";
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/hub-bench-XXXXXX", argc > 3 ? argv[3] : "/tmp");
  if (!::mkdtemp(pattern)) return 1;
  const std::string work = pattern;
  const std::vector<std::string> lines = MakeLeagueBoards(work, MostBoards, Players);
  WriteWhole(work + "/league.txt", LeagueFileText(lines, MostBoards));
  ExportLeagueNight(work, MostBoards, "2026-12-20", work + "/league.txt", work + "/night1");
  ExportLeagueNight(work, MostBoards, "2026-12-21", work + "/league.txt", work + "/night2");
  std::printf(
      "| boards | relayed writes | relayed (MiB) | without relaying: time (s) | peak RSS (MiB) | relaying: time (s) | "
      "peak RSS (MiB) | written (MiB) |%s\n|---:|---:|---:|---:|---:|---:|---:|---:|%s\n",
      anchor.empty() ? "" : " relaying, BASE: time (s) | peak RSS (MiB) |", anchor.empty() ? "" : "---:|---:|");
  for (const int boards : {25, 50, 100}) {
    const std::string tag = std::to_string(boards), league = work + "/league" + tag + ".txt",
                      base = work + "/hub" + tag + ".sqlite";
    WriteWhole(league, LeagueFileText(lines, static_cast<size_t>(boards)));
    copyPackets(work + "/night1", boards, work + "/in");
    measured({"league", "import", "--league-file", league, "--inbound", work + "/in", "--league-history", base});
    fs::remove_all(work + "/in");
    std::vector<MeasuredRun> plain, relaying, based;
    long long packetBytes = 0;
    for (int round = 0; round < repeats; ++round)
      for (const int kind : {0, 1, 2}) {
        // 0 without relaying, 1 relaying, 2 relaying with BASE's build
        const bool relays = kind > 0;
        if (kind == 2 && anchor.empty()) continue;
        const std::string in = work + "/in", boxes = work + "/boxes", history = work + "/round.sqlite";
        packetBytes = copyPackets(work + "/night2", boards, in);
        fs::copy_file(base, history, fs::copy_options::overwrite_existing);
        std::vector<std::string> words = {"league",    "import", "--league-file",    league,
                                          "--inbound", in,       "--league-history", history};
        fs::create_directory(boxes);
        for (int node = 1; relays && node <= boards; ++node) {
          const std::string box = boxes + "/to-" + std::to_string(node);
          fs::create_directory(box);
          words.insert(words.end(), {"--relay-to", std::to_string(node) + "=" + box});
        }
        (kind == 0   ? plain
         : kind == 1 ? relaying
                     : based)
            .push_back(measured(words, kind == 2 ? anchor : COMPANION_PATH));
        // Every packet in every box but its maker's, or the run meant nothing.
        for (int node = 1; relays && node <= boards; ++node) {
          const auto held = std::distance(fs::directory_iterator(boxes + "/to-" + std::to_string(node)), {});
          if (held != boards - 1) {
            std::fprintf(stderr, "the box of node %d holds %ld packets, not %d\n", node, static_cast<long>(held),
                         boards - 1);
            return 1;
          }
        }
        fs::remove_all(in);
        fs::remove_all(boxes);
      }
    std::printf("| %d | %d | %.0f | %.2f | %.1f | %.2f | %.1f | %.0f |", boards, boards * (boards - 1),
                static_cast<double>(packetBytes * (boards - 1)) / (1 << 20), medianSeconds(plain), medianPeakMib(plain),
                medianSeconds(relaying), medianPeakMib(relaying),
                static_cast<double>(relaying.front().bytesWritten) / (1 << 20));
    if (!based.empty()) std::printf(" %.2f | %.1f |", medianSeconds(based), medianPeakMib(based));
    std::printf("\n");
    std::fflush(stdout);
  }
  fs::remove_all(work);
  return 0;
}
