// The controls the gas chromatograph's small service dialogs are made of,
// each exchanging its value with a member of the dialog through a validator:
// a float edit (the framework's six significant digits, a text that is no
// number or out of the range refused with a message), a list by index, a
// check box, and a row of buttons.
#pragma once
#include <initializer_list>
#include <utility>
#include <vector>

#include <wx/string.h>

class wxCheckBox;
class wxChoice;
class wxFlexGridSizer;
class wxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace QuarlenDialogs {

// format: how the value is shown ("%g"; "%.15g" for a double).
wxTextCtrl* NewFloatEdit(wxWindow* parent, int id, float* value);
wxTextCtrl* NewDoubleEdit(wxWindow* parent, int id, double* value);
// Only values in min..max are taken.
wxTextCtrl* NewFloatEdit(wxWindow* parent, int id, float* value, float min, float max);
wxChoice* NewChoice(wxWindow* parent, int id, int* index, const std::vector<wxString>& items);
wxCheckBox* NewCheck(wxWindow* parent, int id, const wxString& label, bool* value);
// A row of buttons (id, label), right-aligned; the first is the default.
wxSizer* NewButtonRow(wxWindow* parent, std::initializer_list<std::pair<int, const char*>> buttons);
// A grid of labels and their controls, the labels' column growing.
wxFlexGridSizer* NewGrid();
// A label and its control in a row of the grid; the label.
wxStaticText* AddRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label, wxWindow* control,
                     int labelId = -1);
// Takes the values from the controls; false (with the message shown) when
// one of them is refused.
bool TakeValues(wxWindow* dialog);
// Runs the dialog over the object modally; 0 without an object.
template <class Dialog, class Object>
int RunModalOn(wxWindow* parent, Object* object) {
    if (!object) return 0;
    Dialog dialog(parent, *object);
    return dialog.ShowModal();
}
// Puts the dialog's sizer in with a border and fits the dialog around it.
void SetContent(wxWindow* dialog, wxSizer* content, wxSizer* buttons);

}  // namespace QuarlenDialogs
