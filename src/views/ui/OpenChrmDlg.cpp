/*
 * Shows a folder's chromatograms and returns the chosen paths, with m_model doing the file and
 * folder work. A folder picked in the tree goes into the model, Rescan reads it and resets the
 * filters, and RefillList turns the entries that pass into rows. Each row carries its entry index
 * as row data, which is how clicks, transfers and deletions get back to a path. Programmatic
 * changes also raise events, so m_bSettingUpTree and m_bFilling tell the handlers to ignore them
 * in part. Work that depends on the grid's new selection is deferred with CallAfter.
 */
#include "views/ui/OpenChrmDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "base/HelpService.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "ui/DirDialog.h"
#include "ui/DirTreeCtrl.h"
#include "ui/DocFrames.h"
#include "ui/GridCtrl.h"
#include "views/ui/TemplateDocuments.h"
#include "views/ui/TextDialogs.h"

namespace {

// One chooser for all dialogs, made on first use; it starts empty, which means the real window is
// shown.
COpenChrmDlg::Chooser& InstalledChooser() {
    static COpenChrmDlg::Chooser chooser;
    return chooser;
}

// Leaves the choice without a selection when the wanted text is not among the items. SetSelection
// sends no wxEVT_CHOICE, so filling a filter does not start RefillList.
void FillChoice(wxChoice* choice, const std::vector<wxString>& items, const wxString& selected) {
    choice->Freeze();
    choice->Clear();
    for (const wxString& item : items) choice->Append(item);
    const auto it = std::find(items.begin(), items.end(), selected);
    if (it != items.end()) choice->SetSelection(static_cast<int>(it - items.begin()));
    choice->Thaw();
}

}  // namespace

COpenChrmDlg::COpenChrmDlg(wxWindow* parent)
    : CFormDialog(parent ? parent : GetMdiParent(), wxID_ANY, U("Открытие хроматограммы"), true) {
    BuildControls();
    Bind(wxEVT_INIT_DIALOG, &COpenChrmDlg::OnInit, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &COpenChrmDlg::OnTreeSelChanged, this, ID_TREE);
    // The mode is read from the check box before SetUpTree, which takes it from the model.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadControls(); SetUpTree(); }, ID_WHOLE_FILE_SYSTEM);
    // Nothing to refresh: the joint setting matters at the next row click.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadControls(); }, ID_JOINT);
    // These three filters work on entries already read, so the list is refilled without touching
    // the disk.
    for (int id : {ID_METHOD, ID_POINT, ID_SPOT}) Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefillList(); }, id);
    // The kind takes part in the scan itself, so the folder is read again, which also resets the
    // other three filters.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadControls(); Rescan(); }, ID_KIND);
    Bind(EVT_GRIDN, &COpenChrmDlg::OnGridNotify, this, ID_LIST);
    // Bound on the grid itself, so these handlers see the event before the grid's own processing;
    // both skip it to let the grid carry on.
    m_list->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &COpenChrmDlg::OnCellClick, this);
    m_list->Bind(wxEVT_GRID_SELECT_CELL, &COpenChrmDlg::OnSelectCell, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTransfer(false); }, ID_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTransfer(true); }, ID_MOVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, ID_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreateFolder(); }, ID_CREATE_FOLDER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRenameFolder(); }, ID_RENAME_FOLDER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStore(); }, ID_STORE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, wxID_HELP);
    SetAcceleratorTable(wxAcceleratorTable(1, &help));
}

