/*
 * Asks for the criteria of a journal search and keeps them in public members. A caller may preset
 * them with SetSearch, runs the dialog and takes them with GetSearch; the controls are filled from
 * the members on opening and copied back on OK, so cancelling leaves the members alone.
 * StationStep keeps the point list to the station selected, through m_places, which stays bound to
 * that list until the destructor.
 */
#include "db/ui/AnalysFindDlg.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/StringTable.h"
#include "db/AnalysEditor.h"
#include "db/AnalysJournal.h"
#include "db/ui/JournalUi.h"
#include "db/ui/SmartList.h"

namespace {

// The calendar date of a time as the date picker holds it.
wxDateTime Day(const wxDateTime& t) { return t.IsValid() ? t.GetDateOnly() : wxDateTime::Today(); }

}  // namespace

CAnalysFindDlg::CAnalysFindDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Поиск анализа")) {
    // Only the days are preset here, in the members; the controls receive them in OnInitDialog, so
    // a SetSearch before ShowModal still takes effect.
    const CAnalysSearch defaults = DefaultAnalysSearch();
    m_timeFrom = defaults.from;
    m_timeTo = defaults.to;
    SetIcon(wxArtProvider::GetIcon(wxART_FIND, wxART_FRAME_ICON));

    m_pStation = new CSmartList(this, ID_STATION);
    m_pStation->SetMaxLength(kStationChars);
    m_pPlace = new CSmartList(this, ID_PLACE);
    m_pPlace->SetMaxLength(kPlaceChars);
    m_pFrom = new wxDatePickerCtrl(this, ID_DATE_FROM, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                   wxDP_DROPDOWN | wxDP_SHOWCENTURY);
    m_pTo = new wxDatePickerCtrl(this, ID_DATE_TO, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                 wxDP_DROPDOWN | wxDP_SHOWCENTURY);
    m_pMethod = new CSmartList(this, ID_METHOD);
    m_pMethod->SetMaxLength(kMethodChars);
    m_pOperator = new wxTextCtrl(this, ID_OPERATOR);
    m_pOperator->SetMaxLength(kOperatorChars);

    auto* grid = new wxFlexGridSizer(2, wxSize(10, 8));
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    grid->Add(Labelled(this, U("&Пункт отбора"), m_pStation), 0, wxEXPAND);
    grid->Add(Labelled(this, U("&Точка отбора"), m_pPlace), 0, wxEXPAND);
    grid->Add(Labelled(this, U("&Дата отбора с"), m_pFrom), 0, wxEXPAND);
    grid->Add(Labelled(this, U("по"), m_pTo), 0, wxEXPAND);
    grid->Add(Labelled(this, U("&Метод анализа"), m_pMethod), 0, wxEXPAND);
    grid->Add(Labelled(this, U("&Оператор"), m_pOperator), 0, wxEXPAND);

    wxSizer* buttons = OkCancelButtons(this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // Widens a narrow layout to 460 and keeps the height: a fitted width of 380 becomes 460, one
    // of 520 stays.
    SetSize(wxSize(std::max(GetSize().x, 460), GetSize().y));

    Bind(wxEVT_INIT_DIALOG, &CAnalysFindDlg::OnInitDialog, this);
    // The points follow when the station box loses the focus, whether its text was typed or
    // picked. CallAfter lets the focus change finish before the other list is refilled.
    m_pStation->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] { StationStep(); });
    });
}

// The points' list lets go of the recordset and the recordset closes while
// both are still whole (the list itself goes only after this).
CAnalysFindDlg::~CAnalysFindDlg() {
    m_pPlace->SetRecordset(nullptr);
    m_places.Close();
}

CAnalysSearch CAnalysFindDlg::GetSearch() const {
    // Starts from the defaults so that criteria without a control here, such as the row limit top,
    // have a value. They are not carried over from an earlier SetSearch.
    CAnalysSearch s = DefaultAnalysSearch();
    s.station = m_strStation;
    s.place = m_strPlace;
    s.from = m_timeFrom;
    s.to = m_timeTo;
    s.method = m_strMethod;
    s.oper = m_strOperator;
    return s;
}

