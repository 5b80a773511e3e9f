// The desktop's start-up notification: the id a launcher gives a program it
// starts (its busy pointer or "starting" entry ends when a window of the
// program shows with it), and how a running program comes to the front for
// a later start of it, past the window manager's focus-stealing guard.
#pragma once
#include <wx/string.h>

class wxTopLevelWindow;

// The id the launcher gave this start (the toolkit takes it from the
// environment when it opens the display); empty when it gave none.
wxString StartupNotificationId();

// Shows the window on top and gives it the focus; with a start's id, in the
// name of that start (which ends its notification).
void BringToFront(wxTopLevelWindow* window, const wxString& startupId);
