// The companion's commands, each defined in its own file.
#pragma once

#include "companion/options.h"

#include <string>

extern const Command CheckCommand, DumpCommand, HistoryCommand, RecordCommand, SampleCommand, ScoresCommand;

// The history file a command uses: --history, or history.sqlite in DIR.
std::string HistoryPathFor(const Options& options);
