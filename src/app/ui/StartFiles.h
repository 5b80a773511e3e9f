// The files of the command line, opened once the main window is on the
// screen: a large chromatogram takes a moment to read and draw, and the user
// sees the program's window (with the busy pointer) meanwhile rather than
// nothing, or a window not yet painted.
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

class wxTopLevelWindow;

// After the shown window has taken its pending paints, opens the files one
// after the other with open, under the busy pointer. The first file that
// does not open ends it: failed is called and the files after it are left.
// Nothing is opened when the window is gone by then.
void OpenFilesOnceShown(wxTopLevelWindow& window, const std::vector<wxString>& files,
                        std::function<bool(const wxString&)> open, std::function<void()> failed);
