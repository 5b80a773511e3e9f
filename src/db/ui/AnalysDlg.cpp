/*
 * Edits one analysis through a CAnalysEditor that OnInitDialog builds on the caller's m_pSet. The
 * six text fields are read once at the start and written back by SaveControls, on closing or
 * before the critical values open, while changes to the results go to the editor as they are made.
 * Choosing a station refills the point list and choosing a point shows the results again, so
 * control runs StationStep, PointStep, RefreshResults. m_nStation and m_nPlace hold the items last
 * handled, so a repeated focus event does no work.
 */
#include "db/ui/AnalysDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/AnalysJournal.h"
#include "db/DbStrings.h"
#include "db/ui/JournalUi.h"
#include "db/ui/PlacesDlg.h"
#include "db/ui/SmartList.h"
#include "ui/GridCtrl.h"

namespace {

// The point list was refilled for another station: whatever it shows now,
// the critical values are read again.
constexpr int kPlaceUnknown = -2;

}  // namespace

// Builds the controls and binds their handlers without touching the journal: m_pSet is still null
// here, so all reading waits for OnInitDialog.
CAnalysDlg::CAnalysDlg(wxWindow* parent) : CFormDialog(true) {
    Create(parent, wxID_ANY, U("Анализ"));
    SetIconId(wxART_NORMAL_FILE);

    m_pStation = new CSmartList(this, ID_STATION);
    m_pStation->SetMaxLength(kStationChars);
    m_pPlace = new CSmartList(this, ID_PLACE);
    m_pPlace->SetMaxLength(kPlaceChars);
    m_pDate = new wxTextCtrl(this, ID_DATE);
    m_pMethod = new CSmartList(this, ID_METHOD);
    m_pMethod->SetMaxLength(kMethodChars);
    m_pSample = new wxTextCtrl(this, ID_SAMPLE);
    m_pSample->SetMaxLength(kSampleChars);
    m_pOperator = new wxTextCtrl(this, ID_OPERATOR);
    m_pOperator->SetMaxLength(kOperatorChars);
    m_pComponents = new wxListBox(this, ID_COMPONENTS, wxDefaultPosition, wxSize(180, 220), 0, nullptr, wxLB_EXTENDED);
    m_pResults = new CGridCtrl(this, ID_RESULTS, wxDefaultPosition, wxSize(260, 220));
    m_pResults->InsertColumn(COL_NAME, U("Компонент"), wxALIGN_LEFT, 100);
    m_pResults->InsertColumn(COL_UNIT, U("Ед.измерения"), wxALIGN_LEFT, 50);
    m_pResults->InsertColumn(COL_VALUE, U("Значение"), wxALIGN_RIGHT, 80);
    m_pResults->SetEditOnDoubleClick(true);

    auto* fields = new wxFlexGridSizer(3, wxSize(10, 8));
    for (int c = 0; c < 3; ++c) fields->AddGrowableCol(c);
    fields->Add(Labelled(this, U("&Пункт отбора"), m_pStation), 0, wxEXPAND);
    fields->Add(Labelled(this, U("&Точка отбора"), m_pPlace), 0, wxEXPAND);
    fields->Add(Labelled(this, U("&Дата/время отбора"), m_pDate), 0, wxEXPAND);
    fields->Add(Labelled(this, U("&Метод анализа"), m_pMethod), 0, wxEXPAND);
    fields->Add(Labelled(this, U("П&роба"), m_pSample), 0, wxEXPAND);
    fields->Add(Labelled(this, U("&Оператор"), m_pOperator), 0, wxEXPAND);

    auto* moves = new wxBoxSizer(wxVERTICAL);
    moves->AddSpacer(20);
    moves->Add(MakeImageButton(this, ID_ADD, U("&Добавить"), wxART_GO_FORWARD), 0, wxEXPAND | wxBOTTOM, 6);
    moves->Add(MakeImageButton(this, ID_REMOVE, U("&Удалить"), wxART_GO_BACK), 0, wxEXPAND);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    lists->Add(Labelled(this, U("Все компоненты"), m_pComponents), 0);
    lists->Add(moves, 0, wxLEFT | wxRIGHT, 8);
    lists->Add(Labelled(this, U("Результаты анализа"), m_pResults), 1);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_CRIT_VALUES, U("Крит. значения")), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, ID_DELETE_ANALYSIS, U("Удалить анализ")), 0);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Закрыть")), 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(fields, 0, wxEXPAND | wxALL, 10);
    top->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    AddResizeControl(ID_RESULTS, RESIZE_GROW, RESIZE_GROW);
    AddResizeControl(ID_COMPONENTS, RESIZE_KEEP, RESIZE_GROW);
    for (int id : {static_cast<int>(wxID_CANCEL), static_cast<int>(ID_DELETE_ANALYSIS), static_cast<int>(ID_CRIT_VALUES)})
        AddResizeControl(id, RESIZE_KEEP, RESIZE_MOVE);

    Bind(wxEVT_INIT_DIALOG, &CAnalysDlg::OnInitDialog, this);
    m_pStation->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { StationStep(); });
    // A typed text need not send a selection event, so leaving the box runs the step too. Skip
    // lets the control finish its own focus handling, and CallAfter delays the step until the
    // focus change is over, as the step refills another control.
    m_pStation->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] { StationStep(); });
    });
    m_pPlace->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { PointStep(); });
    m_pPlace->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] { PointStep(); });
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddResults(); }, ID_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveResults(); }, ID_REMOVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCritValues(); }, ID_CRIT_VALUES);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAnalysis(); }, ID_DELETE_ANALYSIS);
    // The button, Esc and the title bar all end in OnClose, which saves: the dialog has no way to
    // cancel edits. The close event is not skipped, so the window stays open when OnClose returns
    // early.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    Bind(EVT_GRIDN, &CAnalysDlg::OnResultsNotify, this, ID_RESULTS);
    BindInsertDeleteKeys(m_pResults, [this] { OnAddResults(); }, [this] { OnRemoveResults(); });
}