void COpenChrmDlg::BuildControls() {
    const int gap = 5;
    m_whole = new wxCheckBox(this, ID_WHOLE_FILE_SYSTEM, U("Вся файловая система"));
    // A fixed width with the ellipsis at the start keeps the end of a long path visible, where the
    // folder's name is.
    m_folder = new wxStaticText(this, ID_FOLDER, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START);
    m_tree = new CDirTreeCtrl(this, ID_TREE, wxDefaultPosition, wxSize(220, -1));

    m_method = new wxChoice(this, ID_METHOD, wxDefaultPosition, wxSize(170, -1));
    m_kind = new wxChoice(this, ID_KIND, wxDefaultPosition, wxSize(170, -1));
    // The order is the meaning: the position is stored as m_nKind, 0 for any kind, and OnInit
    // selects by it.
    for (const char* kind : {"Любые", "Градуировочные", "Анализы"}) m_kind->Append(U(kind));
    m_point = new wxChoice(this, ID_POINT, wxDefaultPosition, wxSize(170, -1));
    m_spot = new wxChoice(this, ID_SPOT, wxDefaultPosition, wxSize(170, -1));
    auto* methodLabel = new wxStaticText(this, wxID_ANY, U("Метод:"));
    auto* kindLabel = new wxStaticText(this, wxID_ANY, U("Тип:"));
    auto* pointLabel = new wxStaticText(this, wxID_ANY, U("Пункт отбора:"));
    auto* spotLabel = new wxStaticText(this, wxID_ANY, U("Точка отбора:"));

    m_list = new CGridCtrl(this, ID_LIST);
    // Wide enough for a date in the current font plus a margin of 12, but never under 50: a text
    // of 44 gives 56, one of 30 gives 50.
    const int dateWidth = std::max(50, GetTextExtent("00.00.00").x + 12);
    m_list->InsertColumn(0, U("Дата"), wxALIGN_LEFT, dateWidth);
    m_list->InsertColumn(1, U("Проба"), wxALIGN_LEFT, 180);
    m_list->InsertColumn(2, U("Файл"), wxALIGN_LEFT, 230);
    m_list->SetEditOnDoubleClick(true);  // a double click arrives as GRIDN_BEGINEDIT and opens
    m_preview = new wxTextCtrl(this, ID_PREVIEW, wxString(), wxDefaultPosition, wxSize(-1, 110),
                               wxTE_MULTILINE | wxTE_READONLY);

    // The order of this vector matters, since the gaps between the groups are placed by index
    // further down.
    std::vector<wxWindow*> right;
    auto* open = new wxButton(this, wxID_OK, U("Открыть"));
    open->SetDefault();
    right.push_back(open);
    right.push_back(new wxButton(this, wxID_CANCEL, U("&Отмена")));
    right.push_back(new wxButton(this, ID_COPY, U("&Копировать")));
    right.push_back(new wxButton(this, ID_MOVE, U("&Перенести")));
    right.push_back(new wxButton(this, ID_DELETE, U("&Удалить")));
    right.push_back(new wxButton(this, ID_CREATE_FOLDER, U("Создать папку")));
    right.push_back(new wxButton(this, ID_RENAME_FOLDER, U("Переименовать")));
    right.push_back(new wxButton(this, ID_STORE, U("Добавить в БД")));
    m_joint = new wxCheckBox(this, ID_JOINT, U("Совместный выбор"));
    auto* help = new wxButton(this, wxID_HELP, U("&Справка"));

    auto* filters = new wxFlexGridSizer(2, 5, gap, gap);
    // Column 2 holds the stretch spacers; as it takes the spare width, the sampling filters keep
    // to the right edge.
    filters->AddGrowableCol(2);
    filters->Add(methodLabel, 0, wxALIGN_CENTER_VERTICAL);
    filters->Add(m_method);
    filters->AddStretchSpacer();
    filters->Add(pointLabel, 0, wxALIGN_CENTER_VERTICAL);
    filters->Add(m_point);
    filters->Add(kindLabel, 0, wxALIGN_CENTER_VERTICAL);
    filters->Add(m_kind);
    filters->AddStretchSpacer();
    filters->Add(spotLabel, 0, wxALIGN_CENTER_VERTICAL);
    filters->Add(m_spot);

    auto* centre = new wxBoxSizer(wxVERTICAL);
    centre->Add(filters, 0, wxEXPAND | wxBOTTOM, gap);
    centre->Add(m_list, 1, wxEXPAND | wxBOTTOM, gap);
    centre->Add(m_preview, 0, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (size_t i = 0; i < right.size(); ++i) {
        // A gap of 15 opens the groups at "Копировать" (2), "Создать папку" (5) and "Добавить в
        // БД" (7). A button inserted earlier shifts these numbers.
        if (i == 2 || i == 5 || i == 7) buttons->AddSpacer(3 * gap);
        buttons->Add(right[i], 0, wxEXPAND | wxBOTTOM, gap);
    }
    buttons->AddStretchSpacer();
    buttons->Add(m_joint, 0, wxBOTTOM, gap);
    buttons->Add(help, 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_whole, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * gap);
    top->Add(m_folder, 1, wxALIGN_CENTER_VERTICAL);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(m_tree, 0, wxEXPAND | wxRIGHT, gap);
    middle->Add(centre, 1, wxEXPAND | wxRIGHT, gap);
    middle->Add(buttons, 0, wxEXPAND);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND | wxALL, gap);
    all->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizer(all);
    const wxSize fitting = all->ComputeFittingClientSize(this);
    // The sizer's fitting size is raised to at least 900 by 560: a fit of 820 by 600 becomes 900
    // by 600.
    SetClientSize(std::max(fitting.x, 900), std::max(fitting.y, 560));
    Layout();
    CentreOnParent();

    // How each control follows the window.
    AddResizeControl(ID_LIST, RESIZE_GROW, RESIZE_GROW);
    AddResizeControl(ID_PREVIEW, RESIZE_GROW, RESIZE_MOVE);
    AddResizeControl(ID_TREE, RESIZE_KEEP, RESIZE_GROW);
    AddResizeControl(ID_FOLDER, RESIZE_GROW, RESIZE_KEEP);
    // The labels were made with wxID_ANY, so their generated ids have to be asked for with GetId.
    for (wxWindow* w : {static_cast<wxWindow*>(pointLabel), static_cast<wxWindow*>(spotLabel),
                        static_cast<wxWindow*>(m_point), static_cast<wxWindow*>(m_spot)})
        AddResizeControl(w->GetId(), RESIZE_MOVE, RESIZE_KEEP);
    for (wxWindow* w : right) AddResizeControl(w->GetId(), RESIZE_MOVE, RESIZE_KEEP);
    AddResizeControl(wxID_HELP, RESIZE_MOVE, RESIZE_MOVE);
    AddResizeControl(ID_JOINT, RESIZE_MOVE, RESIZE_MOVE);
}

