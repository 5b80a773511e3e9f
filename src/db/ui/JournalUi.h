// Small pieces the journal windows share: the report of a database error
// that ends a command, the length check of their texts, button images and
// row colours.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include <wx/artprov.h>
#include <wx/string.h>

#include "base/ColorRef.h"
#include "db/DaoDatabase.h"
#include "ui/DialogButtons.h"

class CGridCtrl;
class wxButton;
class wxComboBox;
class wxListBox;
class wxSizer;
class wxWindow;

// Runs a command; a database error ends it with the engine's message.
template <class F>
void RunDbCommand(F&& command) {
    try {
        command();
    } catch (const CDaoException& e) {
        e.ReportError();
    }
}

// A text of at most maxChars characters passes; a longer one is refused
// with a message and the control gets the focus.
bool CheckMaxChars(wxWindow* control, const wxString& text, int maxChars);

// A button with a label and an image of the desktop's art beside it.
wxButton* MakeImageButton(wxWindow* parent, int id, const wxString& label, const wxArtID& art);

// The row's background, or the grid's own for none.
void SetRowBackground(CGridCtrl* grid, int row, std::optional<COLORREF> colour);

// The selected items of a multiple-selection list, from the last to the first.
std::vector<int> SelectedItemsLastFirst(const wxListBox* list);

// Empties the list of a combo box; a typed text stays.
void ClearItemsKeepText(wxComboBox* combo);


// Shift+Insert and Shift+Delete in the grid run the commands.
void BindInsertDeleteKeys(CGridCtrl* grid, std::function<void()> onInsert, std::function<void()> onDelete);

// A label above its control, for the dialogs' sizers.
wxSizer* Labelled(wxWindow* parent, const wxString& label, wxWindow* control);
