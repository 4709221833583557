// The fixed-column line that both bulletins show for a human player, and
// the row that carries it in a list.
#pragma once

#include "bulletins/list_layout.h"
#include "data/entity_record.h"

// The text padded with spaces to at least 20 characters; a longer one
// stays whole.
Text255 PadName(const Text255& text);

// Date, two spaces, padded name, address, cash and score; no leading space
// and no line end.
Text255 PlayerLine(const EntityRecord& record);

// A human player's row as both lists show it: a space, then PlayerLine.
ListLine PlayerRow(const EntityRecord& record);
