// Whole-night benchmark: `cinderlattice nightly BOARD --publish WEB` on a
// board a year old (20,000 records, half of them players, and last year's
// 365 nights recorded, one player in five playing each night), by this
// build and by another build's programs, alternately, each on a fresh copy
// of the same board into an empty WEB, so that every run records the same
// night over the same history: recorded by that build itself, each year in
// its own build's stored form. Prints the median of each, their ratio and
// the median of each round's ratio, and whether the two builds' screens and
// pages of the night are the same bytes. Usage: night_bench FOLDER [REPEATS [NAME]]
//   FOLDER holds the other build's cinderlattice and cinderlattice-maint;
//   NAME is what the table calls it (default: other).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "year_history.h"

namespace {

long fileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// Every file under folder, by its name within it.
std::set<std::string> filesUnder(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(folder).string());
  return names;
}

// The night's screens in each board and every file of each page folder,
// compared byte for byte; returns the names that differ or are in one only.
std::vector<std::string> differences(const std::string& board1, const std::string& web1, const std::string& board2,
                                     const std::string& web2) {
  std::vector<std::string> differ;
  for (const char* screen : {"SCORES.ANS", "TOP.ANS", "NEWS.ANS"})
    if (ReadWhole(board1 + "/" + screen) != ReadWhole(board2 + "/" + screen)) differ.push_back(screen);
  std::set<std::string> names = filesUnder(web1), second = filesUnder(web2);
  names.insert(second.begin(), second.end());
  for (const std::string& name : names)
    if (ReadWhole(web1 + "/" + name) != ReadWhole(web2 + "/" + name)) differ.push_back("WEB/" + name);
  return differ;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: night_bench FOLDER [REPEATS [NAME]]\n");
    return 2;
  }
  const std::string other = std::string(argv[1]) + "/cinderlattice", companion = COMPANION_PATH;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string name = argc > 3 ? argv[3] : "other";
  char pattern[] = "/tmp/night-bench-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  // The night records today's date, so the year recorded is the last one.
  const std::time_t now = std::time(nullptr);
  const int year = std::localtime(&now)->tm_year + 1900 - 1;
  // Fixed, so that both builds' pages say they were made at the same time.
  ::setenv("SOURCE_DATE_EPOCH", "1800000000", 1);

  const std::string programs[2] = {other, companion};
  const std::string masters[2] = {root + "/master0", root + "/master1"};
  int humans = 0;
  for (int which = 0; which < 2; ++which) {
    TimedRunIn(root,
               {programs[which], "sample", masters[which], "--records", "20000", "--humans", "50", "--seed", "4"});
    humans = RecordYear(programs[which], masters[which], year);
  }

  std::vector<double> times[2];
  for (int round = 0; round < repeats; ++round) {
    // Alternate which goes first, so that neither always runs on a machine
    // the other has just warmed.
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (turn == 0) == (round % 2 == 0) ? 0 : 1;
      const std::string board = root + "/board" + std::to_string(which), web = root + "/web" + std::to_string(which);
      TimedRunIn(root, {"/bin/rm", "-rf", board, web});
      TimedRunIn(root, {"/bin/cp", "-a", masters[which], board});
      ::mkdir(web.c_str(), 0755);
      times[which].push_back(TimedRunIn(root, {programs[which], "nightly", board, "--quiet", "--publish", web}));
    }
    if (round > 0) continue;
    const std::vector<std::string> differ =
        differences(root + "/board0", root + "/web0", root + "/board1", root + "/web1");
    if (differ.empty()) {
      std::printf("%s and this build: SCORES.ANS, TOP.ANS, NEWS.ANS and all %zu files of WEB are the same bytes\n\n",
                  name.c_str(), filesUnder(root + "/web1").size());
    } else {
      std::printf("%s and this build differ in:", name.c_str());
      for (const std::string& file : differ) std::printf(" %s", file.c_str());
      std::printf("\n\n");
    }
    std::fflush(stdout);
  }

  // Each round's own ratio too: its two runs are a few seconds apart, so a
  // machine whose speed drifts moves both alike.
  std::vector<double> ratios;
  for (int round = 0; round < repeats; ++round) ratios.push_back(times[1][round] / times[0][round]);
  const double theirs = Median(times[0]), ours = Median(times[1]);
  std::printf(
      "| a year of | players | history (KiB) | %s (ms) | this build (ms) | this/%s | median of the rounds' ratios |\n",
      name.c_str(), name.c_str());
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  std::printf("| 365 nights, 1 in 5 playing | %d | %ld | %.1f | %.1f | %.3f | %.3f |\n", humans,
              fileSize(masters[1] + "/history.sqlite") / 1024, theirs * 1000, ours * 1000, ours / theirs,
              Median(ratios));
  for (int which = 0; which < 2; ++which) {
    std::printf("\n%s runs (ms):", which ? "this build's" : (name + "'s").c_str());
    for (const double t : times[which]) std::printf(" %.1f", t * 1000);
  }
  std::printf("\n");
  // Kept where asked, to profile a build on the same board.
  if (std::getenv("NIGHT_BENCH_KEEP"))
    std::printf("kept %s\n", root.c_str());
  else
    TimedRunIn("/", {"/bin/rm", "-rf", root});
  return 0;
}