// m_bSingle is set before ShowModal because OnInit passes it to the list. An installed chooser
// replaces the window completely: OnInit does not run, so the old result is cleared here, and no
// settings are loaded or saved.
int COpenChrmDlg::DoModalEx(Selection selection) {
    m_bSingle = selection == Selection::One;
    if (const Chooser& chooser = InstalledChooser()) {
        m_selected.clear();
        return chooser(selection, m_selected) ? IDOK : IDCANCEL;
    }
    return ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

// The old chooser is moved out before the new one goes in, so that a caller can put it back later
// with a second call.
COpenChrmDlg::Chooser COpenChrmDlg::SetChooser(Chooser chooser) {
    Chooser old = std::move(InstalledChooser());
    InstalledChooser() = std::move(chooser);
    return old;
}

wxString COpenChrmDlg::GetSelectedFile(int index) const {
    if (index < 0 || index >= GetSelectedCount()) return wxString();
    return m_selected[static_cast<size_t>(index)];
}

// The order counts: the settings are loaded first, since the start folder and the controls come
// from them, and SetUpTree runs last because it ends with reading the folder. The result of an
// earlier run is dropped here, so a cancelled dialog returns none.
void COpenChrmDlg::OnInit(wxInitDialogEvent& event) {
    event.Skip();
    m_model.LoadSettings();
    m_model.m_strFolder = m_model.StartFolder();
    m_list->SetSingleSelection(m_bSingle);
    m_selected.clear();
    m_whole->SetValue(m_model.m_bWholeFileSystem);
    m_joint->SetValue(m_model.m_bJoint);
    m_kind->SetSelection(m_model.m_nKind);
    SetUpTree();
}

void COpenChrmDlg::ReadControls() {
    m_model.m_bWholeFileSystem = m_whole->GetValue();
    m_model.m_bJoint = m_joint->GetValue();
    // GetSelection gives -1 when nothing is selected; that becomes 0, any kind.
    m_model.m_nKind = std::max(0, m_kind->GetSelection());
}

void COpenChrmDlg::SetUpTree() {
    // ShowTree and SelectPath can raise selection events. With the flag set OnTreeSelChanged still
    // notes the folder but does not scan, so the folder is read once, at the end.
    m_bSettingUpTree = true;
    if (m_model.m_bWholeFileSystem) {
        m_tree->ShowTree(wxString());
        m_tree->SelectPath(m_model.m_strLastPath1);
    } else {
        // A copy, because a selection event during ShowTree reaches OnTreeSelChanged, which calls
        // SetLastPath; the folder to go back to must not change under way.
        const wxString stored = m_model.m_strLastPath2;
        m_tree->ShowTree(GetProgrammSetup().GetOpenPath());
        m_tree->SelectPath(stored);
        // Set outright, so the scan below reads the stored folder even if the tree selected
        // another one or none.
        m_model.m_strFolder = stored;
    }
    m_bSettingUpTree = false;
    Rescan();
}

// Always puts the filters back to their "all" entries, as the methods and places of one folder
// need not occur in the next. Callers that want to keep the operator's filters call Scan and
// RefillList instead.
void COpenChrmDlg::Rescan() {
    wxBusyCursor wait;
    m_model.Scan();
    m_folder->SetLabel(m_model.m_strFolder);
    const COpenChrmModel::CFilterLists lists = m_model.FilterLists();
    FillChoice(m_method, lists.methods, m_model.m_strAllMethods);
    FillChoice(m_point, lists.points, m_model.m_strAllPoints);
    FillChoice(m_spot, lists.spots, m_model.m_strAllSpots);
    RefillList();
}

void COpenChrmDlg::RefillList() {
    // m_rows keeps the filter result in row order for JointRows; it must stay in step with the
    // rows inserted below.
    m_rows = m_model.Filter(m_method->GetStringSelection(), m_point->GetStringSelection(),
                            m_spot->GetStringSelection());
    // Inserting and deleting rows can move the grid's cursor; the flag keeps OnSelectCell from
    // taking that for a move by the operator.
    m_bFilling = true;
    m_list->BeginBatch();
    m_list->DeleteAllRows();
    for (int index : m_rows) {
        const COpenChrmEntry& e = m_model.Entries()[static_cast<size_t>(index)];
        const int row = m_list->InsertRow(m_list->GetItemCount(), COpenChrmModel::DateText(e.time));
        m_list->SetItemText(row, 1, e.sample);
        m_list->SetItemText(row, 2, e.name);
        // The row remembers its entry, not its own number: with m_rows {4, 7}, row 1 carries 7.
        m_list->SetRowData(row, static_cast<uintptr_t>(index));
    }
    m_list->EndBatch();
    m_list->ClearSelection();
    m_bFilling = false;
    // The old row number would point at a different file now, and the preview belonged to the old
    // list.
    m_nFocusedRow = -1;
    m_preview->Clear();
}

int COpenChrmDlg::FocusedRow() const {
    // A row number past the end counts as no focus: 5 in a list of 3 rows gives -1.
    return m_nFocusedRow >= 0 && m_nFocusedRow < m_list->GetItemCount() ? m_nFocusedRow : -1;
}

// Changes the selection as well as reading it: a focused row that is not selected gets selected.
// With rows 1 and 4 selected and the focus on 3, the paths come as 3, 1, 4. Empty when nothing is
// focused or selected.
std::vector<wxString> COpenChrmDlg::CollectSelection() {
    const int focused = FocusedRow();
    if (focused >= 0 && !m_list->IsItemSelected(focused)) m_list->SetItemSelected(focused, true);
    std::vector<int> selected;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->IsItemSelected(row)) selected.push_back(row);
    std::vector<wxString> paths;
    for (int row : COpenChrmModel::SelectionOrder(focused, selected))
        paths.push_back(m_model.PathOf(static_cast<int>(m_list->GetRowData(row))));
    return paths;
}

