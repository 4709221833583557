// The floor of a maintenance run: the system calls that no run can avoid,
// and nothing else. It opens, probes and re-creates both bulletins as the
// program must, makes one positioned read per visited record and one
// positioned write per non-empty one, and writes as many bulletin bytes
// through the same 64 KiB buffers. Like the program, it first makes sure of
// its standard descriptors and signals, locks the directory against a second
// run, started as root looks at the directory and whether each game file is
// a link, opens without blocking and looks at each file it opens. It
// computes nothing.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

struct Output {
  int fd;
  size_t used;
  char buffer[64 * 1024];
};

Output Score{-1, 0, {}}, User{-1, 0, {}};

void put(Output& out, size_t size) {
  while (size > 0) {
    if (out.used == sizeof out.buffer) {
      if (::write(out.fd, out.buffer, out.used) != static_cast<ssize_t>(out.used)) ::_exit(1);
      out.used = 0;
    }
    const size_t chunk = size < sizeof out.buffer - out.used ? size : sizeof out.buffer - out.used;
    std::memset(out.buffer + out.used, '-', chunk);
    out.used += chunk;
    size -= chunk;
  }
}

void finish(Output& out) {
  if (out.used && ::write(out.fd, out.buffer, out.used) != static_cast<ssize_t>(out.used)) ::_exit(1);
  if (::close(out.fd) != 0) ::_exit(1);
}

int openAt(const char* name, int flags) {
  const int fd = ::open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  struct stat info;
  if (fd >= 0 && ::fstat(fd, &info) != 0) ::_exit(1);
  return fd;
}

// The directory is read once for the bulletins' names and once for the game
// file's, whatever the case of their letters.
void scanDirectory() {
  DIR* listing = ::opendir(".");
  while (listing && ::readdir(listing)) {
  }
  if (listing) ::closedir(listing);
}

}  // namespace

int main() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::_exit(1);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGXCPU, SIG_DFL);
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (directory < 0 || ::flock(directory, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
  if (::geteuid() == 0) {
    struct stat info;
    if (::stat(".", &info) != 0) ::_exit(1);
    scanDirectory();
    char target[4096];
    // Whether each is a link; what it says is not looked at.
    for (const char* name : {"User.dat", "SCORES.TXT", "UserList.Txt"})
      [[maybe_unused]] const ssize_t length = ::readlinkat(AT_FDCWD, name, target, sizeof target);
  }
  scanDirectory();
  const char* names[2] = {"SCORES.TXT", "UserList.Txt"};
  Output* outs[2] = {&Score, &User};
  for (int i = 0; i < 2; ++i) {
    outs[i]->fd = openAt(names[i], O_RDONLY);
    if (outs[i]->fd < 0) outs[i]->fd = openAt(names[i], O_WRONLY | O_CREAT | O_TRUNC);
  }
  for (Output* out : outs) ::close(out->fd);
  for (int i = 0; i < 2; ++i) outs[i]->fd = openAt(names[i], O_RDONLY);
  for (int i = 0; i < 2; ++i) {
    ::close(outs[i]->fd);
    outs[i]->fd = openAt(names[i], O_WRONLY | O_CREAT | O_TRUNC);
    if (outs[i]->fd < 0) return 1;
  }
  put(Score, 380);  // the title blocks
  put(User, 948);

  scanDirectory();
  const int game = openAt("User.dat", O_RDWR);
  struct stat info;
  if (game < 0 || ::fstat(game, &info) != 0) return 1;
  const long long count = info.st_size / 220;
  unsigned char record[220];
  for (long long i = 1; i < count; ++i) {
    if (::pread(game, record, 220, i * 220) != 220) return 1;
    const unsigned kind = record[89] | (record[90] << 8);
    if (kind == 0) continue;
    if (::pwrite(game, record, 220, i * 220) != 220) return 1;
    if (kind == 1) {
      put(Score, 75);
      put(User, 75);
    }
  }
  put(Score, 400);  // the totals
  put(User, 76);
  finish(Score);
  finish(User);
  return ::close(game) == 0 ? 0 : 1;
}
