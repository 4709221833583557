// A small file read whole: an options file, a league file, a key, a packet.
#pragma once

#include <cstdint>
#include <string>

#include "common/os_folder.h"

enum SmallFileResult { SmallFileRead, SmallFileMissing, SmallFileTooLarge, SmallFileFailed };

// Reads the regular file at `path`, at most `most` bytes, without blocking:
// a FIFO or a device there fails, as a failed read does, with `osError` the
// system's error.
SmallFileResult ReadSmallFile(const std::string& path, int64_t most, std::string& text, int& osError);

// The same for the file `name` in a folder held open, reached through it
// without following a link.
SmallFileResult ReadSmallFileIn(const OsFolder& folder, const std::string& name, int64_t most, std::string& text,
                                int& osError);
