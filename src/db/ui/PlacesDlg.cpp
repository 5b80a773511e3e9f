/*
 * Edits stations, the sampling points of each and the components controlled at a point, all
 * through m_editor. Dependence runs downwards: the station determines the list of points, the
 * point determines the grid of controlled components and the list of the remaining ones.
 * StationStep refreshes all of that, OnPointChosen only the lower two. The selections in the two
 * combo boxes are the state the methods go by, with -1 as the key when nothing is selected.
 * Database errors are reported within each step by RunDbCommand, and the dialog stays open.
 */
#include "db/ui/PlacesDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/ui/JournalUi.h"
#include "db/ui/SmartList.h"
#include "ui/GridCtrl.h"

namespace {

int32_t SelectedKey(const CSmartList* list) {
    const int n = list->GetSelection();
    return n == wxNOT_FOUND ? -1 : list->GetItemKey(static_cast<unsigned>(n));
}

// Two buttons side by side under a list.
wxSizer* ButtonPair(wxWindow* parent, int addId, int deleteId) {
    auto* pair = new wxBoxSizer(wxHORIZONTAL);
    pair->Add(MakeImageButton(parent, addId, U("Добавить"), wxART_PLUS), 1, wxRIGHT, 6);
    pair->Add(MakeImageButton(parent, deleteId, U("Удалить"), wxART_MINUS), 1);
    return pair;
}

}  // namespace

CPlacesDlg::CPlacesDlg(wxWindow* parent) : CFormDialog(true) {
    Create(parent, wxID_ANY, U("Точки отбора"));
    SetIconId(wxART_REPORT_VIEW);

    m_pStation = new CSmartList(this, ID_STATION);
    m_pStation->SetMaxLength(kStationChars);
    m_pPlace = new CSmartList(this, ID_PLACE);
    m_pPlace->SetMaxLength(kPlaceChars);
    m_pComponents = new wxListBox(this, ID_COMPONENTS, wxDefaultPosition, wxSize(180, 220), 0, nullptr, wxLB_EXTENDED);
    m_pGrid = new CGridCtrl(this, ID_CRIT_VALUES, wxDefaultPosition, wxSize(320, 220));
    m_pGrid->InsertColumn(COL_NAME, U("Компонент"), wxALIGN_LEFT, 100);
    m_pGrid->InsertColumn(COL_UNIT, U("Ед. измерения"), wxALIGN_RIGHT, 100);
    m_pGrid->InsertColumn(COL_VALUE, U("Крит. знач-е"), wxALIGN_RIGHT, 100);
    m_pGrid->SetEditOnDoubleClick(true);

    auto* station = new wxBoxSizer(wxVERTICAL);
    station->Add(Labelled(this, U("Пункт отбора"), m_pStation), 0, wxEXPAND | wxBOTTOM, 6);
    station->Add(ButtonPair(this, ID_ADD_STATION, ID_DELETE_STATION), 0, wxEXPAND);
    auto* place = new wxBoxSizer(wxVERTICAL);
    place->Add(Labelled(this, U("Точка отбора"), m_pPlace), 0, wxEXPAND | wxBOTTOM, 6);
    place->Add(ButtonPair(this, ID_ADD_PLACE, ID_DELETE_PLACE), 0, wxEXPAND);
    auto* names = new wxBoxSizer(wxHORIZONTAL);
    names->Add(station, 1, wxRIGHT, 10);
    names->Add(place, 1, wxRIGHT, 10);
    names->Add(new wxButton(this, wxID_OK, U("Закрыть")), 0, wxALIGN_TOP);

    auto* moves = new wxBoxSizer(wxVERTICAL);
    moves->AddSpacer(20);
    moves->Add(MakeImageButton(this, ID_CONTROL, U("+  Параметр"), wxART_GO_FORWARD), 0, wxEXPAND | wxBOTTOM, 6);
    moves->Add(MakeImageButton(this, ID_END_CONTROL, U("-  Параметр"), wxART_GO_BACK), 0, wxEXPAND);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    lists->Add(Labelled(this, U("Все компоненты"), m_pComponents), 0);
    lists->Add(moves, 0, wxLEFT | wxRIGHT, 8);
    lists->Add(Labelled(this, U("Контролируемые компоненты"), m_pGrid), 1);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(names, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticLine(this, ID_SEPARATOR), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(lists, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    AddResizeControl(ID_CRIT_VALUES, RESIZE_GROW, RESIZE_GROW);
    AddResizeControl(ID_SEPARATOR, RESIZE_GROW, RESIZE_KEEP);
    AddResizeControl(ID_COMPONENTS, RESIZE_KEEP, RESIZE_GROW);
    // Esc then acts as the Close button and so passes the length check in OnClose.
    SetEscapeId(wxID_OK);

    Bind(wxEVT_INIT_DIALOG, &CPlacesDlg::OnInitDialog, this);
    m_pStation->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnStationChosen(); });
    m_pStation->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] {
            // The focus has settled by now. The comparison avoids a refill, and the loss of the
            // point's text in OnStationChosen, when the field is left with the same station.
            if (SelectedStation() != m_editor.m_places.m_QueryStation) OnStationChosen();
        });
    });
    m_pPlace->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnPointChosen(); });
    m_pPlace->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] {
            if (SelectedPlace() != m_editor.ShownPlace()) OnPointChosen();
        });
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddStation(); }, ID_ADD_STATION);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddPlace(); }, ID_ADD_PLACE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteStation(); }, ID_DELETE_STATION);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeletePlace(); }, ID_DELETE_PLACE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnControl(); }, ID_CONTROL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEndControl(); }, ID_END_CONTROL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    Bind(EVT_GRIDN, &CPlacesDlg::OnGridNotify, this, ID_CRIT_VALUES);
}

