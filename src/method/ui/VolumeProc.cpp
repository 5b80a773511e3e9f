/*
 * Edits the list of substance densities in a two-column grid. The constructor reads the file into
 * the grid, and from then on the grid is the sole holder of the data: adding, deleting and typing
 * change it directly. On leaving by the OK button the rows are collected, checked for half-filled
 * ones and written; the dialog closes only after a successful write.
 */
#include "method/ui/VolumeProc.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "ui/GridCtrl.h"

CVolumeProc::CVolumeProc(wxWindow* parent) : wxDialog(parent, IDD, U("Плотности веществ")) {
    m_list = new CGridCtrl(this, IDC_LIST, wxDefaultPosition, FromDIP(wxSize(380, 260)));
    m_list->InsertColumn(COL_NAME, U("Наименование"), wxALIGN_LEFT, 250);
    m_list->InsertColumn(COL_DENSITY, U("Плотность (кг/м3)"), wxALIGN_RIGHT, 100);
    m_list->SetEditOnDoubleClick(true);

    const int gap = FromDIP(7);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, IDC_ADD, U("Добавить")), 0, wxEXPAND | wxBOTTOM, gap);
    buttons->Add(new wxButton(this, IDC_DELETE, U("Удалить")), 0, wxEXPAND | wxBOTTOM, gap);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, U("Выход")), 0, wxEXPAND);
    auto* all = new wxBoxSizer(wxHORIZONTAL);
    all->Add(m_list, 1, wxEXPAND | wxALL, gap);
    all->Add(buttons, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, gap);
    SetSizerAndFit(all);
    CentreOnParent();

    std::vector<CDensityEntry> entries;
    ReadDensityList(GetDensityListPath(), entries);
    for (const CDensityEntry& e : entries) {
        const int row = m_list->AppendRow();
        m_list->SetItemText(row, COL_NAME, e.name);
        m_list->SetItemText(row, COL_DENSITY, e.density);
    }

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRow(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, IDC_DELETE);
    // This handler replaces the framework's own for wxID_OK, which would close the dialog even
    // when the save is refused.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAndClose(); }, wxID_OK);
    Bind(EVT_GRIDN, &CVolumeProc::OnGridNotify, this, IDC_LIST);
    // Esc and the close box leave without writing; without a Cancel button
    // the framework would take Esc for "Выход".
    SetEscapeId(wxID_NONE);
    // The hook sees keys before the focused control does; other keys must be skipped on, or typing
    // in the grid would stop working.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            EndDialog(wxID_CANCEL);
        else
            e.Skip();
    });
}

// Takes the rows in grid order, blank ones included.
std::vector<CDensityEntry> CVolumeProc::GetEntries() const {
    std::vector<CDensityEntry> entries;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        entries.push_back({m_list->GetItemText(row, COL_NAME), m_list->GetItemText(row, COL_DENSITY)});
    return entries;
}

void CVolumeProc::AddRow() { m_list->SelectItem(m_list->AppendRow()); }

void CVolumeProc::DeleteSelected() {
    // A negative index means that no row is selected, and then nothing is deleted.
    const int row = m_list->GetSelectedItem();
    if (row >= 0) m_list->DeleteRow(row);
}

bool CVolumeProc::SaveAndClose() {
    const std::vector<CDensityEntry> entries = GetEntries();
    // A half-filled row would end the list there for every reader.
    const int half = FindHalfFilledDensity(entries);
    // The index counts from 0 and the message from 1: a half-filled row at index 2 is selected and
    // reported as row 3.
    if (half >= 0) {
        m_list->SelectItem(half);
        TalveroMessageBox(FormatC("Строка %d: укажите и наименование вещества, и его плотность.", half + 1), MB_OK);
        return false;
    }
    const wxString path = GetDensityListPath();
    wxString error;
    if (!WriteDensityList(path, entries, &error)) {
        TalveroMessageBox(U("Не удалось записать файл ") + path + "\n" + error, MB_OK | MB_ICONERROR);
        // The dialog stays open with its rows intact, so the user can try again.
        return false;
    }
    EndDialog(wxID_OK);
    return true;
}

void CVolumeProc::OnGridNotify(CGridNotifyEvent& event) {
    // Every cell may be edited, and every edit is taken as typed.
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT:
        case GRIDN_ENDEDIT:
            // The result 1 both allows an edit to begin and accepts its text.
            event.SetResult(1);
            break;
        default:
            event.Skip();
    }
}
