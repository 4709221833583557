// What a stat() says of a name, as the POSIX parts describe it to callers.
#pragma once
#ifndef _WIN32
#include <sys/stat.h>

#include "common/os_file_info.h"

// The kind (a link is EntryOther, with `link` set), identity, mode and owner.
OsFileInfo OsFileInfoOf(const struct stat& st);
#endif