CPlacesDlg::~CPlacesDlg() { m_editor.Close(); }

int32_t CPlacesDlg::SelectedStation() const { return SelectedKey(m_pStation); }
int32_t CPlacesDlg::SelectedPlace() const { return SelectedKey(m_pPlace); }

void CPlacesDlg::OnInitDialog(wxInitDialogEvent&) {
    m_pStation->ChangeValue(m_strStation);
    m_pPlace->ChangeValue(m_strPlace);
    RunDbCommand([this] {
        m_editor.Open();
        m_pStation->SetRecordset(&m_editor.m_stations)
            .SetTextField(&m_editor.m_stations.m_Station)
            .SetKeyField(&m_editor.m_stations.m_KeyStation);
        m_pStation->Fill();
        // The points are bound but not filled here: StationStep does that once ShowStation has set
        // the station whose points are to be read.
        m_pPlace->SetRecordset(&m_editor.m_places)
            .SetTextField(&m_editor.m_places.m_Place)
            .SetKeyField(&m_editor.m_places.m_KeyPlace);
    });
    StationStep();
}

bool CPlacesDlg::SaveTexts() {
    const wxString station = m_pStation->GetValue();
    const wxString place = m_pPlace->GetValue();
    if (!CheckMaxChars(m_pPlace, place, kPlaceChars) || !CheckMaxChars(m_pStation, station, kStationChars)) return false;
    m_strStation = station;
    m_strPlace = place;
    return true;
}

void CPlacesDlg::StationStep() {
    const int32_t station = SelectedStation();
    RunDbCommand([&] {
        if (station < 0) {
            // Without a selected station no points can be listed, but a point name typed so far is
            // kept.
            ClearItemsKeepText(m_pPlace);
        } else {
            wxBusyCursor wait;
            m_editor.ShowStation(station);
            m_pPlace->Fill();
        }
    });
    FillCritValues(-1);
    FillLeftList();
}

void CPlacesDlg::OnStationChosen() {
    // A point of the old station does not belong to the new one. The text is cleared here and not
    // in StationStep, because OnAddPlace also calls that one and must not lose the name just
    // added.
    m_pPlace->ChangeValue(wxString());
    StationStep();
}

