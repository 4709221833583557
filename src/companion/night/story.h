// The story of the recent nights, ended from the history: each leader's
// nights in a row are counted back through the nights before those told.
#pragma once

#include <string>
#include <vector>

#include "companion/history/store.h"
#include "companion/page/night_story.h"

// Ends the story at its last night (see FinishStory), and counts the first
// night's leader's nights in a row back through the recorded nights before
// the first one told (`firstTold`, an index into `nights`).
bool EndStory(StoryTeller& teller, History& history, const std::vector<NightTotals>& nights, size_t firstTold,
              std::string& error);
