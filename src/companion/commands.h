// The companion's commands, each defined in its own file.
#pragma once

#include "companion/options.h"

extern const Command CheckCommand, DumpCommand, SampleCommand, ScoresCommand;