void CPlacesDlg::OnPointChosen() {
    FillCritValues(-1);
    FillLeftList();
}

// Returns the row that shows selectKey, which OnControl then selects, or -1 when no row has it or
// no point is selected. With rows for the keys 7, 12 and 9, a selectKey of 12 gives row 1.
int CPlacesDlg::FillCritValues(int32_t selectKey) {
    const int32_t place = SelectedPlace();
    if (place < 0) {
        m_pGrid->DeleteAllRows();
        return -1;
    }
    int found = -1;
    wxBusyCursor wait;
    // Batching holds back repainting until EndBatch. RunDbCommand catches a database error in
    // between, so the two calls stay paired.
    m_pGrid->BeginBatch();
    m_pGrid->DeleteAllRows();
    RunDbCommand([&] {
        for (const CCritRow& r : m_editor.ReadCritValues(place)) {
            const int row = m_pGrid->AppendRow();
            m_pGrid->SetItemText(row, COL_NAME, r.name);
            m_pGrid->SetItemText(row, COL_UNIT, r.unit);
            m_pGrid->SetItemText(row, COL_VALUE, FormatC("%.5g", r.value));
            // Going through uint32_t avoids sign extension into a 64-bit uintptr_t; EndEdit and
            // OnEndControl cast back to int32_t and get the same key.
            m_pGrid->SetRowData(row, static_cast<uintptr_t>(static_cast<uint32_t>(r.key)));
            if (r.key == selectKey) found = row;
        }
    });
    m_pGrid->EndBatch();
    return found;
}

void CPlacesDlg::FillLeftList() {
    const int32_t place = SelectedPlace();
    m_pComponents->Clear();
    if (place < 0) return;
    wxBusyCursor wait;
    RunDbCommand([&] {
        // The key travels as the item's client pointer, widened to pointer size; OnControl narrows
        // it back.
        for (const CComponentItem& item : m_editor.ReadLeftComponents(place))
            m_pComponents->Append(item.name, reinterpret_cast<void*>(static_cast<intptr_t>(item.key)));
    });
}

void CPlacesDlg::OnAddStation() {
    // The order counts: SaveTexts must have stored the text before m_strStation is tested. A
    // selected item means the station is already listed, and an empty name adds nothing.
    if (m_pStation->GetSelection() != wxNOT_FOUND || !SaveTexts() || m_strStation.empty()) return;
    bool added = false;
    RunDbCommand([&] {
        added = m_editor.AddStation(m_strStation);
        if (added) m_pStation->Fill();
    });
    if (added) StationStep();
}

void CPlacesDlg::OnAddPlace() {
    const int32_t station = SelectedStation();
    if (station < 0) {
        MessageBeep();
        return;
    }
    if (m_pPlace->GetSelection() != wxNOT_FOUND || !SaveTexts() || m_strPlace.empty()) return;
    bool added = false;
    RunDbCommand([&] { added = m_editor.AddPlace(station, m_strPlace); });
    if (added) StationStep();
}

