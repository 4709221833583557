// The companion's commands, each defined in its own file.
#pragma once

#include <string>

#include "companion/options.h"

extern const Command CheckCommand, DumpCommand, HistoryCommand, RecordCommand, SampleCommand, ScoresCommand;

// The history file a command uses: --history, or history.sqlite in DIR.
std::string HistoryPathFor(const Options& options);
