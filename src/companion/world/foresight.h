// What would stop the next maintenance run in a game directory, foreseen
// without touching anything: each obstacle with the code the run would end
// with. Whether another run holds the directory is read from the system's
// list of locks (/proc/locks); only where that list cannot tell, and on
// Windows, is the run's lock tried, and let go at once. Looked at with the
// rights the run would have: the account that asks, or, asked by root, the
// directory's owner, which the run becomes.
#pragma once

#include <string>
#include <vector>

#include "common/os_file_info.h"

struct Obstacle {
  std::string path;  // as the user named it, for messages
  std::string what;
  int code;  // the run's exit status
};

// Started by root in a directory that another account owns, this process
// becomes that account for good first, as the maintenance would.
std::vector<Obstacle> ForeseeRun(const std::string& dir);

// The same, and a game file that is not there at all, which the run would
// meet last, after emptying the bulletins (code 103): what `nightly` looks
// at before it starts a run.
std::vector<Obstacle> ForeseeNight(const std::string& dir);