void CPlacesDlg::OnDeleteStation() {
    const int item = m_pStation->GetSelection();
    if (item == wxNOT_FOUND) {
        MessageBeep();
        return;
    }
    if (!SaveTexts()) return;
    if (TalveroMessageBox(FormatMessageStr(IDS_ASK_DELETE_STATION, m_strStation), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    RunDbCommand([&] {
        // The database goes first, so after an error the item is still listed and selected, and
        // StationStep below shows it again. On success the box is left empty, and StationStep
        // clears what depended on the station.
        m_editor.DeleteStation(SelectedStation());
        m_pStation->Delete(static_cast<unsigned>(item));
        m_pStation->ChangeValue(wxString());
    });
    StationStep();
}

void CPlacesDlg::OnDeletePlace() {
    const int item = m_pPlace->GetSelection();
    if (item == wxNOT_FOUND) {
        MessageBeep();
        return;
    }
    if (!SaveTexts()) return;
    if (TalveroMessageBox(FormatMessageStr(IDS_ASK_DELETE_PLACE, m_strPlace), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    RunDbCommand([&] {
        m_editor.DeletePlace(SelectedPlace());
        m_pPlace->Delete(static_cast<unsigned>(item));
        m_pPlace->ChangeValue(wxString());
    });
    // The station has not changed, so its other points stay listed and just the two lists that
    // depend on the point are refreshed.
    FillCritValues(-1);
    FillLeftList();
}

void CPlacesDlg::OnControl() {
    const int32_t place = SelectedPlace();
    if (place < 0) {
        MessageBeep();
        return;
    }
    int32_t last = -1;
    RunDbCommand([&] {
        // Items are removed during the walk, hence last to first: with 2 and 5 selected, deleting
        // 5 leaves 2 in place, while deleting 2 first would move 5 to 4.
        for (int item : SelectedItemsLastFirst(m_pComponents)) {
            const auto key = static_cast<int32_t>(
                reinterpret_cast<intptr_t>(m_pComponents->GetClientData(static_cast<unsigned>(item))));
            // Components go one at a time, so an item leaves the list only after its own change;
            // an empty answer keeps it there.
            if (m_editor.PutUnderControl(place, {key}).empty()) continue;
            m_pComponents->Delete(static_cast<unsigned>(item));
            // Ends as the topmost component moved, which is the one selected in the grid. It keeps
            // its value when an error stops the loop, so the moves made before still reach the
            // grid.
            last = key;
        }
    });
    if (last < 0) return;
    const int row = FillCritValues(last);
    if (row >= 0) m_pGrid->SelectItem(row);
    m_pGrid->SetFocus();
}

void CPlacesDlg::OnEndControl() {
    if (m_pGrid->GetItemCount() == 0) {
        MessageBeep();
        return;
    }
    if (TalveroMessageBox(LoadStr(IDS_ASK_END_CONTROL), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    RunDbCommand([&] {
        // Bottom to top, because deleting a row shifts those below it. The key is read before
        // DeleteRow, since it lives in the row's data.
        for (int row = m_pGrid->GetItemCount() - 1; row >= 0; --row) {
            if (!m_pGrid->IsItemSelected(row)) continue;
            m_pGrid->SetItemSelected(row, false);
            const auto key = static_cast<int32_t>(m_pGrid->GetRowData(row));
            m_pGrid->DeleteRow(row);
            m_editor.EndControl(key);
        }
    });
    FillLeftList();
}

void CPlacesDlg::OnGridNotify(CGridNotifyEvent& event) {
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT:
            // Only the critical value can be edited; name and unit refuse the editor.
            event.SetResult(m_pGrid->GetItemCount() > 0 && event.GetSecond() == COL_VALUE);
            break;
        case GRIDN_ENDEDIT:
            event.SetResult(EndEdit(event.GetFirst()));
            break;
        default:
            event.Skip();
    }
}

long CPlacesDlg::EndEdit(int row) {
    const auto key = static_cast<int32_t>(m_pGrid->GetRowData(row));
    const wxString text = m_pGrid->GetItemText(row, COL_VALUE);
    // Zero makes the grid put the old text back. It stays zero for text that is not a number and,
    // as RunDbCommand catches the exception, for a failed write.
    long answer = 0;
    RunDbCommand([&] {
        double stored = 0;
        switch (m_editor.SetCritValue(key, text, &stored)) {
            case CellEdit::Stored:
                // The typed text gives way to the stored number in the format of FillCritValues:
                // 0.0123456 shows as 0.012346.
                m_pGrid->SetItemText(row, COL_VALUE, FormatC("%.5g", stored));
                answer = 1;
                break;
            case CellEdit::NotANumber:
                MessageBeep();
                break;
            case CellEdit::RowGone:
                MessageBeep();
                // The refill replaces the rows, so the row index must not be used after it.
                FillCritValues(-1);
                FillLeftList();
                answer = 1;  // the grid shows the values as they are now: nothing to put back
                break;
        }
    });
    return answer;
}

void CPlacesDlg::OnClose() {
    if (SaveTexts()) EndModal(wxID_OK);
}