CAnalysDlg::~CAnalysDlg() {
    // Without OnInitDialog having run there is no editor to close.
    if (m_pEditor) m_pEditor->Close();
}

void CAnalysDlg::OnInitDialog(wxInitDialogEvent&) {
    wxCHECK_RET(m_pSet, "CAnalysDlg without its analysis");
    // OnCritValues and DeleteAnalysis go back to m_pSet later, so the caller's set has to stay
    // open for as long as the dialog runs.
    m_pEditor = std::make_unique<CAnalysEditor>(*m_pSet, m_pSet->m_pDatabase);
    const CAnalysFields fields = m_pEditor->ReadFields();
    m_pDate->ChangeValue(fields.date);
    m_pPlace->ChangeValue(fields.place);
    m_pStation->ChangeValue(fields.station);
    m_pMethod->ChangeValue(fields.method);
    m_pSample->ChangeValue(fields.sample);
    m_pOperator->ChangeValue(fields.oper);
    CAnalysEditor& editor = *m_pEditor;
    RunDbCommand([&] {
        editor.Open();
        m_pStation->SetRecordset(&editor.m_stations)
            .SetTextField(&editor.m_stations.m_Station)
            .SetKeyField(&editor.m_stations.m_KeyStation);
        m_pStation->Fill();
        // The points are bound but not filled, unlike stations and methods: which ones to list
        // depends on the station, and StationStep fills them after ShowStation.
        m_pPlace->SetRecordset(&editor.m_places).SetTextField(&editor.m_places.m_Place).SetKeyField(&editor.m_places.m_KeyPlace);
        m_pMethod->SetRecordset(&editor.m_methods).SetTextField(&editor.m_methods.m_Method);
        m_pMethod->Fill();
    });
    // With no station selected, -1 equals the initial m_nStation and m_nPlace, so both steps
    // return without showing anything. The explicit refresh below covers that case.
    StationStep();
    RunDbCommand([this] {
        RefreshResults(wxString());
        FillComponentList();
    });
}

// Brings the point list in line with the station, then passes on to PointStep even when the
// station is unchanged, since the point may have changed by itself.
void CAnalysDlg::StationStep() {
    const int station = m_pStation->GetSelection();
    RunDbCommand([&] {
        if (station != m_nStation) {
            if (station == wxNOT_FOUND) {
                // A station text that is not in the list has no key to look points up by; the
                // items go, but the point the operator typed stays.
                ClearItemsKeepText(m_pPlace);
            } else {
                m_pEditor->ShowStation(m_pStation->GetItemKey(static_cast<unsigned>(station)));
                m_pPlace->Fill();
            }
            // Stored after the list is filled: an exception on the way leaves the old index, so
            // the next event tries the same station again.
            m_nStation = station;
            // GetSelection gives -1 or an index from 0, so -2 equals neither and PointStep cannot
            // take its early return. Without it, going from item 0 of one station to item 0 of
            // another would keep the old point's values.
            m_nPlace = kPlaceUnknown;
        }
    });
    PointStep();
}

