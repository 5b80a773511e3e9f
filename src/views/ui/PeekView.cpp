/*
 * Puts a document's peaks into a grid and takes edits back. The table model supplies the columns,
 * the cell texts and what a click on a cell may do, and this code carries them to the grid. Create
 * must run first, since the other methods need the grid and the document it joins. An edit usually
 * changes the document and calls UpdateAllViews, which returns through OnUpdate to FillTable and
 * rebuilds the rows. Column widths and order travel the other way, from grid notifications into
 * the program settings, and BuildColumns reads them back.
 */
#include "views/ui/PeekView.h"

#include <algorithm>

#include <wx/menu.h>
#include <wx/utils.h>

#include "base/CommandIds.h"
#include "views/ChromatogramCommands.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/ui/JournalUi.h"
#include "db/ui/ParamsDlg.h"
#include "ui/GridCtrl.h"
#include "views/ui/WxDcCanvas.h"

wxIMPLEMENT_DYNAMIC_CLASS(CPeekView, wxView);

namespace {

// The journal is written only when the program has one open.
template <class F>
void WithJournal(F&& command) {
    // With the database closed the command is dropped without a message, so callers must not count
    // on it having run.
    if (GetSharedDatabase().IsOpen()) RunDbCommand(std::forward<F>(command));
}

int GridAlign(PeakTableAlign align) {
    switch (align) {
        case PTA_LEFT: return wxALIGN_LEFT;
        case PTA_RIGHT: return wxALIGN_RIGHT;
        default: return wxALIGN_CENTRE;
    }
}

// A stored column order for n columns: its valid entries in turn, each column
// once, then the columns it leaves out in index order.
wxArrayInt CompleteOrder(const std::vector<int>& stored, int n) {
    wxArrayInt order;
    std::vector<bool> used(static_cast<size_t>(n), false);
    // With n = 4, a stored order of 2, 0, 2, 7 gives 2 and 0: the second 2 is a repeat and 7 is
    // out of range. The loop below then adds 1 and 3, for a full order of 2, 0, 1, 3.
    for (int c : stored)
        if (c >= 0 && c < n && !used[static_cast<size_t>(c)]) {
            used[static_cast<size_t>(c)] = true;
            order.push_back(c);
        }
    for (int c = 0; c < n; ++c)
        if (!used[static_cast<size_t>(c)]) order.push_back(c);
    return order;
}

}  // namespace

const std::vector<int>& CPeekView::ForwardedCommands() {
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const std::vector<int> ids = {32810, 32841, 32855, 32856, 32779, 32818, 32831, 33143, 33174, 33185};
    return ids;
}

CPeekView::CPeekView() : m_model(std::make_unique<CPeakTableModel>(GetProgrammSetup())) {
    m_chooseComponent = [](wxWindow* parent, wxString& name) {
        // The caller's name is written only after OK. On cancel it keeps what it had, and the
        // false result tells BeginEdit to leave the peak alone.
        CParamInput dialog(false, parent);
        dialog.m_strName = name;
        if (dialog.ShowModal() != wxID_OK) return false;
        name = dialog.m_strName;
        return true;
    };
    m_beep = [] { wxBell(); };
    BindCommands();
}

CPeekView::~CPeekView() {
    // The grid is the view's window: it goes with the view.
    if (m_pGrid) {
        // The member is cleared before Destroy, so the destroy handler bound in Create finds no
        // match and does nothing. Unbinding keeps late grid notifications away from a view that is
        // being taken down.
        CGridCtrl* grid = m_pGrid;
        m_pGrid = nullptr;
        grid->Unbind(EVT_GRIDN, &CPeekView::OnGridNotify, this);
        grid->Destroy();
    }
}

// Null without a document, and also for a document of another class; callers test for both at
// once.
CTalveroDoc* CPeekView::GetChromatogram() const { return dynamic_cast<CTalveroDoc*>(GetDocument()); }

bool CPeekView::Create(CTalveroDoc* doc, wxWindow* parent) {
    // The document comes first, because BuildColumns and FillTable fetch it through
    // GetChromatogram and return without doing anything when it is null.
    SetDocument(doc);
    m_pGrid = new CGridCtrl(parent, ID_GRID);
    m_pGrid->SetEditOnDoubleClick(true);
    m_pGrid->Bind(EVT_GRIDN, &CPeekView::OnGridNotify, this);
    // The parent may delete the grid before the view goes. Clearing the pointer then turns later
    // calls into no-ops. Destroy events of child windows also travel up to this handler, hence the
    // comparison with the grid itself.
    m_pGrid->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == m_pGrid) m_pGrid = nullptr;
        e.Skip();
    });
    // The header menu pops up from the grid, so its commands arrive there and are bound there, not
    // on the view.
    m_pGrid->Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleGroups(false); }, cmd::ToWx(ID_VIEW_GROUPS));
    m_pGrid->Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleGroups(true); }, cmd::ToWx(ID_NO_GROUPS_CALIB));
    // The menu id carries the column: 4024 is column 0, 4027 is column 3.
    m_pGrid->Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { ToggleColumn(e.GetId() - ID_COLUMN_FIRST); }, ID_COLUMN_FIRST,
        ID_COLUMN_LAST);
    BuildColumns();
    FillTable();
    return true;
}

