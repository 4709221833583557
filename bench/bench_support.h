// What the benchmarks share: running a program once and timing it (and
// measuring its memory), whole files in and out, and the median of the times.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs argv in dir, standard output to /dev/null, and returns its wall time
// in seconds. posix_spawn shares no pages with this process, so what the
// program uses is its own. A program that cannot start or fails ends the
// benchmark: a time of a failed run would mean nothing.
inline double TimedRunIn(const std::string& dir, const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0].c_str());
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string what = argv[0] + (argv.size() > 1 ? " " + argv[1] : "");
    std::fprintf(stderr, "%s failed in %s\n", what.c_str(), dir.c_str());
    std::exit(1);
  }
  return seconds;
}

// A run of `program` with `words`, standard output to /dev/null: its wait
// status, wall time, peak resident memory and the bytes it handed to
// write calls (`wchar`), from the kernel's accounting of the child, read
// once it has ended and before it is reaped.
struct MeasuredRun {
  int status = -1;
  double seconds = 0;
  long peakKib = 0;
  long long bytesWritten = -1;  // -1 where the accounting cannot be read
};
inline long long BytesWrittenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string field;
  long long value = 0;
  while (io >> field >> value)
    if (field == "wchar:") return value;
  return -1;
}
inline MeasuredRun MeasuredRunOf(const std::string& program, const std::vector<std::string>& words) {
  std::vector<char*> args = {const_cast<char*>(program.c_str())};
  for (const std::string& word : words) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  MeasuredRun measured;
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) == 0)
      measured.bytesWritten = BytesWrittenBy(pid);
    rusage usage{};
    ::wait4(pid, &measured.status, 0, &usage);
    measured.peakKib = usage.ru_maxrss;
  }
  measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return measured;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
