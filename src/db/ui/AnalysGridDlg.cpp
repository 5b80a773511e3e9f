/*
 * Lists the analyses that a search found in a modeless window, and opens, adds and deletes them or
 * loads their chromatograms. m_journal holds the criteria and one recordset, which the actions
 * share; a grid row carries the key of its analysis, and SeekRow uses it to make that analysis
 * current before it is used. After an edit or a new search Refresh runs the query and fills the
 * grid again. g_pAnalysGridDlg points to the window while it is in use, so that RunAnalysJournal
 * raises it instead of making a second one.
 */
#include "db/ui/AnalysGridDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/ui/AnalysDlg.h"
#include "db/ui/AnalysFindDlg.h"
#include "db/ui/JournalUi.h"
#include "ui/DocFrames.h"
#include "ui/GridCtrl.h"

CAnalysGridDlg* g_pAnalysGridDlg = nullptr;

namespace {

// Paired by position with the labels in the constructor, so the two arrays must keep the same
// order and length.
constexpr int kButtons[] = {CAnalysGridDlg::ID_DETAILS, CAnalysGridDlg::ID_NEW, CAnalysGridDlg::ID_FIND,
                            CAnalysGridDlg::ID_DELETE, CAnalysGridDlg::ID_CHROMATOGRAM, wxID_CANCEL};

// The program's main window, null without one.
wxTopLevelWindow* MainWindow() { return GetMdiParent(); }

}  // namespace

// Needs find just for the length of this call, so the caller's may be a local. With null the
// journal keeps the criteria it starts with.
CAnalysGridDlg::CAnalysGridDlg(wxWindow* parent, const CAnalysFindDlg* find) : CFormDialog(true) {
    wxASSERT_MSG(!g_pAnalysGridDlg, "the analysis grid exists already");
    g_pAnalysGridDlg = this;
    if (find) m_journal.m_criteria = find->GetSearch();

    Create(parent ? parent : MainWindow(), wxID_ANY, U("Найденные анализы"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX);
    SetIconId(wxART_REPORT_VIEW);

    m_pGrid = new CGridCtrl(this, ID_GRID, wxDefaultPosition, wxSize(720, 320));
    // The order is that of CAnalysJournal::RowTexts, which Refresh copies by index; a new column
    // changes both places and their count of 7.
    const char* titles[] = {"Дата отбора", "Пункт отбора", "Точка отбора", "Проба", "Метод", "Оператор", "Комментарий"};
    for (int c = 0; c < 7; ++c) m_pGrid->InsertColumn(c, U(titles[c]), wxALIGN_LEFT, 100);
    m_pGrid->SetEditOnDoubleClick(true);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const char* labels[] = {"Подробно", "&Новый", "&Поиск", "&Удалить", "&Хроматограмма", "&Закрыть"};
    for (size_t i = 0; i < std::size(kButtons); ++i)
        buttons->Add(new wxButton(this, kButtons[i], U(labels[i])), 0, wxRIGHT, 6);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pGrid, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);

    AddResizeControl(ID_GRID, RESIZE_GROW, RESIZE_GROW);
    for (int id : kButtons) AddResizeControl(id, RESIZE_KEEP, RESIZE_MOVE);

    Bind(EVT_GRIDN, &CAnalysGridDlg::OnGridNotify, this, ID_GRID);
    BindInsertDeleteKeys(m_pGrid, [this] { OnNew(); }, [this] { OnDelete(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); }, ID_DETAILS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNew(); }, ID_NEW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFind(); }, ID_FIND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, ID_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChromatogram(); }, ID_CHROMATOGRAM);
    // The window was opened with Show, so it ends with Destroy and not with EndModal.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });

    // This is the search below, not the repaint of wxWindow that it hides. It fills the grid
    // before the window is first shown.
    Refresh(-1);
    Show();
}

CAnalysGridDlg::~CAnalysGridDlg() {
    m_journal.Set().Close();
    // The comparison matters when a newer window exists by now: its pointer must not be cleared by
    // the old one.
    if (g_pAnalysGridDlg == this) g_pAnalysGridDlg = nullptr;
}

// wxWidgets deletes a top-level window later, from the event loop. Clearing the pointer at once
// lets RunAnalysJournal make a new window in the meantime rather than raise the dying one.
bool CAnalysGridDlg::Destroy() {
    if (g_pAnalysGridDlg == this) g_pAnalysGridDlg = nullptr;
    return CFormDialog::Destroy();
}

// Runs the search and rebuilds the grid; returns the row of the analysis with this key, or -1 when
// the search does not give it.
int CAnalysGridDlg::Refresh(int32_t key) {
    wxBusyCursor wait;
    CAnalysSet& set = m_journal.Set();
    int found = -1;
    bool any = false;
    m_pGrid->BeginBatch();
    m_pGrid->DeleteAllRows();
    RunDbCommand([&] {
        m_journal.Search();
        // Stays false if the search does not complete, which leaves an empty grid and the three
        // buttons for existing analyses disabled. It also keeps MoveFirst from running on an empty
        // set.
        any = set.GetRecordCount() > 0;
    });
    for (int id : {ID_CHROMATOGRAM, ID_DELETE, ID_DETAILS}) FindWindow(id)->Enable(any);
    if (any) {
        for (set.MoveFirst(); !set.IsEOF(); set.MoveNext()) {
            // A deleted record can still be met while moving through the set, but its fields can
            // no longer be read.
            if (set.IsDeleted()) continue;
            const int row = m_pGrid->AppendRow();
            const CAnalysJournal::RowTexts texts = CAnalysJournal::Texts(set);
            for (int c = 0; c < 7; ++c) m_pGrid->SetItemText(row, c, texts[static_cast<size_t>(c)]);
            // The cast through uint32_t keeps a negative key within 32 bits: -2 is stored as
            // 4294967294, and the cast to int32_t in SeekRow gives -2 again.
            m_pGrid->SetRowData(row, static_cast<uintptr_t>(static_cast<uint32_t>(set.m_KeyAnalys)));
            if (set.m_KeyAnalys == key) found = row;
            if (CAnalysJournal::HasFile(set)) SetRowBackground(m_pGrid, row, kAnalysWithFileColour);
        }
    }
    // Ends before the message, so that the grid is drawn while the message box waits.
    m_pGrid->EndBatch();
    if (m_journal.AtLimit()) TalveroMessageBox(FormatStr(IDS_SEARCH_LIMIT, m_journal.m_criteria.top), MB_OK);
    return found;
}