void CAnalysDlg::PointStep() {
    const int place = m_pPlace->GetSelection();
    if (place == m_nPlace) return;
    RunDbCommand([&] {
        // A point that is not in the list has no key, and -1 tells the editor so. The results are
        // shown again afterwards because their colours come from the editor with each row.
        m_pEditor->ShowPlace(place == wxNOT_FOUND ? -1 : m_pPlace->GetItemKey(static_cast<unsigned>(place)));
        m_nPlace = place;
        RefreshResults(wxString());
    });
}

// Rewrites the grid from the editor in one batch and returns the first row whose name equals
// select, or -1. Callers that need no row pass an empty text and ignore the result.
int CAnalysDlg::RefreshResults(const wxString& select) {
    wxBusyCursor wait;
    const std::vector<CResultRow> rows = m_pEditor->ReadResults();
    m_pResults->BeginBatch();
    m_pResults->SetRowCount(static_cast<int>(rows.size()));
    int found = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        m_pResults->SetItemText(row, COL_NAME, rows[i].name);
        m_pResults->SetItemText(row, COL_UNIT, rows[i].unit);
        // Five significant digits: 0.0123456 is shown as 0.012346 and 1234567 as 1.2346e+06.
        m_pResults->SetItemText(row, COL_VALUE, FormatC("%.5g", rows[i].value));
        SetRowBackground(m_pResults, row, rows[i].colour);
        if (found < 0 && rows[i].name == select) found = row;
    }
    m_pResults->EndBatch();
    return found;
}

void CAnalysDlg::FillComponentList() {
    wxBusyCursor wait;
    wxArrayString names;
    for (const wxString& name : m_pEditor->ReadLeftComponents()) names.Add(name);
    m_pComponents->Set(names);
}

void CAnalysDlg::OnAddResults() {
    wxString last;
    RunDbCommand([&] {
        // Last item first, because Delete moves up the items below it: with 1 and 3 selected,
        // removing 3 leaves 1 where it was. A component for which AddResults returns nothing stays
        // in the list.
        for (int item : SelectedItemsLastFirst(m_pComponents)) {
            const wxString name = m_pComponents->GetString(static_cast<unsigned>(item));
            if (m_pEditor->AddResults({name}).empty()) continue;
            m_pComponents->Delete(static_cast<unsigned>(item));
            // Ends as the name added last, which is the topmost one in the list; RefreshResults
            // then finds its row for the selection.
            last = name;
        }
    });
    if (last.empty()) return;
    RunDbCommand([&] {
        const int row = RefreshResults(last);
        if (row >= 0) m_pResults->SelectItem(row);
    });
    m_pResults->SetFocus();
}

// Takes the selected rows out of the grid and the journal, then reads the component list again,
// since a component without a result belongs there.
void CAnalysDlg::OnRemoveResults() {
    if (m_pResults->GetItemCount() == 0) {
        MessageBeep();
        return;
    }
    RunDbCommand([&] {
        // Bottom up, so that deleting row 3 does not shift a selected row 1 still to come. The
        // name is read before DeleteRow because it identifies the result to the editor.
        for (int row = m_pResults->GetItemCount() - 1; row >= 0; --row) {
            if (!m_pResults->IsItemSelected(row)) continue;
            m_pResults->SetItemSelected(row, false);
            const wxString name = m_pResults->GetItemText(row, COL_NAME);
            m_pResults->DeleteRow(row);
            m_pEditor->RemoveResult(name);
        }
    });
    RunDbCommand([this] { FillComponentList(); });
}

