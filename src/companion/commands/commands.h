// The companion's commands, each defined in its own file.
#pragma once

#include "companion/cli/options.h"

extern const Command CheckCommand, DumpCommand, ForgetCommand, HistoryCommand, LeagueCommand, NightlyCommand,
    RecordCommand, RedateCommand, SampleCommand, ScoresCommand;
// The league's own commands, each of two words: "league export".
extern const Command LeagueKeygenCommand, LeagueExportCommand, LeagueImportCommand;