// Makes the analysis of a row current, a negative row meaning the selected one. It goes by the
// stored key and not by the row number, so sorting the grid does no harm. False when there is no
// such row or the journal does not find the key.
bool CAnalysGridDlg::SeekRow(int row) {
    if (m_pGrid->GetItemCount() == 0) return false;
    if (row < 0) row = m_pGrid->GetSelectedItem();
    if (row < 0) return false;
    return m_journal.Seek(static_cast<int32_t>(m_pGrid->GetRowData(row)));
}

// Expects the analysis to be current in the set already, through SeekRow or AddNew. The inner
// block destroys the dialog, and its editor with it, before Refresh searches again with the same
// set.
void CAnalysGridDlg::EditCurrent() {
    {
        CAnalysDlg dialog(this);
        dialog.m_pSet = &m_journal.Set();
        m_pGrid->Disable();
        dialog.ShowModal();
    }
    m_pGrid->Enable();
    m_pGrid->SetFocus();
    // The key is copied into the call before the search moves the set. An analysis deleted in its
    // window, or outside the criteria, gives -1 and nothing is selected.
    const int row = Refresh(m_journal.Set().m_KeyAnalys);
    if (row >= 0) m_pGrid->SelectItem(row);
}

void CAnalysGridDlg::OnDetails() {
    if (SeekRow(-1)) EditCurrent();
}

void CAnalysGridDlg::OnNew() {
    bool added = false;
    RunDbCommand([&] {
        m_journal.AddNew();
        // Reached only if AddNew returned, so a failed addition does not open the dialog on some
        // other analysis.
        added = true;
    });
    if (added) EditCurrent();
}

void CAnalysGridDlg::OnFind() {
    CAnalysFindDlg find(this);
    // The dialog starts from the criteria in force, and cancelling leaves both them and the grid
    // as they are.
    find.SetSearch(m_journal.m_criteria);
    if (find.ShowModal() != wxID_OK) return;
    m_journal.m_criteria = find.GetSearch();
    Refresh(-1);
}

// Passes the selected keys to the journal and then removes just the rows it reports as deleted:
// with keys 12 and 7 and only 7 returned, row 12 stays. Rows go bottom up so that the indexes
// still to be visited do not shift.
void CAnalysGridDlg::OnDelete() {
    if (m_pGrid->GetItemCount() == 0) return;
    std::vector<int32_t> keys;
    for (int row = m_pGrid->GetItemCount() - 1; row >= 0; --row)
        if (m_pGrid->IsItemSelected(row)) keys.push_back(static_cast<int32_t>(m_pGrid->GetRowData(row)));
    const std::vector<int32_t> deleted = m_journal.DeleteAnalyses(keys);
    for (int row = m_pGrid->GetItemCount() - 1; row >= 0; --row) {
        const auto key = static_cast<int32_t>(m_pGrid->GetRowData(row));
        if (m_pGrid->IsItemSelected(row) && std::find(deleted.begin(), deleted.end(), key) != deleted.end())
            m_pGrid->DeleteRow(row);
    }
}

void CAnalysGridDlg::OnChromatogram() {
    // Restored first, so that the documents open in a visible main window.
    if (wxTopLevelWindow* main = MainWindow(); main && main->IsIconized()) main->Iconize(false);
    int opened = 0;
    for (int row = 0; row < m_pGrid->GetItemCount(); ++row) {
        if (!m_pGrid->IsItemSelected(row)) continue;
        m_pGrid->SetItemSelected(row, false);
        // An analysis without a file is passed over silently; the message below is for a file that
        // is named but missing or does not open.
        if (!SeekRow(row) || m_journal.Set().m_FileName.empty()) continue;
        const wxString file = m_journal.Set().m_FileName;
        if (wxFileExists(file) && OpenDocumentFile(file))
            ++opened;
        else
            TalveroMessageBox(FormatMessageStr(IDS_CHROMATOGRAM_NOT_FOUND, file), MB_OK);
    }
    // One opened chromatogram is enough to minimize this window and uncover it; with none, the
    // window stays up.
    Iconize(opened > 0);
}

void CAnalysGridDlg::OnGridNotify(CGridNotifyEvent& event) {
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT:
            // Cells are never edited here: the request opens the analysis.
            CallAfter([this] { OnDetails(); });
            event.SetResult(0);
            break;
        case GRIDN_SORT:
            event.SetResult(1);  // as texts
            break;
        default:
            event.Skip();
    }
}

void RunAnalysJournal() {
    if (g_pAnalysGridDlg) {
        if (g_pAnalysGridDlg->IsIconized()) g_pAnalysGridDlg->Iconize(false);
        g_pAnalysGridDlg->Raise();
        g_pAnalysGridDlg->SetFocus();
        return;
    }
    CAnalysFindDlg find(nullptr);
    // The window is not deleted here: it frees itself through Destroy. Cancelling the criteria
    // opens nothing.
    if (find.ShowModal() == wxID_OK) new CAnalysGridDlg(nullptr, &find);
}
