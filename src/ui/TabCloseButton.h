// The tabs of the document windows. wxGTK shows the child frames of the main
// window as the pages of a GTK notebook whose tabs hold the title alone; the
// tab of a document window gets a close button beside its title, as GTK
// programs have.
#pragma once
#include <wx/mdi.h>

// Puts the title and a close button into the frame's tab; the button closes
// the frame as its close command does (asking to save a modified document).
void SetTabWithCloseButton(wxMDIChildFrame* frame, const wxString& title);