// ---- Events -----------------------------------------------------------------------------

void COpenChrmDlg::OnTreeSelChanged(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    // The root item stands for no folder to list, so selecting it leaves the current one.
    if (!item.IsOk() || item == m_tree->GetRootItem()) return;
    m_model.m_strFolder = m_tree->GetItemPath(item);
    if (!m_bSettingUpTree) Rescan();
    m_model.SetLastPath(m_model.m_strFolder);
}

void COpenChrmDlg::OnGridNotify(CGridNotifyEvent& event) {
    switch (event.GetCode()) {
    case GRIDN_BEGINEDIT:
        // A double click: no editing; it opens the chosen files. Its second
        // press may have reached the list as a plain click, so the row is
        // taken as clicked first (its joint rows come back).
        event.SetResult(0);
        // Deferred until the grid has finished with the double click. The row is copied because
        // the event no longer exists by then. Sending the button event takes the same way as a
        // press on "Открыть".
        CallAfter([this, row = event.GetFirst()] {
            OnRowClicked(row);
            wxCommandEvent open(wxEVT_BUTTON, wxID_OK);
            open.SetEventObject(this);
            ProcessWindowEvent(open);
        });
        break;
    case GRIDN_SORT:
        // The grid never sorts; the date column turns the date order round.
        event.SetResult(GRID_SORT_NONE);
        if (event.GetFirst() == 0) {
            // The entries get their date order in the scan, so the folder is read again;
            // RefillList rather than Rescan keeps the chosen filters. Clicks on the other two
            // headers change nothing.
            m_model.m_bOldestFirst = !m_model.m_bOldestFirst;
            m_model.Scan();
            RefillList();
        }
        break;
    default:
        event.Skip();
    }
}

