/*
 * Checks text lengths, builds buttons and labelled controls, colours grid rows and handles list
 * items and keys for the windows that call it. The functions keep no state and act just on the
 * controls passed in; the key binding alone outlasts its call, since its handler stays with the
 * grid.
 */
#include "db/ui/JournalUi.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "ui/GridCtrl.h"

bool CheckMaxChars(wxWindow* control, const wxString& text, int maxChars) {
    if (static_cast<int>(text.length()) <= maxChars) return true;
    TalveroMessageBox(FormatMessageStr(IDS_DB_MAX_CHARS, FormatC("%d", maxChars)), MB_OK);
    if (control) control->SetFocus();
    return false;
}

wxButton* MakeImageButton(wxWindow* parent, int id, const wxString& label, const wxArtID& art) {
    auto* button = new wxButton(parent, id, label);
    const wxBitmap image = wxArtProvider::GetBitmap(art, wxART_BUTTON, wxSize(16, 16));
    if (image.IsOk()) button->SetBitmap(image);
    return button;
}

void SetRowBackground(CGridCtrl* grid, int row, std::optional<COLORREF> colour) {
    // Black is COLORREF 0, a real colour, so only an empty optional gives the invalid wxColour
    // that stands for none.
    grid->SetRowBkColor(row, colour ? wxColour(static_cast<unsigned char>(GetRValue(*colour)),
                                               static_cast<unsigned char>(GetGValue(*colour)),
                                               static_cast<unsigned char>(GetBValue(*colour)))
                                    : wxColour());
}

std::vector<int> SelectedItemsLastFirst(const wxListBox* list) {
    // With items 1 and 4 selected the result is {4, 1}: a caller can delete item 4 and item 1
    // keeps its index.
    std::vector<int> items;
    for (int i = static_cast<int>(list->GetCount()) - 1; i >= 0; --i)
        if (list->IsSelected(i)) items.push_back(i);
    return items;
}

void ClearItemsKeepText(wxComboBox* combo) {
    // Clear() can drop the typed text too, so it is saved first; ChangeValue restores it without a
    // text event.
    const wxString text = combo->GetValue();
    combo->Clear();
    if (!combo->HasFlag(wxCB_READONLY)) combo->ChangeValue(text);
}

void BindInsertDeleteKeys(CGridCtrl* grid, std::function<void()> onInsert, std::function<void()> onDelete) {
    grid->Bind(wxEVT_KEY_DOWN, [onInsert, onDelete](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // The modifiers must be exactly Shift: Ctrl+Shift+Delete goes on to the grid through
        // Skip().
        if (event.GetModifiers() == wxMOD_SHIFT && (key == WXK_INSERT || key == WXK_NUMPAD_INSERT))
            onInsert();
        else if (event.GetModifiers() == wxMOD_SHIFT && (key == WXK_DELETE || key == WXK_NUMPAD_DELETE))
            onDelete();
        else
            event.Skip();
    });
}

wxSizer* Labelled(wxWindow* parent, const wxString& label, wxWindow* control) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxBOTTOM, 2);
    sizer->Add(control, 0, wxEXPAND);
    return sizer;
}
