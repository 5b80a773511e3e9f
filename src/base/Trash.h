// Moving files into the desktop's trash, from which the user can restore them.
#pragma once
#include <wx/string.h>

// Moves the file or folder into the trash without asking; false and the
// reason when it could not be moved (the file then stays where it was).
bool DeleteToRecycleBin(const wxString& path, wxString* error = nullptr);
