// The mouse cursors of the chromatogram view's editing tools.
#pragma once
#include <wx/cursor.h>

#include "views/ChromatogramTools.h"

// The cursor for that shape: the system's four-way arrow while panning, our
// own images for a bound that can be taken (136) and a bound being dragged
// (137), the standard arrow otherwise.
wxCursor GetToolCursor(ToolCursor kind);