// Sets the members and not the controls, so it has to come before the dialog is shown.
void CAnalysFindDlg::SetSearch(const CAnalysSearch& search) {
    m_strStation = search.station;
    m_strPlace = search.place;
    m_timeFrom = search.from;
    m_timeTo = search.to;
    m_strMethod = search.method;
    m_strOperator = search.oper;
}

bool CAnalysFindDlg::TransferDataToWindow() {
    m_pStation->ChangeValue(m_strStation);
    m_pPlace->ChangeValue(m_strPlace);
    // The pickers have no empty state, so Day puts today in place of an invalid time; for a valid
    // one it drops the time of day.
    m_pFrom->SetValue(Day(m_timeFrom));
    m_pTo->SetValue(Day(m_timeTo));
    m_pMethod->ChangeValue(m_strMethod);
    m_pOperator->ChangeValue(m_strOperator);
    return true;
}

// On OK, false keeps the dialog open. The members are assigned after all four lengths have passed,
// so a refused OK leaves the earlier criteria whole.
bool CAnalysFindDlg::TransferDataFromWindow() {
    const wxString station = m_pStation->GetValue();
    const wxString place = m_pPlace->GetValue();
    const wxString method = m_pMethod->GetValue();
    const wxString oper = m_pOperator->GetValue();
    if (!CheckMaxChars(m_pStation, station, kStationChars) || !CheckMaxChars(m_pPlace, place, kPlaceChars) ||
        !CheckMaxChars(m_pMethod, method, kMethodChars) || !CheckMaxChars(m_pOperator, oper, kOperatorChars))
        return false;
    m_strStation = station;
    m_strPlace = place;
    m_timeFrom = m_pFrom->GetValue();
    m_timeTo = m_pTo->GetValue();
    m_strMethod = method;
    m_strOperator = oper;
    return true;
}

void CAnalysFindDlg::OnInitDialog(wxInitDialogEvent&) {
    // The event is not skipped, so wxWidgets' default handler, which would make this transfer,
    // does not run. The texts come first because StationStep below works from the station box.
    TransferDataToWindow();
    RunDbCommand([this] {
        CStationSet stations;
        m_pStation->SetRecordset(&stations).SetTextField(&stations.m_Station).SetKeyField(&stations.m_KeyStation);
        m_pStation->Fill();
        // The recordset is local to this lambda, so the list must let go of it before it is
        // destroyed. The items stay, and StationStep asks the list for their keys later.
        m_pStation->SetRecordset(nullptr);
        CMethodSet methods;
        m_pMethod->SetRecordset(&methods).SetTextField(&methods.m_Method);
        m_pMethod->Fill();
        m_pMethod->SetRecordset(nullptr);
    });
    // This list keeps its recordset, a member, because it is filled anew for each station. No key
    // field is set: the search takes the point as text.
    m_pPlace->SetRecordset(&m_places).SetTextField(&m_places.m_Place);
    StationStep();
}

// Does nothing when the station is the one already listed, which includes opening with none
// selected, as m_nStation starts at -1.
void CAnalysFindDlg::StationStep() {
    const int station = m_pStation->GetSelection();
    if (station == m_nStation) return;
    RunDbCommand([&] {
        if (station == wxNOT_FOUND) {
            // A station outside the list has no key to query by; the suggestions go, but a point
            // already typed remains a criterion.
            ClearItemsKeepText(m_pPlace);
        } else {
            // The query reads its station from this member, so it is set before the recordset is
            // opened or requeried.
            m_places.m_QueryStation = m_pStation->GetItemKey(static_cast<unsigned>(station));
            OpenOrRequery(m_places, CDaoRecordset::dbOpenSnapshot);
            m_pPlace->Fill();
        }
    });
    m_nStation = station;
}
