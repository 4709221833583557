// Whole-run benchmark: the maintenance program against the floor program on
// sample worlds, run alternately, each on a fresh copy of the same world.
// Prints the median wall time of each, their ratio and the peak resident
// memory of both. Usage: whole_run_bench [REPEATS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

// The program's own peak resident memory, read at its exit. ru_maxrss cannot
// tell it: at exec the kernel charges the child with the memory of whatever
// started it. Stopped at exit, the process still has its memory, and VmHWM
// counts only what it touched since its exec.
long peakKib(const std::string& dir, const std::string& program) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int nullFd = ::open("/dev/null", O_WRONLY);
    ::dup2(nullFd, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);  // stopped at its exec
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long peak = -1;
  while (::waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    int deliver = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) peak = std::atol(line.c_str() + 6);
    } else if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 11;
  const std::string maint = MAINT_PATH, floorProgram = FLOOR_PATH, companion = COMPANION_PATH;
  char pattern[] = "/tmp/cinderlattice-bench-XXXXXX";
  const std::string root = ::mkdtemp(pattern);

  const struct {
    const char* name;
    const char* humans;
    const char* empty;
  } mixes[] = {{"all entities", "0", "0"}, {"all humans", "100", "0"}, {"mixed", "10", "2"}};
  const int sizes[] = {1000, 10000, 32767, 100000};

  std::printf(
      "| world | records | program (ms) | floor (ms) | program/floor | per record (us) | peak RSS program (KiB) | peak "
      "RSS floor (KiB) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const auto& mix : mixes) {
    for (int size : sizes) {
      const std::string masterDir = root + "/master";
      const std::string work = root + "/work";
      if (std::system(("rm -rf '" + masterDir + "' '" + work + "' && mkdir -p '" + work + "'").c_str()) != 0) {
        std::fprintf(stderr, "whole_run_bench: cannot make %s afresh\n", work.c_str());
        return 1;
      }
      TimedRunIn(root, {companion, "sample", masterDir, "--records", std::to_string(size), "--humans", mix.humans,
                        "--empty", mix.empty});
      const std::string world = ReadWhole(masterDir + "/User.dat");
      std::vector<double> programTimes, floorTimes;
      long programPeak = 0, floorPeak = 0;
      for (int r = 0; r < repeats; ++r) {
        // Alternate which goes first, so that neither always runs on a
        // machine the other has just warmed.
        for (int turn = 0; turn < 2; ++turn) {
          const bool programTurn = (turn == 0) == (r % 2 == 0);
          WriteWhole(work + "/User.dat", world);
          (programTurn ? programTimes : floorTimes).push_back(TimedRunIn(work, {programTurn ? maint : floorProgram}));
        }
      }
      WriteWhole(work + "/User.dat", world);
      programPeak = peakKib(work, maint);
      WriteWhole(work + "/User.dat", world);
      floorPeak = peakKib(work, floorProgram);
      const double p = Median(programTimes), f = Median(floorTimes);
      std::printf("| %s | %d | %.2f | %.2f | %.3f | %.3f | %ld | %ld |\n", mix.name, size, p * 1e3, f * 1e3, p / f,
                  p / size * 1e6, programPeak, floorPeak);
      std::fflush(stdout);
    }
  }
  if (std::system(("rm -rf '" + root + "'").c_str()) != 0)
    std::fprintf(stderr, "whole_run_bench: %s is left\n", root.c_str());
  return 0;
}
