// The chromatogram window's popups and accelerator table, made from the table
// of its commands (views/ChromatogramCommands.h); the main window puts the
// popups into its menu 129.
#pragma once
#include <vector>

#include <wx/accel.h>
#include <wx/string.h>

#include "views/ChromatogramCommands.h"

class wxMenu;

// Appends the items of that popup of the table to the menu (the view popup
// ends with the overlay submenu); a separator first when asked and the menu
// is not empty.
void AppendChromatogramItems(wxMenu* menu, ChromatogramPopup popup, bool separatorFirst = false);

// The window's own popups after the file popup, in menu order, with their titles.
std::vector<std::pair<wxMenu*, wxString>> MakeChromatogramPopups();

class wxKeyEvent;

// The keys of the table that are not in a menu text, and F1 for the window's
// help. A plain letter key is no accelerator: a letter typed into a text
// field or a cell editor stays a letter.
wxAcceleratorTable ChromatogramAccelerators();

// The command of a plain letter key of the table ("A" adds a peak, "D"
// deletes the selected one); 0 for any other key or with a modifier.
int ChromatogramLetterCommand(const wxKeyEvent& event);
