// The folder a file dialog of the program starts in: for each kind of file
// the folder last used for it, else the user's data folder, never the
// current folder of the process. The last folders live in the user settings
// under "FileDialogs" (one value per kind).
#pragma once
#include <wx/string.h>

class wxWindow;

// The folder a dialog for that kind of file starts in; before any was used,
// the folder given (the data folder when none is).
wxString FileDialogFolder(const wxString& kind, const wxString& otherwise = wxString());
// Keeps the folder of the chosen path as the kind's last one.
void RememberFileDialogFolder(const wxString& kind, const wxString& path);

// A save dialog for that kind of file (asking before a file is replaced),
// started in the kind's folder with the proposed name; the chosen path, or
// empty when cancelled. The folder chosen becomes the kind's.
wxString AskSavePath(wxWindow* parent, const wxString& kind, const wxString& title, const wxString& name,
                     const wxString& wildcard);
// The same for a file to open (it must exist).
wxString AskOpenPath(wxWindow* parent, const wxString& kind, const wxString& title, const wxString& name,
                     const wxString& wildcard);