void COpenChrmDlg::OnCellClick(wxGridEvent& event) {
    event.Skip();  // the grid selects the row first
    const int row = event.GetRow();
    // Deferred, since OnRowClicked asks whether the row is selected and the grid has not yet
    // handled this click.
    CallAfter([this, row] { OnRowClicked(row); });
}

void COpenChrmDlg::OnSelectCell(wxGridEvent& event) {
    // Not deferred: the row under the cursor is recorded at once, and CollectSelection later puts
    // it first.
    if (!m_bFilling) m_nFocusedRow = event.GetRow();
    event.Skip();
}

void COpenChrmDlg::OnRowClicked(int row) {
    // The call was deferred, so the list may have become shorter since the click.
    if (row < 0 || row >= m_list->GetItemCount()) return;
    wxString text;
    const bool read = COpenChrmModel::Preview(m_model.PathOf(static_cast<int>(m_list->GetRowData(row))), text);
    // Set even when the file could not be read, so that the passport of the previously clicked
    // file does not stay on display.
    m_preview->SetValue(text);
    // The joint rows are added only for a readable file, with joint choice on, in a dialog that
    // takes several files, and when the click left the row selected; a click that deselects a row
    // therefore does not pull its companions in.
    if (!read || !m_model.m_bJoint || m_bSingle || !m_list->IsItemSelected(row)) return;
    // Chromatograms recorded together on several channels are chosen together.
    for (int other : m_model.JointRows(m_rows, row)) m_list->SetItemSelected(other, true);
}

// The controls are read before saving so that the settings hold what is on screen, and the paths
// are collected before EndModal, as the caller reads m_selected once the dialog has returned.
void COpenChrmDlg::OnOpen() {
    ReadControls();
    m_model.SaveSettings();
    m_selected = CollectSelection();
    EndModal(wxID_OK);
}

void COpenChrmDlg::OnTransfer(bool move) {
    const std::vector<wxString> paths = CollectSelection();
    // Nothing chosen: return before asking for a target folder.
    if (paths.empty()) return;
    CDirDialog chooser;
    chooser.m_strCaption = move ? U("Перенести в папку") : U("Скопировать в папку");
    chooser.m_strPrompt = U("Папка");
    if (!chooser.BrowseForFolder(this)) return;
    bool done = false;
    {
        // The scope limits the busy cursor to the transfer.
        wxBusyCursor wait;
        done = m_model.TransferFiles(paths, chooser.m_strResultPath, move);
    }
    // A copy leaves this folder's files in place; a move takes them away, so the list and the
    // filter entries are built again.
    if (done && move) Rescan();
}

// Collects the selected rows itself instead of calling CollectSelection, which would add the
// focused row: with row 2 selected and the focus on 5, only row 2 is deleted.
void COpenChrmDlg::OnDelete() {
    std::vector<wxString> paths;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->IsItemSelected(row)) paths.push_back(m_model.PathOf(static_cast<int>(m_list->GetRowData(row))));
    if (paths.empty() || !m_model.ConfirmDelete(paths)) return;
    m_model.DeleteFiles(paths);
    // The list is rebuilt from the disk rather than by removing rows, so a file that could not be
    // deleted shows up again. The filters stay as chosen.
    m_model.Scan();
    RefillList();
}

void COpenChrmDlg::OnCreateFolder() {
    // Asked before the input box, so that no name is typed for a folder that may not be created.
    if (!m_model.MayCreateFolder()) return;
    CInputBox box(this);
    if (box.ShowModal() != wxID_OK) return;
    // The tree is rebuilt after a success only; otherwise it still matches the disk.
    if (m_model.CreateFolder(box.m_strText)) SetUpTree();
}

void COpenChrmDlg::OnRenameFolder() {
    wxString name;
    // Besides giving permission, the call fills in the current name, which the box then offers for
    // editing.
    if (!m_model.MayRenameFolder(name)) return;
    CInputBox box(this);
    box.m_strText = name;
    if (box.ShowModal() != wxID_OK) return;
    if (m_model.RenameFolder(box.m_strText)) SetUpTree();
}

void COpenChrmDlg::OnStore() {
    // Collected first, while the focus and selection are as the operator left them; the documents
    // object lives just for this one call.
    const std::vector<wxString> paths = CollectSelection();
    CTemplateDocuments documents;
    wxBusyCursor wait;
    COpenChrmModel::StoreInDatabase(paths, documents);
}

void COpenChrmDlg::OnHelp() { GetHelpService().ShowTopic(kHelpTopic); }
