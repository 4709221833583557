#include "companion/night/publish.h"

#include <set>

#include "common/os_folder.h"
#include "common/path_parts.h"
#include "companion/cli/new_file.h"
#include "companion/cli/output.h"
#include "companion/night/world_night.h"
#include "companion/page/feeds.h"
#include "companion/page/player_page.h"
#include "companion/page/screens.h"

namespace {

// Pages of ours for players no longer listed: only regular files, or links,
// named as we name them, are removed, never what a link points to.
bool removeStalePages(const OsFolder& folder, const std::set<std::string>& kept, std::string& error) {
  std::vector<std::string> names;
  int failed = OsListFolder(folder, names);
  for (const std::string& name : names) {
    if (failed) break;
    if (!IsPlayerPageName(name) || kept.count(name)) continue;
    OsFileInfo info;
    if ((failed = OsLookIn(folder, name.c_str(), &info)) != 0) break;
    if (info.kind == EntryFile || info.link) failed = OsRemoveIn(folder, name.c_str());
  }
  if (failed) error = "cannot remove old player pages from " + ShownPath(folder.path) + ": " + SystemReason(failed);
  return !failed;
}

// Whether `name` in the folder is a file as publishing makes one.
bool madeByPublishing(const OsFolder& folder, const std::string& name) {
  OsHandle handle = NoHandle;
  OsFileInfo info;
  if (OsOpenOwnFileIn(folder, name.c_str(), &handle, &info) != 0) return false;
  OsClose(handle);
  return true;
}

// Pages of nights the feed no longer lists (forgotten, or moved to another
// night): a link, never what it points to, or a file as publishing makes
// one; another account's file of that name is left alone.
bool removeStaleNightPages(const OsFolder& folder, const std::vector<std::string>& listed, std::string& error) {
  const std::set<std::string> kept(listed.begin(), listed.end());
  std::vector<std::string> names;
  int failed = OsListFolder(folder, names);
  for (const std::string& name : names) {
    if (failed) break;
    const std::string night = NightOfPageName(name);
    if (night.empty() || kept.count(night)) continue;
    OsFileInfo info;
    if ((failed = OsLookIn(folder, name.c_str(), &info)) != 0) break;
    if (info.link || madeByPublishing(folder, name)) failed = OsRemoveIn(folder, name.c_str());
  }
  if (failed) error = "cannot remove old night pages from " + ShownPath(folder.path) + ": " + SystemReason(failed);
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
  const std::vector<PlayerStory>& stories = night.read.stories;
  // Every file is written through the folder held open; one that cannot be
  // opened fails the first file as its own folder would.
  OsFolder in;
  if (const int failed = OsOpenFolder(folder, in)) {
    const std::string first = stories.empty() ? StandingsFileName : PlayerPageName(stories[0].standing.record);
    error = "cannot create " + ShownPath(JoinedPath(folder, first)) + ": " + SystemReason(failed);
    return false;
  }
  std::set<std::string> kept;
  bool written = true;
  for (size_t i = 0; written && i < stories.size(); ++i) {
    const std::string name = PlayerPageName(stories[i].standing.record);
    written = WritePublishedFile(in, name, PlayerPage(stories[i], shown, options), error);
    kept.insert(name);
  }
  written = written && WritePublishedFile(in, StandingsFileName, StandingsJson(shown, options), error) &&
            WritePublishedFile(in, FeedFileName, NewsFeed(shown, options), error) &&
            WritePublishedFile(in, PageFileName, page, error) && removeStalePages(in, kept, error);
  // Each night the feed lists opens its own page. An earlier night's is
  // made once, as `scores --night` makes it, and kept.
  const std::vector<std::string> listed = night.fromHistory ? FeedNights(shown) : std::vector<std::string>();
  if (written && !listed.empty() && listed.front() == shown.night)
    written = WritePublishedFile(in, NightPageName(shown.night), page, error);
  PageOptions alone;
  alone.title = options.title;
  alone.madeAt = options.madeAt;
  alone.link = options.link;
  alone.baseUrl = options.baseUrl;
  for (size_t i = 0; written && i < night.read.earlier.size(); ++i) {
    const ShownNight& earlier = night.read.earlier[i];
    written = WritePublishedFile(in, NightPageName(earlier.night), HistoryPage(earlier, alone), error);
  }
  written = written && removeStaleNightPages(in, listed, error);
  OsCloseFolder(in);
  return written;
}

std::set<std::string> PagedNights(const std::string& folder) {
  std::set<std::string> nights;
  OsFolder in;
  std::vector<std::string> names;
  if (OsOpenFolder(folder, in) != 0) return nights;
  if (OsListFolder(in, names) == 0)
    for (const std::string& name : names) {
      const std::string night = NightOfPageName(name);
      if (!night.empty() && madeByPublishing(in, name)) nights.insert(night);
    }
  OsCloseFolder(in);
  return nights;
}

Published PublishNight(const NightShown& night, const PublishRequest& request) {
  Published published;
  const ShownNight& all = night.read.shown;
  std::vector<const char*> screens = {ScreenName, TopScreenName};
  if (night.fromHistory) screens.push_back(NewsScreenName);
  std::string error;
  OsFolder screensFolder;
  const int unreached = OsOpenFolder(request.screensIn, screensFolder);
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
    if (unreached)
      error = "cannot create " + ShownPath(Within(request.screensIn, name)) + ": " + SystemReason(unreached);
    if (unreached || !WritePublishedFile(screensFolder, name, text, error)) {
      OsCloseFolder(screensFolder);
      published.failure = "scores: " + error;
      published.notPublished = shown;
      return published;
    }
    published.files.push_back(shown);
  }
  OsCloseFolder(screensFolder);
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