void CPeekView::BindCommands() {
    for (int id : ForwardedCommands()) {
        auto forward = [this](wxEvent& e) {
            // When there is no chromatogram view, or it does not handle the event, Skip lets the
            // search for a handler go on.
            if (!m_pChromView || !m_pChromView->ProcessEvent(e)) e.Skip();
        };
        Bind(wxEVT_MENU, [forward](wxCommandEvent& e) { forward(e); }, cmd::ToWx(id));
        Bind(wxEVT_UPDATE_UI, [forward](wxUpdateUIEvent& e) { forward(e); }, cmd::ToWx(id));
    }
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, cmd::ToWx(kReportCommand));
}

void CPeekView::SetChromatogramView(wxView* view, std::function<void(int)> selectPeak) {
    // The pointer is kept without ownership, and forwarded commands go straight through it, so it
    // must be replaced before that view is deleted.
    m_pChromView = view;
    m_selectPeak = std::move(selectPeak);
}

void CPeekView::OnDraw(wxDC*) {}

// Sender and hint are ignored: whatever changed, the rows are refilled. The columns are not
// rebuilt here.
void CPeekView::OnUpdate(wxView*, wxObject*) { FillTable(); }

bool CPeekView::OnClose(bool) { return true; }

// ---- Columns and rows ------------------------------------------------------------------------

void CPeekView::BuildColumns() {
    CTalveroDoc* doc = GetChromatogram();
    if (!m_pGrid || !doc) return;
    const ProgrammSetup& setup = GetProgrammSetup();
    // The model works out its columns from the document before the count, titles and alignments
    // are read from it.
    m_model->BuildColumns(*doc);
    m_pGrid->EnableDragColMove(true);
    const int n = m_model->GetColumnCount();
    m_pGrid->SetColumnCount(n);
    for (int c : m_model->BuildOrder()) {
        m_pGrid->SetColumnText(c, m_model->GetColumnTitle(c));
        m_pGrid->SetColumnFormat(c, GridAlign(m_model->GetColumnAlign(c)));
        // A width of 0 hides the column; a negative stored value is treated as 0.
        m_pGrid->SetColumnWidth(c, std::max(setup.GetColumnWidth(c), 0));
    }
    // The buffer has room for n entries and is then cut to the count the settings return. When
    // that is none, the grid keeps the order it has.
    std::vector<int> stored(static_cast<size_t>(n));
    stored.resize(static_cast<size_t>(setup.GetColumnOrder(stored.data(), n)));
    if (!stored.empty()) m_pGrid->SetColumnsOrder(CompleteOrder(stored, n));
}

void CPeekView::FillTable() {
    CTalveroDoc* doc = GetChromatogram();
    if (!m_pGrid || !doc) return;
    wxBusyCursor wait;
    m_pGrid->BeginBatch();
    m_pGrid->DeleteAllRows();
    m_model->Fill(*doc);
    // The grid has the column count of the last BuildColumns, so only columns known to both sides
    // are written.
    const int columns = std::min(m_pGrid->GetColumnCount(), m_model->GetColumnCount());
    for (const PeakTableRow& row : m_model->GetRows()) {
        const int r = m_pGrid->AppendRow();
        // Each row carries its peak index. Going through the signed type keeps a negative index
        // intact, and PeakOfRow casts it back the same way.
        m_pGrid->SetRowData(r, static_cast<uintptr_t>(static_cast<intptr_t>(row.peak)));
        for (int c = 0; c < columns; ++c) m_pGrid->SetItemText(r, c, row.cells[static_cast<size_t>(c)]);
        if (row.colour != kPeakRowDefault) m_pGrid->SetRowBkColor(r, ToWxColour(row.colour));
    }
    m_pGrid->EndBatch();
}

int CPeekView::PeakOfRow(int row) const {
    // A row outside the grid gives -1, which callers treat as no peak.
    if (!m_pGrid || row < 0 || row >= m_pGrid->GetItemCount()) return -1;
    return static_cast<int>(static_cast<intptr_t>(m_pGrid->GetRowData(row)));
}

