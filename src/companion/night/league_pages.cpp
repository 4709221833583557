#include "companion/night/league_pages.h"

#include "common/path_parts.h"
#include "companion/cli/new_file.h"
#include "companion/cli/output.h"
#include "companion/night/publish.h"
#include "companion/night/reading.h"

LeaguePagesPublished PublishLeaguePages(const std::string& path, const std::string& folder, const PageOptions& page,
                                        int64_t top, LeagueTable& table) {
  LeaguePagesPublished published;
  // A board's page goes into a new file of our own, a regular file, which
  // never waits for a reader as a pipe may: so each is written whole as its
  // board is read, and no page is held in memory.
  const auto failed = [&](const std::string& name, const std::string& error) {
    published.failure = error;
    published.notPublished = Within(folder, name);
  };
  std::string error;
  // Every page is written through the folder held open, and one whose
  // bytes are those already there is left as it is.
  OsFolder in;
  const int unreached = OsOpenFolder(folder, in);
  const bool read = ReadLeagueTableAt(path, top, table, error, [&](const LeagueNode& node, const LeagueTable& sofar) {
    if (!published.failure.empty()) return true;
    const std::string name = LeagueBoardPageName(node.node);
    if (unreached) {
      failed(name, "cannot create " + ShownPath(JoinedPath(folder, name)) + ": " + SystemReason(unreached));
      return true;
    }
    NewFile file;
    std::string why;
    if (!BeginPublishedFile(file, in, name, why)) {
      failed(name, why);
      return true;
    }
    LeagueBoardPage(node, sofar, page,
                    [&file](const std::string& text) { WriteNewFile(file, text.data(), text.size()); });
    if (!CommitNewFile(file, why)) failed(name, why);
    return true;
  });
  if (!read) {
    OsCloseFolder(in);
    published.failure = ShownPath(path) + ": " + error;
    published.notPublished.clear();
    return published;
  }
  published.read = true;
  if (published.failure.empty() && unreached)
    failed(LeaguePageFileName,
           "cannot create " + ShownPath(JoinedPath(folder, LeaguePageFileName)) + ": " + SystemReason(unreached));
  if (published.failure.empty() &&
      !WritePublishedFile(in, LeaguePageFileName, LeaguePage(table, page, top, true), error))
    failed(LeaguePageFileName, error);
  OsCloseFolder(in);
  published.done = published.failure.empty();
  return published;
}
