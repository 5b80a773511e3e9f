// The kinds of devices the program drives: their display names (the ids are in
// method/blocks/DeviceKindId.h).
#pragma once
#include <wx/string.h>

#include "method/blocks/DeviceKindId.h"

// The display name of a kind; "???" for a kind outside 0..15.
wxString GetDeviceKindName(int kind);