void CPeekView::SelectPeak(int index) {
    CTalveroDoc* doc = GetChromatogram();
    if (!m_pGrid || !doc || index < 0 || index >= doc->m_peaks.GetCount()) return;
    for (int r = 0; r < m_pGrid->GetItemCount(); ++r) {
        // The row is found by the text of its number cell, which counts from 1: index 4 looks for
        // 5. The first match ends the search.
        if (AtolC(m_pGrid->GetItemText(r, PTC_NUMBER)) == index + 1) {
            m_pGrid->SelectItem(r);
            return;
        }
    }
}

wxString CPeekView::GetTableText(bool selectedOnly) const {
    std::vector<std::vector<wxString>> rows;
    if (!m_pGrid) return wxString();
    for (int r = 0; r < m_pGrid->GetItemCount(); ++r) {
        if (selectedOnly && !m_pGrid->IsItemSelected(r)) continue;
        auto& cells = rows.emplace_back();
        for (int c = 0; c < m_pGrid->GetColumnCount(); ++c) cells.push_back(m_pGrid->GetItemText(r, c));
    }
    return CPeakTableModel::TableText(rows);
}

// ---- The grid's notifications ----------------------------------------------------------------

void CPeekView::OnGridNotify(CGridNotifyEvent& event) {
    // What the two numbers of a notification mean depends on its code: row and column for edits, a
    // row for a selection, screen coordinates for the menu, a column for sorting, a column and its
    // new width after a resize.
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT: event.SetResult(BeginEdit(event.GetFirst(), event.GetSecond())); break;
        case GRIDN_ENDEDIT: event.SetResult(EndEdit(event.GetFirst(), event.GetSecond())); break;
        case GRIDN_ITEMCHANGED: {
            const int peak = PeakOfRow(event.GetFirst());
            // A row without a peak leaves the chromatogram's selection as it was.
            if (peak >= 0 && m_selectPeak) m_selectPeak(peak);
            break;
        }
        case GRIDN_CONTEXTMENU: ShowHeaderMenu(wxPoint(event.GetFirst(), event.GetSecond())); break;
        case GRIDN_SORT: event.SetResult(CPeakTableModel::SortKind(event.GetFirst())); break;
        case GRIDN_ENDDRAG:
            // The order is read once the header has finished the move.
            CallAfter([this] { StoreColumnOrder(); });
            event.SetResult(1);
            break;
        case GRIDN_ENDTRACK:
            GetProgrammSetup().SetColumnWidth(event.GetFirst(), event.GetSecond());
            event.SetResult(0);
            break;
        default: event.Skip();
    }
}

long CPeekView::BeginEdit(int row, int col) {
    CTalveroDoc* doc = GetChromatogram();
    if (!doc) return 0;
    const int peak = PeakOfRow(row);
    // Only a result of 1 stands for editing in the cell. The other cases do their work here and
    // return 0.
    switch (CPeakTableModel::BeginEdit(*doc, peak, col)) {
        case PTE_IN_PLACE: return 1;
        case PTE_CHOOSE_COMPONENT: {
            wxString name = m_pGrid->GetItemText(row, col);
            // The grid is disabled so that no second edit starts while the chooser is open. The
            // chooser runs its own event loop, during which the grid can go, hence the new test of
            // m_pGrid afterwards.
            m_pGrid->Disable();
            const bool chosen = m_chooseComponent(m_pGrid, name);
            if (m_pGrid) {
                m_pGrid->Enable();
                m_pGrid->SetFocus();
            }
            if (!chosen) return 0;
            // An empty name is assigned like any other, but it is kept out of the dictionary.
            CPeakTableModel::AssignComponent(*doc, peak, name);
            // A new name joins the dictionary only when the user chose it.
            if (!name.empty()) WithJournal([&] { CPeakTableModel::AddToDictionary(name); });
            doc->UpdateAllViews();
            return 0;
        }
        case PTE_TOGGLE_REFERENCE: {
            cmpeek& p = doc->m_peaks[static_cast<size_t>(peak)];
            p.m_nReference = p.m_nReference ? 0 : 1;
            doc->SetModifiedFlag();
            doc->UpdateAllViews();
            return 0;
        }
        default: return 0;
    }
}

