/*
 * Builds the button row in a standard wxWidgets sizer; Realize comes last because it arranges the
 * buttons already added.
 */
#include "ui/DialogButtons.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "base/StringTable.h"

wxSizer* OkCancelButtons(wxWindow* parent) {
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(parent, wxID_OK, "OK");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(parent, wxID_CANCEL, U("Отмена")));
    buttons->Realize();
    return buttons;
}
