// Button images of the toolbars (16 x 15 pixels): the desktop's own icons
// where one fits the command, otherwise a small drawn sign.
#pragma once
#include <wx/bitmap.h>
#include <wx/string.h>

wxBitmap GetToolBitmap(int commandId);
// A drawn sign: a rounded square in the colour with up to two characters.
wxBitmap MakeSignBitmap(const wxString& text, const wxColour& colour);
