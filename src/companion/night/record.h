// Recording: the world's standings tonight, into the history.
#pragma once

#include <cstdint>
#include <string>

#include "companion/world/world.h"

struct RecordRequest {
  std::string dir, history, night;
  int64_t waitSeconds = LockWaitSeconds;  // for a maintenance run to let go of DIR
};

// What was recorded, or the line that says why nothing was.
struct Recorded {
  bool done = false;
  int64_t players = 0;  // the human players read, recorded where done
  std::string failure;  // "record: ..."
};

// Adds the standings of the world in `dir` to the history as `night`, in
// one transaction; an earlier recording of the same night is replaced.
// Started as root, it first becomes the owner of the history's folder.
Recorded RecordWorld(const RecordRequest& request);
