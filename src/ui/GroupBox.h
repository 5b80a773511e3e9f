// A group box with its sizer, never narrower than its title in the running
// font: GTK would cut the title of a box whose controls are narrower.
#pragma once
#include <wx/sizer.h>
#include <wx/statbox.h>

wxStaticBoxSizer* NewGroupBox(wxWindow* parent, const wxString& title, int orient = wxVERTICAL);
