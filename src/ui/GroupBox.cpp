#include "ui/GroupBox.h"

wxStaticBoxSizer* NewGroupBox(wxWindow* parent, const wxString& title, int orient) {
    auto* sizer = new wxStaticBoxSizer(orient, parent, title);
    wxStaticBox* box = sizer->GetStaticBox();
    // The title with the frame's indent on both sides.
    sizer->SetMinSize(wxSize(box->GetTextExtent(wxStripMenuCodes(title)).x + box->FromDIP(32), -1));
    return sizer;
}
