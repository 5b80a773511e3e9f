// F1 in the windows of the program. A window with a page of its own opens it
// on wxEVT_HELP (bound by the window that has the focus or by one of its
// parents up to its top-level window); F1 in any other window opens the
// help's contents. The main window and its document windows keep their own
// keys (their accelerators open their pages).
#pragma once

class wxKeyEvent;

// The handler of wxEVT_CHAR_HOOK on the application object, where the keys
// that no window took arrive.
void OnProgramHelpKey(wxKeyEvent& event);
