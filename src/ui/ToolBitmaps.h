// Pictures of the toolbar buttons. A command that the desktop has a standard
// icon for (open, save, print, undo, help, page turning, zoom) shows the
// theme's icon; the chromatography commands show the program's own drawings
// from res/icons/, which the build compiles into the program, so that they
// are found wherever the program runs and stay sharp at any scale.
#pragma once
#include <wx/bmpbndl.h>
#include <wx/string.h>

// The picture of the command's button; not IsOk() for a command that has none.
wxBitmapBundle GetToolBitmap(int commandId);
// The connect button's picture while its device is connecting.
wxBitmapBundle GetDeviceConnectingBitmap();

// Where that picture comes from: "theme:<icon>" or "svg:<drawing>"; empty for
// a command without a picture.
wxString ToolPictureSource(int commandId);

// The text of a drawing of res/icons/ by its file name without ".svg"; null
// when there is none.
const char* FindToolIcon(const char* name);
