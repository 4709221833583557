/*
 * Sets signal dispositions so that exceeding a file-size or CPU limit reaches the program; on
 * Windows both do nothing.
 */
#include "common/os_limits.h"

#ifdef _WIN32
void OsWritesFailPastSizeLimit() {}
void OsOnCpuLimit(void (*)(int)) {}
#else
#include <signal.h>

void OsWritesFailPastSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

void OsOnCpuLimit(void (*end)(int)) {
  struct sigaction cpuLimit = {};
  cpuLimit.sa_handler = end;
  ::sigaction(SIGXCPU, &cpuLimit, nullptr);
}
#endif
