// The companion's time and memory against the size of the world it reads:
// `check` and `scores` over sparse game files of growing size (all empty
// slots, so the disk holds almost nothing), then `scores` in each format over
// worlds full of players made by `cinderlattice sample`, once as made and
// once with every score tied at 0. Prints the wall time and the peak
// resident memory of each run, read from the kernel's accounting of the child.
// Usage: companion_memory [DIR] [PLAYERS...]
//   DIR holds the files (default /tmp); PLAYERS the sizes of the full worlds
//   (default 100000 1000000).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

MeasuredRun runCompanion(const std::vector<std::string>& words) { return MeasuredRunOf(COMPANION_PATH, words); }

// Every record's score set to 0: the worst case for ranking with ties.
bool tieEveryScore(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  std::vector<char> chunk(220 * 4096);
  for (off_t at = 0; at < size; at += static_cast<off_t>(chunk.size())) {
    const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
    if (got <= 0) break;
    for (ssize_t record = at == 0 ? 220 : 0; record + 110 <= got; record += 220)  // record 0 stays as made
      for (int i = 0; i < 4; ++i) chunk[static_cast<size_t>(record + 106 + i)] = 0;
    if (::pwrite(fd, chunk.data(), static_cast<size_t>(got), at) != got) return false;
  }
  return ::close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/companion-memory-XXXXXX", argc > 1 ? argv[1] : "/tmp");
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern, world = dir + "/User.dat";
  std::vector<long long> players;
  for (int i = 2; i < argc; ++i) players.push_back(std::atoll(argv[i]));
  if (players.empty()) players = {100'000, 1'000'000};

  std::printf("| command | world | records | time (s) | peak RSS (KiB) |\n|---|---|---:|---:|---:|\n");
  for (const long long megabytes : {1LL, 100LL, 1000LL, 4600LL}) {
    const long long size = megabytes * 1000 * 1000;
    const int fd = ::open(world.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0) return 1;
    ::close(fd);
    for (const char* command : {"check", "scores"}) {
      const MeasuredRun m = runCompanion({command, dir});
      std::printf("| %s | empty slots, %lld MB | %lld | %.2f | %ld |\n", command, megabytes, size / 220, m.seconds,
                  m.peakKib);
    }
  }
  for (const long long count : players) {
    ::unlink(world.c_str());
    const MeasuredRun made =
        runCompanion({"sample", dir, "--records", std::to_string(count + 1), "--humans", "100", "--empty", "0"});
    if (made.status != 0) return 1;
    // The night recorded into a new history, then the next night, the
    // same: every player's run goes on.
    const std::string history = dir + "/history.sqlite";
    ::unlink(history.c_str());
    for (const char* night : {"2026-01-01", "2026-01-02"}) {
      const MeasuredRun m = runCompanion({"record", dir, "--history", history, "--night", night});
      if (m.status != 0) return 1;
      std::printf("| record, %s night | %lld players | %lld | %.2f | %ld |\n",
                  std::string(night) == "2026-01-01" ? "a first" : "an unchanged", count, count + 1, m.seconds,
                  m.peakKib);
    }
    ::unlink(history.c_str());
    for (const bool tied : {false, true}) {
      if (tied && !tieEveryScore(world)) return 1;
      for (const char* format : {"text", "utf8", "ansi", "html"}) {
        if (tied && std::string(format) != "text" && std::string(format) != "html") continue;
        const MeasuredRun m = runCompanion({"scores", dir, "--format", format});
        if (m.status != 0) return 1;
        std::printf("| scores --format %s | %lld players%s | %lld | %.2f | %ld |\n", format, count,
                    tied ? ", all tied" : "", count + 1, m.seconds, m.peakKib);
      }
    }
  }
  ::unlink(world.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
