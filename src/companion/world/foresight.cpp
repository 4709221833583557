#include "companion/world/foresight.h"

#include "common/file_names.h"
#include "common/io_error.h"
#include "common/os_file.h"
#include "common/path_parts.h"
#include "common/process_start.h"
#include "companion/cli/output.h"
#include "data/game_files.h"

namespace {

std::string becauseOf(int osError) { return " (" + SystemReason(osError) + ")"; }

// The directory a dangling link would have its file created in.
std::string linkTargetDir(const std::string& link, const std::string& dir) {
  char target[4096];
  if (OsReadLink(link.c_str(), target, sizeof target) != 0) return dir;
  std::string path = target;
  if (path.empty() || path[0] != '/') path = JoinedPath(dir, path);
  return DirectoryOf(path);
}

// The game file: opened for reading and writing, a regular file and nothing
// else; any failure is 103.
void foreseeGameFile(const std::string& dir, std::vector<Obstacle>& obstacles) {
  const FileName name = MatchFileName(dir.c_str(), GameFileName);
  const std::string path = JoinedPath(dir, name.text);
  OsFileInfo info;
  if (OsLookAt(path.c_str(), true, &info) != 0) return;  // reading it will say why
  if (info.kind != EntryFile) {
    obstacles.push_back({path, "not a regular file", IoFileNotOpen});
    return;
  }
  if (const int error = OsMayReadWrite(path.c_str()))
    obstacles.push_back({path, "cannot be read and written" + becauseOf(error), IoFileNotOpen});
}

// A bulletin: read, then created or emptied and written; a FIFO, socket or
// device that could block or reach a terminal ends the run with 152.
void foreseeBulletin(const std::string& dir, const char* wanted, std::vector<Obstacle>& obstacles) {
  const FileName name = MatchFileName(dir.c_str(), wanted);
  const std::string path = JoinedPath(dir, name.text);
  OsFileInfo info, self;
  const int missing = OsLookAt(path.c_str(), true, &info);
  if (missing == OsNoEntry) {
    // Nothing there, or a link to nothing: the run creates the file.
    const bool link = OsLookAt(path.c_str(), false, &self) == 0 && self.link;
    const std::string where = link ? linkTargetDir(path, dir) : dir;
    if (const int error = OsMayCreateIn(where.empty() ? "." : where.c_str()))
      obstacles.push_back({path, "cannot be created" + becauseOf(error), MapOsError(error, StepCreate)});
    return;
  }
  if (missing) {
    obstacles.push_back({path, "cannot be reached" + becauseOf(missing), MapOsError(missing, StepCreate)});
    return;
  }
  switch (info.kind) {
    case EntryFile:
    case EntryMemoryDevice: break;
    case EntryDirectory: obstacles.push_back({path, "a directory in the file's place", IoAccessDenied}); return;
    case EntryPipeOrSocket:
      obstacles.push_back({path, "a FIFO or socket in the file's place", IoDriveNotReady});
      return;
    case EntryDevice:
    case EntryOther:
      obstacles.push_back({path, "a device in the file's place (only null, zero and full may be)", IoDriveNotReady});
      return;
  }
  if (const int error = OsMayReadWrite(path.c_str()))
    obstacles.push_back({path, "cannot be read and written" + becauseOf(error), MapOsError(error, StepCreate)});
}

// Root staying root in its own directory takes a link only where no other
// account could aim it; the run refuses any game file reached otherwise.
bool foreseeUntrustedLinks(const std::string& dir, std::vector<Obstacle>& obstacles) {
  bool found = false;
  for (const char* wanted : {GameFileName, ScoreListName, UserListName}) {
    const FileName name = MatchFileName(dir.c_str(), wanted);
    if (!OsTakesUntrustedLink(dir.c_str(), name.text)) continue;
    obstacles.push_back({JoinedPath(dir, name.text),
                         "reached through a link in a directory that root alone may not change: started as root, "
                         "the run refuses",
                         IoAccessDenied});
    found = true;
  }
  return found;
}

}  // namespace

std::vector<Obstacle> ForeseeRun(const std::string& dir) {
  std::vector<Obstacle> obstacles;
  const std::string here = dir.empty() ? "." : dir;
  OsFileInfo directory;
  if (OsLookAt(here.c_str(), true, &directory) != 0) return obstacles;  // reading the game file will say why
  // The run locks the directory first; one going on now keeps another out.
  if (AnotherRunHolds(dir.c_str()))
    obstacles.push_back({here, "locked by a maintenance run that is going on now", IoLockViolation});
  {
    int error = 0;
    switch (BecomeRunAccount(directory, error)) {
      case RunAsSelf:
      case RunAsOwner: break;
      case RunAsRoot:
        if (foreseeUntrustedLinks(dir, obstacles)) return obstacles;
        break;
      case RunSharedByRoot:
        obstacles.push_back(
            {here, "owned by root and writable by other accounts: started as root, the run refuses", IoAccessDenied});
        return obstacles;
      case RunOwnerNotTaken:
        obstacles.push_back({here,
                             error == OsNoAccount ? "owned by uid " + std::to_string(directory.owner) +
                                                        ", which has no account: started as root, the run refuses"
                                                  : "its owner's account cannot be taken" + becauseOf(error),
                             IoAccessDenied});
        return obstacles;
    }
  }
  foreseeBulletin(dir, ScoreListName, obstacles);
  foreseeBulletin(dir, UserListName, obstacles);
  foreseeGameFile(dir, obstacles);
  return obstacles;
}

std::vector<Obstacle> ForeseeNight(const std::string& dir) {
  std::vector<Obstacle> obstacles = ForeseeRun(dir);
  const FileName name = MatchFileName(dir.c_str(), GameFileName);
  const std::string path = JoinedPath(dir, name.text);
  OsFileInfo info;
  if (const int error = OsLookAt(path.c_str(), true, &info))
    obstacles.push_back({path, "cannot be opened" + becauseOf(error), IoFileNotOpen});
  return obstacles;
}
