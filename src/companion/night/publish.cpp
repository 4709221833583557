#include "companion/night/publish.h"

#include <filesystem>
#include <set>

#include "common/path_parts.h"
#include "companion/cli/new_file.h"
#include "companion/cli/output.h"
#include "companion/night/world_night.h"
#include "companion/page/feeds.h"
#include "companion/page/player_page.h"
#include "companion/page/screens.h"

namespace {

// One published file, written whole under its own name in `folder`.
bool publishFile(const std::string& folder, const std::string& name, const std::string& text, std::string& error) {
  return WriteWholeFile(JoinedPath(folder, name), text, true, error);
}

// Pages of ours for players no longer listed: only regular files, or links,
// named as we name them, are removed, never what a link points to.
bool removeStalePages(const std::string& folder, const std::set<std::string>& kept, std::string& error) {
  std::error_code failed;
  std::vector<std::filesystem::path> stale;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (!IsPlayerPageName(name) || kept.count(name)) continue;
    const std::filesystem::file_status status = it->symlink_status(failed);
    if (failed) break;
    if (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)) stale.push_back(it->path());
  }
  for (const auto& path : stale)
    if (!failed) std::filesystem::remove(path, failed);
  if (failed) error = "cannot remove old player pages from " + ShownPath(folder) + ": " + failed.message();
  return !failed;
}

}  // namespace

std::string Within(const std::string& dir, const std::string& name) {
  return name == "." && !dir.empty() ? dir : JoinedPath(dir, name);
}

bool ReadWorldShown(const std::string& dir, int64_t waitSeconds, int64_t top, const PageOptions* page,
                    NightShown& night, std::string& error) {
  night.fromHistory = false;
  // The world is read under the maintenance's lock, held until it is closed.
  WorldLock lock;
  if (!LockWorld(dir, waitSeconds, lock, error)) return false;
  World world;
  if (!OpenWorld(dir, world, error)) return false;
  bool read = !page || WriteWorldPage(
                           world, top, *page, [&night](const std::string& text) { night.worldPage += text; }, error);
  if (read) read = ReadWorldNight(world, top, night.read.shown, error);
  CloseWorld(world);
  return read;
}

bool PublishPage(const std::string& folder, const NightShown& night, PageOptions options, std::string& error) {
  options.published = true;
  const ShownNight& shown = night.read.shown;
  // The world's page was made as it was read; a night's is made here, for
  // its best players have pages of their own.
  std::string historyPage;
  if (night.fromHistory) {
    for (size_t i = 0; i < shown.listed.size() && i < MostPlayerPages; ++i)
      options.paged.insert({shown.listed[i].standing.record, shown.listed[i].standing.name});
    historyPage = HistoryPage(shown, options);
  }
  const std::string& page = night.fromHistory ? historyPage : night.worldPage;
  std::set<std::string> kept;
  for (const PlayerStory& story : night.read.stories) {
    const std::string name = PlayerPageName(story.standing.record);
    if (!publishFile(folder, name, PlayerPage(story, shown, options), error)) return false;
    kept.insert(name);
  }
  return publishFile(folder, StandingsFileName, StandingsJson(shown, options), error) &&
         publishFile(folder, FeedFileName, NewsFeed(shown, options), error) &&
         publishFile(folder, PageFileName, page, error) && removeStalePages(folder, kept, error);
}

Published PublishNight(const NightShown& night, const PublishRequest& request) {
  Published published;
  const ShownNight& all = night.read.shown;
  std::vector<const char*> screens = {ScreenName, TopScreenName};
  if (night.fromHistory) screens.push_back(NewsScreenName);
  std::string error;
  for (const char* name : screens) {
    std::string text;
    if (name == NewsScreenName) {
      text = FormattedScreen(Format::Ansi, NewsLines(all, request.title));
    } else if (name == TopScreenName) {
      text = FormattedScreen(Format::Ansi, RankedLines(all, request.title, static_cast<size_t>(MostScreenPlayers)));
    } else {
      text = FormattedScreen(Format::Ansi, RankedLines(all, request.title));
    }
    const std::string shown = Within(request.shownIn, name);
    if (!WriteWholeFile(Within(request.screensIn, name), text, true, error)) {
      published.failure = "scores: " + error;
      published.notPublished = shown;
      return published;
    }
    published.files.push_back(shown);
  }
  if (!request.pageFolder.empty()) {
    const std::string where = Within(request.pageFolder, PageFileName);
    if (!PublishPage(request.pageFolder, night, request.page, error)) {
      published.failure = "scores: " + error;
      published.notPublished = where;
      return published;
    }
    published.files.push_back(where);
  }
  published.done = true;
  return published;
}