long CPeekView::EndEdit(int row, int col) {
    CTalveroDoc* doc = GetChromatogram();
    const int peak = PeakOfRow(row);
    // The index stored in the row is checked against the current peak list before it is used.
    if (!doc || peak < 0 || peak >= doc->m_peaks.GetCount()) return 0;
    const wxString text = wxString(m_pGrid->GetItemText(row, col)).Trim(true).Trim(false);
    cmpeek& p = doc->m_peaks[static_cast<size_t>(peak)];
    if (col == PTC_UNIT) {
        // The unit is stored under the component's name through the journal, not in the peak. So
        // the document is not marked as modified, and only this table is refilled.
        const wxString name = m_pGrid->GetItemText(row, PTC_NAME);
        WithJournal([&] { CPeakTableModel::StoreUnit(name, m_pGrid->GetItemText(row, col)); });
        FillTable();
    } else if (col == PTC_CONC) {
        double value = 0.0;
        // Text that is not a number leaves the document untouched: the cell gets the peak's value
        // back with three decimals.
        if (ParseTypedNumber(text, value)) {
            p.m_dConc = value;
            doc->SetModifiedFlag();
            doc->UpdateAllViews();
        } else {
            m_beep();
            m_pGrid->SetItemText(row, col, FormatC("%.3f", p.m_dConc));
        }
    } else if (col >= PTC_FIRST_EXTRA) {
        const auto& extras = m_model->GetExtraParams();
        // The first extra column gives k = 0, the next one 1. The test against the list's size
        // ignores a column with no parameter behind it.
        const size_t k = static_cast<size_t>(col - PTC_FIRST_EXTRA);
        if (k < extras.size()) {
            p.SetDopParam(extras[k].m_strName, text);
            doc->SetModifiedFlag();
            doc->UpdateAllViews();
        }
    }
    return 1;
}

// ---- Columns and their menu -------------------------------------------------------------------

std::unique_ptr<wxMenu> CPeekView::MakeHeaderMenu() const {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(cmd::ToWx(ID_HEADING_TABLE), U("Таблица пиков"))->Enable(false);
    // The id range has room for 4124 - 4024 + 1 = 101 columns; further ones get no menu item.
    const int count = m_pGrid ? std::min(m_pGrid->GetColumnCount(), ID_COLUMN_LAST - ID_COLUMN_FIRST + 1) : 0;
    for (int c = 0; c < count; ++c)
        menu->AppendCheckItem(ID_COLUMN_FIRST + c, m_pGrid->GetColumnText(c))->Check(m_pGrid->GetColumnWidth(c) != 0);
    menu->AppendSeparator();
    menu->Append(cmd::ToWx(ID_HEADING_GROUPS), U("Группы"))->Enable(false);
    const ProgrammSetup& setup = GetProgrammSetup();
    menu->AppendCheckItem(cmd::ToWx(ID_VIEW_GROUPS), U(FindChromatogramCommand(ID_VIEW_GROUPS)->text))->Check(setup.GetViewGroup() != 0);
    menu->AppendCheckItem(cmd::ToWx(ID_NO_GROUPS_CALIB), U(FindChromatogramCommand(ID_NO_GROUPS_CALIB)->text))
        ->Check(setup.GetNoViewGroupCalib() != 0);
    return menu;
}

void CPeekView::ShowHeaderMenu(const wxPoint& screen) {
    if (!m_pGrid) return;
    // The menu is owned here and must live until PopupMenu returns. The notification brings screen
    // coordinates, while PopupMenu expects the grid's own.
    std::unique_ptr<wxMenu> menu = MakeHeaderMenu();
    m_pGrid->PopupMenu(menu.get(), m_pGrid->ScreenToClient(screen));
}

void CPeekView::ToggleColumn(int c) {
    if (!m_pGrid || c < 0 || c >= m_pGrid->GetColumnCount()) return;
    ProgrammSetup& setup = GetProgrammSetup();
    // The stored width decides, not the one on screen. A column shown again comes back 80 wide, as
    // its earlier width is not kept.
    const int width = setup.GetColumnWidth(c) == 0 ? 80 : 0;
    setup.SetColumnWidth(c, width);
    m_pGrid->SetColumnWidth(c, width);
}

void CPeekView::StoreColumnOrder() {
    if (!m_pGrid) return;
    std::vector<int> order;
    // Walks the positions from left to right: with three columns, moving column 0 behind column 1
    // stores 1, 0, 2.
    for (int pos = 0; pos < m_pGrid->GetColumnCount(); ++pos) order.push_back(m_pGrid->GetColAt(pos));
    GetProgrammSetup().SetColumnOrder(order.data(), static_cast<int>(order.size()));
}

void CPeekView::ToggleGroups(bool calibration) {
    ProgrammSetup& setup = GetProgrammSetup();
    if (calibration)
        setup.SetNoViewGroupCalib(setup.GetNoViewGroupCalib() ? 0 : 1);
    else
        setup.SetViewGroup(setup.GetViewGroup() ? 0 : 1);
    // The columns come before the rows, since FillTable writes only into columns that the grid
    // already has.
    BuildColumns();
    FillTable();
}
