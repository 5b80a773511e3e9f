// Layout pieces and texts the gas chromatograph's settings pages share.
#pragma once
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/NumberText.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

namespace quarlen_ui {

inline wxSizerFlags Centred() { return wxSizerFlags().CentreVertical(); }

// A group of controls under its bold title.
inline wxBoxSizer* Group(wxWindow* parent, const char* title) {
    auto* group = new wxBoxSizer(wxVERTICAL);
    // The font before the text, so that the label asks for the room of its bold text.
    auto* label = new wxStaticText(parent, wxID_ANY, wxString());
    label->SetFont(label->GetFont().Bold());
    label->SetLabel(U(title));
    label->InvalidateBestSize();
    group->Add(label, wxSizerFlags().Expand().Border(wxBOTTOM, 2));
    return group;
}

// A zone's measured temperature in the format; a sensor reading between
// -70 and -20 means the zone is switched off.
inline wxString ZoneTempText(float t, const char* format) {
    if (t < -20.0f && t > -70.0f) return U("откл");
    return FormatNoNegativeZero(format, t);
}

// Refuses a field that holds no number: the field takes the focus and the
// user is told. False, for the caller to return.
inline bool RefuseNoNumber(wxWindow* field) {
    field->SetFocus();
    TalveroMessageBox(U("Введите число."), MB_OK | MB_ICONWARNING);
    return false;
}

}  // namespace quarlen_ui
