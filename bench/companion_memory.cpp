// The companion's memory against the size of the world it reads: `check`
// and `scores` over sparse game files of growing size (all empty slots, so
// the disk holds almost nothing). Prints the wall time and the peak resident
// memory of each run, read from the kernel's accounting of the child.
// Usage: companion_memory [DIR]   (DIR holds the files; default /tmp)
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

int main(int argc, char** argv) {
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/companion-memory-XXXXXX", argc > 1 ? argv[1] : "/tmp");
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern, world = dir + "/User.dat";
  std::printf("| command | file size (MB) | records | time (s) | peak RSS (KiB) |\n|---|---:|---:|---:|---:|\n");
  for (const long long megabytes : {1LL, 100LL, 1000LL, 4600LL}) {
    const long long size = megabytes * 1000 * 1000;
    const int fd = ::open(world.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0) return 1;
    ::close(fd);
    for (const char* command : {"check", "scores"}) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      std::vector<char*> args = {const_cast<char*>(COMPANION_PATH), const_cast<char*>(command),
                                 const_cast<char*>(dir.c_str()), nullptr};
      const auto start = std::chrono::steady_clock::now();
      pid_t pid;
      if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return 1;
      int status = 0;
      rusage usage{};
      ::wait4(pid, &status, 0, &usage);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      posix_spawn_file_actions_destroy(&actions);
      std::printf("| %s | %lld | %lld | %.2f | %ld |\n", command, megabytes, size / 220, seconds, usage.ru_maxrss);
    }
  }
  ::unlink(world.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
