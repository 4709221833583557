// The companion's commands, each defined in its own file.
#pragma once

#include <string>

#include "companion/cli/options.h"

extern const Command CheckCommand, DumpCommand, ForgetCommand, HistoryCommand, RecordCommand, SampleCommand,
    ScoresCommand;
