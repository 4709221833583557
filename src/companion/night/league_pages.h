// Publishing the league's pages: a page for each board, with every player
// of its latest night, and the league's page of its best, linking them.
#pragma once

#include <cstdint>
#include <string>

#include "companion/page/league_page.h"
#include "companion/page/league_table.h"
#include "companion/page/web_page.h"

struct LeaguePagesPublished {
  bool read = false;         // the table was read whole
  bool done = false;         // and every page written
  std::string failure;       // why not, to follow "scores: "
  std::string notPublished;  // the page that was not, named as lines name it; "" where nothing was read
};

// From the league history at `path`, in one read transaction, into
// `folder`: each board's page (LeagueBoardPageName) as its nights are read,
// each streamed into a new file of its own, renamed into place whole, then,
// once the reading has ended, the league's page (LeaguePageFileName) of the
// best `top`. After a page that could not be written the rest of the table
// is still read, into `table`, with no page more; the table holds the best
// `top` rows.
LeaguePagesPublished PublishLeaguePages(const std::string& path, const std::string& folder, const PageOptions& page,
                                        int64_t top, LeagueTable& table);
