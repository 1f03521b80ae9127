#pragma once

#include "GIF_ColourTable.h"
#include "reference/GIF_ColourTable.h"

// The plain form's table in the encoder's record, field by field, so that
// both forms can be run on the very same table.
GIF_ColourTable copyTable(const reference::GIF_ColourTable &from);