void CAnalysDlg::OnResultsNotify(CGridNotifyEvent& event) {
    const int row = event.GetFirst();
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT:
            // A zero result refuses the edit: names and units are fixed, and just the value of an
            // existing row may be changed.
            event.SetResult(row >= 0 && event.GetSecond() == COL_VALUE);
            break;
        case GRIDN_ENDEDIT: {
            // The cell already holds the new text here. The component's name, not the row number,
            // tells the editor which result is meant.
            const wxString name = m_pResults->GetItemText(row, COL_NAME);
            const wxString text = m_pResults->GetItemText(row, COL_VALUE);
            RunDbCommand([&] {
                const CellEdit outcome = m_pEditor->SetResultValue(name, text);
                if (outcome != CellEdit::Stored) MessageBeep();
                if (outcome == CellEdit::RowGone) {
                    RefreshResults(wxString());
                    FillComponentList();
                    // Leaves the lambda alone; SetResult below still runs.
                    return;
                }
                // Runs for a refused text too, which puts the stored value back in the cell. The
                // row is looked up by name, as its place may differ after the reading.
                const int again = RefreshResults(name);
                if (again >= 0) m_pResults->SelectItem(again);
            });
            // The refresh has written the cell as the journal holds it.
            event.SetResult(1);
            break;
        }
        default:
            event.Skip();
    }
}

// Checks every field before SaveFields is called, so a bad one leaves the analysis as it was. The
// values are given by position, in the member order of CAnalysFields.
bool CAnalysDlg::SaveControls() {
    CAnalysFields fields{m_pDate->GetValue(),   m_pPlace->GetValue(),  m_pStation->GetValue(),
                         m_pMethod->GetValue(), m_pSample->GetValue(), m_pOperator->GetValue()};
    wxDateTime date;
    // The parsed date serves as a test only; the text itself is passed on to SaveFields.
    if (!ParseJournalDate(fields.date, date)) {
        TalveroMessageBox(LoadStr(IDS_DB_BAD_DATE), MB_OK);
        m_pDate->SetFocus();
        return false;
    }
    if (!CheckMaxChars(m_pPlace, fields.place, kPlaceChars) || !CheckMaxChars(m_pStation, fields.station, kStationChars) ||
        !CheckMaxChars(m_pMethod, fields.method, kMethodChars) || !CheckMaxChars(m_pSample, fields.sample, kSampleChars) ||
        !CheckMaxChars(m_pOperator, fields.oper, kOperatorChars))
        return false;
    bool saved = false;
    RunDbCommand([&] { saved = m_pEditor->SaveFields(fields); });
    return saved;
}

void CAnalysDlg::OnCritValues() {
    // The places window starts from the set's fields and not from the controls, so what was typed
    // has to be saved first.
    if (!SaveControls()) return;
    {
        CPlacesDlg places(this);
        places.m_strStation = m_pSet->m_Station;
        places.m_strPlace = m_pSet->m_Place;
        places.ShowModal();
    }
    // The critical values may have been edited while the same point stayed selected; forgetting
    // the point makes PointStep read them and colour the results again.
    m_nPlace = kPlaceUnknown;
    PointStep();
}

void CAnalysDlg::OnDeleteAnalysis() {
    // The second button, No, is the default, so a stray Enter deletes nothing.
    if (TalveroMessageBox(LoadStr(IDS_ASK_DELETE_ANALYSIS), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        DeleteAnalysis();
}

// Asks nothing about the analysis itself: OnDeleteAnalysis has asked already, and OnClose calls it
// for a blank one. The result is wxID_OK as after a save, so the caller cannot tell a deletion
// from it.
void CAnalysDlg::DeleteAnalysis() {
    CAnalysDeletion deletion;
    deletion.DeleteCurrent(*m_pSet);
    EndModal(wxID_OK);
}

void CAnalysDlg::OnClose() {
    if (!SaveControls()) return;
    bool blank = false;
    // Tested after the save, so that it judges what the operator just typed. If the test does not
    // complete, blank stays false and the analysis is kept.
    RunDbCommand([&] { blank = m_pEditor->IsBlank(); });
    if (blank)
        DeleteAnalysis();
    else
        EndModal(wxID_OK);
}

void RunNewAnalysis() {
    RunDbCommand([] {
        CAnalysSet set;
        // Append-only: the existing analyses are not loaded, and the row added next is the one the
        // dialog edits.
        set.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
        AddAnalysis(set);
        CAnalysDlg dialog(nullptr);
        dialog.m_pSet = &set;
        dialog.ShowModal();
        set.Close();
    });
}
