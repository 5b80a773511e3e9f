/*
 * Makes the controls and layout of small dialogs and ties each value control to a variable of the
 * caller through a validator. The caller makes the controls, puts them in rows with NewGrid and
 * AddRow, and passes the grid and a NewButtonRow to SetContent. TakeValues later brings the
 * entered values back into the variables, which must outlive the controls because the validators
 * hold pointers to them.
 */
#include "gc/ui/QuarlenDialogControls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "base/StringTable.h"
#include "ui/NumberValidators.h"

namespace QuarlenDialogs {
namespace {

// The text control keeps its own clone of the validator, so callers may pass a temporary or a
// local one.
wxTextCtrl* NewEdit(wxWindow* parent, int id, const wxValidator& validator) {
    return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, parent->FromDIP(wxSize(80, -1)), 0, validator);
}

}  // namespace

wxTextCtrl* NewFloatEdit(wxWindow* parent, int id, float* value) {
    return NewEdit(parent, id, CTextFormatValidator<float>(value, "%g"));
}

// Fifteen digits show a double such as 0.1 as "0.1"; seventeen would show 0.10000000000000001.
wxTextCtrl* NewDoubleEdit(wxWindow* parent, int id, double* value) {
    return NewEdit(parent, id, CTextFormatValidator<double>(value, "%.15g"));
}

wxTextCtrl* NewFloatEdit(wxWindow* parent, int id, float* value, float min, float max) {
    CTextFormatValidator<float> validator(value, "%g");
    // The range has to be set before NewEdit clones the validator; a later change to this local
    // object would not reach the control.
    validator.SetRange(min, max);
    return NewEdit(parent, id, validator);
}

wxChoice* NewChoice(wxWindow* parent, int id, int* index, const std::vector<wxString>& items) {
    // For a list the generic validator exchanges the selected index with *index, so the order of
    // items defines what the number means.
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxGenericValidator(index));
    for (const wxString& item : items) choice->Append(item);
    return choice;
}

wxCheckBox* NewCheck(wxWindow* parent, int id, const wxString& label, bool* value) {
    return new wxCheckBox(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(value));
}

wxSizer* NewButtonRow(wxWindow* parent, std::initializer_list<std::pair<int, const char*>> buttons) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The stretching spacer takes the free width and so pushes the buttons to the right.
    row->AddStretchSpacer();
    bool first = true;
    for (const auto& [id, label] : buttons) {
        auto* button = new wxButton(parent, id, U(label));
        if (first) button->SetDefault();
        first = false;
        row->Add(button, wxSizerFlags().Border(wxLEFT, parent->FromDIP(6)));
    }
    return row;
}

wxFlexGridSizer* NewGrid() {
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(0);
    return grid;
}

wxStaticText* AddRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label, wxWindow* control, int labelId) {
    auto* text = new wxStaticText(parent, labelId, U(label));
    grid->Add(text, wxSizerFlags().CentreVertical());
    grid->Add(control, wxSizerFlags().CentreVertical().Expand());
    return text;
}

// Validate goes first and the transfer is skipped when it fails, so a refused control leaves the
// variables as they were.
bool TakeValues(wxWindow* dialog) { return dialog->Validate() && dialog->TransferDataFromWindow(); }

void SetContent(wxWindow* dialog, wxSizer* content, wxSizer* buttons) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The content has proportion 1 and takes any extra height. The buttons have no top border, as
    // the content's bottom border already makes the gap.
    top->Add(content, wxSizerFlags(1).Expand().Border(wxALL, dialog->FromDIP(10)));
    top->Add(buttons, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, dialog->FromDIP(10)));
    dialog->SetSizerAndFit(top);
}

}  // namespace QuarlenDialogs
