// The files of the command line, opened once the main window is on the
// screen and painted: a large chromatogram takes a moment to read, and the
// user sees the program's window (with the busy pointer) meanwhile rather
// than nothing, or a window not yet painted.
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

class wxTopLevelWindow;

// Once the shown window's first picture is on the screen (the first frame
// GTK paints after the window manager has mapped it), opens the files one
// after the other with open, under the busy pointer. The first file that
// does not open ends it: failed is called and the files after it are left.
// Nothing is opened when the window is gone by then.
void OpenFilesOnceShown(wxTopLevelWindow& window, const std::vector<wxString>& files,
                        std::function<bool(const wxString&)> open, std::function<void()> failed);
