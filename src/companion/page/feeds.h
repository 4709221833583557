// The standings for other programs and sites: standings.json, one
// document, and an Atom feed of each recent night's news.
#pragma once

#include <string>
#include <vector>

#include "companion/page/web_page.h"

// The version of standings.json's fields; a field changed or taken away
// makes it larger.
constexpr int StandingsFormat = 1;
// The most nights the feed gives.
constexpr size_t MostFeedNights = 30;

// The nights the feed lists, the latest first; each links its own page.
std::vector<std::string> FeedNights(const ShownNight& shown);

std::string StandingsJson(const ShownNight& shown, const PageOptions& options);
std::string NewsFeed(const ShownNight& shown, const PageOptions& options);

// A night's news as a few sentences, UTF-8: the feed's entry and the
// lines of the news bulletin say the same.
std::string LeaderSentence(const NightNews& news);
