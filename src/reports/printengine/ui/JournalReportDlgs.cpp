/*
 * Three dialogs narrow the journal down to one report: for a date, for a sampling point or for a
 * component. Each constructor builds its controls, binds their changes to refresh methods and runs
 * a first refresh. A refresh passes the current choices to the record sets as query parameters and
 * refills the lists with all rows selected. On OK the rows the user has deselected go into the
 * request as the ones to leave out, and the shared base class turns that request into a print job
 * and hands it to a report window.
 */
#include "reports/printengine/ui/JournalReportDlgs.h"

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/ui/SmartList.h"
#include "reports/printengine/ui/CrystalWnd.h"
#include "ui/DialogButtons.h"
#include "ui/DocFrames.h"

namespace {

// Applies to the method, station and sampling place; the component has its own, larger limit
// below.
constexpr size_t kNameLimit = 50;
constexpr size_t kComponentLimit = 100;

// Replaces an empty name with string 209, for query parameters that are not to be passed empty.
wxString OrNone(const wxString& name) { return name.empty() ? LoadStr(209) : name; }

void ReportDbError(const CDaoException& e) { e.ReportError(); }

wxDatePickerCtrl* NewDatePicker(wxWindow* parent, int id, const wxDateTime& value) {
    return new wxDatePickerCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
}

// Runs refresh when the combo's choice changes (with the chosen item's text)
// and when it loses the focus (with its text, once the combo has trimmed it).
void OnComboChange(wxComboBox* combo, std::function<void(const wxString&)> refresh) {
    combo->Bind(wxEVT_COMBOBOX, [combo, refresh](wxCommandEvent& e) {
        e.Skip();
        // A negative index means that no list item is behind the event, so the edit text serves
        // instead and the cast to unsigned stays valid.
        refresh(e.GetSelection() >= 0 ? combo->GetString(static_cast<unsigned>(e.GetSelection())) : combo->GetValue());
    });
    combo->Bind(wxEVT_KILL_FOCUS, [combo, refresh](wxFocusEvent& e) {
        e.Skip();
        // Queued until the focus event has been handled, so the text is read after the combo has
        // trimmed it. The call is queued on the combo, so one still pending when the combo is
        // destroyed goes with it.
        combo->CallAfter([combo, refresh] { refresh(combo->GetValue()); });
    });
}

void OnDateChange(wxDatePickerCtrl* picker, std::function<void()> refresh) {
    picker->Bind(wxEVT_DATE_CHANGED, [refresh](wxDateEvent& e) {
        e.Skip();
        refresh();
    });
    picker->Bind(wxEVT_KILL_FOCUS, [picker, refresh](wxFocusEvent& e) {
        e.Skip();
        // Deferred so that the picker finishes its own handling of the focus loss before refresh
        // reads the date.
        picker->CallAfter(refresh);
    });
}

}  // namespace

// ---------------------------------------------------------------- common

CJournalReportDlg::CJournalReportDlg(wxWindow* parent, const wxString& title, const CJournalReportContext& context)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_context(context),
      m_strAnyMethod(LoadStr(118)) {}

// Sets m_pMethod, which GetMethod dereferences, so a constructor has to call this before its first
// refresh. A database error is reported and leaves the dialog usable.
CSmartList* CJournalReportDlg::AddMethodCombo(wxWindow* parent) {
    m_pMethod = new CSmartList(parent, IDC_METHOD);
    m_pMethod->SetRecordset(&m_methods).SetTextField(&m_methods.m_Method);
    try {
        m_pMethod->Fill();
    } catch (const CDaoException& e) {
        ReportDbError(e);
    }
    // Inserted after the fill, and also when the fill failed, so that there is an item 0 to
    // select.
    m_pMethod->Insert(m_strAnyMethod, 0);
    m_pMethod->SetSelection(0);
    return m_pMethod;
}

// Typed text counts as much as a chosen item: it is trimmed on both sides first, and only an exact
// match with the "any" entry becomes the empty string.
wxString CJournalReportDlg::GetMethod() const {
    const wxString method = m_pMethod->GetValue().Strip(wxString::both);
    return method == m_strAnyMethod ? wxString() : method;
}

// The limit itself passes: with kNameLimit a text of 50 characters is accepted, while 51 bring up
// the message.
bool CJournalReportDlg::CheckLength(const wxString& text, size_t limit) const {
    if (text.length() <= limit) return true;
    TalveroMessageBox(wxString::Format(U("Введите не более %d символов."), static_cast<int>(limit)), MB_OK | MB_ICONWARNING);
    return false;
}

// Asks the context for the engine at each call. Without one it returns silently, because the
// engine has already shown its message; a job that cannot be made is explained here with the text
// left in error.
bool CJournalReportDlg::OpenReport(const CJournalReportRequest& request) {
    CRPEngine* engine = m_context.engine ? m_context.engine() : nullptr;
    if (!engine) return false;
    wxString error;
    std::unique_ptr<CRPEJob> job = OpenJournalReport(*engine, m_context.programFolder, request, m_context.locateTables, error);
    if (!job) {
        TalveroMessageBox(error, MB_OK | MB_ICONWARNING);
        return false;
    }
    // The window takes over ownership of the job. Its parent is the main window and not this
    // dialog, which is closed around the same time.
    return CCrystalWnd::Open(std::move(job), GetMdiParent(), request.title) != nullptr;
}

// The column order is a contract with FillPlaces and UnselectedPlaces: 0 holds the place, 1 the
// station. Without wxLC_SINGLE_SEL the list allows several selected rows, which the exclusion by
// deselecting needs.
wxListCtrl* CJournalReportDlg::NewPlaceList(wxWindow* parent) {
    auto* list = new wxListCtrl(parent, IDC_PLACES, wxDefaultPosition, wxSize(420, 160), wxLC_REPORT);
    list->AppendColumn(U("Точка отбора"), wxLIST_FORMAT_LEFT, 200);
    list->AppendColumn(U("Пункт отбора"), wxLIST_FORMAT_LEFT, 200);
    return list;
}

// Rebuilds the list from the set, from its first record on. A set that is not open, as after a
// failed first query, leaves the list empty. Rows start selected, so the report leaves nothing out
// until the user deselects something.
void CJournalReportDlg::FillPlaces(wxListCtrl* list, CResultPlaceSet& set) {
    list->Freeze();
    list->DeleteAllItems();
    if (set.IsOpen()) {
        for (set.MoveFirst(); !set.IsEOF(); set.MoveNext()) {
            const long item = list->InsertItem(list->GetItemCount(), set.m_Place);
            list->SetItem(item, 1, set.m_Station);
            list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    list->Thaw();
}

void CJournalReportDlg::FillComponents(wxListBox* list, CResultParametrSet& set) {
    list->Freeze();
    list->Clear();
    if (set.IsOpen()) {
        // Append returns the new item's index, which is selected at once. This adds to the
        // selection only because the list boxes are created with wxLB_MULTIPLE; in a single-choice
        // list just the last item would stay selected.
        for (set.MoveFirst(); !set.IsEOF(); set.MoveNext()) list->SetSelection(list->Append(set.m_Parametr));
    }
    list->Thaw();
}

// Collects the rows to exclude, so an empty result excludes nothing. The station comes first in
// the pair although it is shown in column 1. Of three rows with the second deselected, only the
// second's pair is returned.
std::vector<CStationPlace> CJournalReportDlg::UnselectedPlaces(wxListCtrl* list) {
    std::vector<CStationPlace> places;
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (!(list->GetItemState(i, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
            places.push_back({list->GetItemText(i, 1), list->GetItemText(i, 0)});
    return places;
}

// The counterpart for list boxes: with A, B and C listed and B deselected, it returns just B.
std::vector<wxString> CJournalReportDlg::UnselectedComponents(wxListBox* list) {
    std::vector<wxString> components;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        if (!list->IsSelected(static_cast<int>(i))) components.push_back(list->GetString(i));
    return components;
}

// Expects controls already created as children of this dialog; it creates only the labels and the
// buttons. Fields grow in width alone, through the growable column 1.
void CJournalReportDlg::LayOut(const std::vector<std::pair<wxString, wxWindow*>>& fields,
                               const std::vector<std::pair<wxString, wxWindow*>>& lists) {
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    for (const auto& [label, control] : fields) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    for (const auto& [label, list] : lists) {
        top->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT, 10);
        // Proportion 1 gives the lists the extra height when the dialog is enlarged, in equal
        // shares.
        top->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }
    top->Add(OkCancelButtons(this), 0, wxEXPAND | wxALL, 10);
    // Fitting also makes this size the smallest one allowed. It has to precede the centring, which
    // depends on the final size.
    SetSizerAndFit(top);
    CentreOnParent();
}

// ---------------------------------------------------------------- by date

CDateReportDlg::CDateReportDlg(wxWindow* parent, const CJournalReportContext& context)
    : CJournalReportDlg(parent, U("Отчёт для даты"), context) {
    m_pDate = NewDatePicker(this, IDC_DATE, wxDateTime::Today());
    AddMethodCombo(this);
    m_pPlaces = NewPlaceList(this);
    m_pComponents = new wxListBox(this, IDC_COMPONENTS, wxDefaultPosition, wxSize(420, 140), 0, nullptr, wxLB_MULTIPLE);
    LayOut({{U("&Дата отбора"), m_pDate}, {U("&Метод анализа"), m_pMethod}},
           {{U("Точки отбора:"), m_pPlaces}, {U("Компоненты:"), m_pComponents}});
    OnDateChange(m_pDate, [this] { Refresh(); });
    OnComboChange(m_pMethod, [this](const wxString&) { Refresh(); });
    Bind(wxEVT_BUTTON, &CDateReportDlg::OnOK, this, wxID_OK);
    Refresh();
}

// Runs both queries with the same date and method, so the two lists describe the same samples.
// Refilling selects all rows again, so earlier deselections do not survive a change of date or
// method.
void CDateReportDlg::Refresh() {
    wxBusyCursor wait;
    const wxString method = GetMethod();
    try {
        m_placeSet.m_timeDate = m_pDate->GetValue();
        m_placeSet.m_strMethod = method;
        OpenOrRequery(m_placeSet, CDaoRecordset::dbOpenSnapshot);
        m_componentSet.m_timeDate = m_pDate->GetValue();
        m_componentSet.m_strMethod = method;
        OpenOrRequery(m_componentSet, CDaoRecordset::dbOpenSnapshot);
    } catch (const CDaoException& e) {
        ReportDbError(e);
    }
    FillPlaces(m_pPlaces, m_placeSet);
    FillComponents(m_pComponents, m_componentSet);
}

void CDateReportDlg::OnOK(wxCommandEvent&) {
    // Nothing is built from a choice the dialog refuses.
    if (!CheckLength(m_pMethod->GetValue(), kNameLimit)) return;
    // The request is complete before the dialog closes, as it is read from the controls.
    const CJournalReportRequest request =
        DateReportRequest(m_pDate->GetValue(), GetMethod(), UnselectedComponents(m_pComponents), UnselectedPlaces(m_pPlaces));
    // The dialog closes whether or not the report opens. EndModal only asks the modal loop to end,
    // so the members OpenReport uses are still there until this handler returns.
    EndModal(wxID_OK);
    OpenReport(request);
}

// ---------------------------------------------------------------- by sampling point

CDynamicsReportDlg::CDynamicsReportDlg(wxWindow* parent, const CJournalReportContext& context)
    : CJournalReportDlg(parent, U("Отчёт для точки отбора"), context) {
    m_pStation = new CSmartList(this, IDC_STATION);
    // The key field lets RefreshPlaces get from the chosen name to the key that the place query
    // needs.
    m_pStation->SetRecordset(&m_stations).SetTextField(&m_stations.m_Station).SetKeyField(&m_stations.m_KeyStation);
    m_pPlace = new CSmartList(this, IDC_PLACE);
    // Connected but not filled: the places depend on a station, so RefreshPlaces fills this combo.
    m_pPlace->SetRecordset(&m_placeSet).SetTextField(&m_placeSet.m_Place);
    AddMethodCombo(this);
    // Starting at the epoch's local date makes the initial period run from about 1970 to today.
    m_pFrom = NewDatePicker(this, IDC_DATE_FROM, wxDateTime(time_t(0)).GetDateOnly());
    m_pTo = NewDatePicker(this, IDC_DATE_TO, wxDateTime::Today());
    m_pComponents =
        new wxListBox(this, IDC_COMPONENTS_OF_PLACE, wxDefaultPosition, wxSize(420, 160), 0, nullptr, wxLB_MULTIPLE);
    LayOut({{U("&Пункт отбора"), m_pStation},
            {U("&Точка отбора"), m_pPlace},
            {U("&Метод анализа"), m_pMethod},
            {U("&Дата отбора с"), m_pFrom},
            {U("по"), m_pTo}},
           {{U("Компоненты:"), m_pComponents}});
    try {
        m_pStation->Fill();
    } catch (const CDaoException& e) {
        ReportDbError(e);
    }
    // The dates have no handlers because the component query takes only station, place and method;
    // the period is read on OK.
    OnComboChange(m_pStation, [this](const wxString&) { RefreshPlaces(); });
    OnComboChange(m_pPlace, [this](const wxString&) { RefreshComponents(); });
    OnComboChange(m_pMethod, [this](const wxString&) { RefreshComponents(); });
    Bind(wxEVT_BUTTON, &CDynamicsReportDlg::OnOK, this, wxID_OK);
    RefreshComponents();
}

// Choosing a station and then leaving the combo calls this twice. The comparison with
// m_strLastStation stops the second call, which saves the queries and keeps components the user
// has deselected meanwhile.
void CDynamicsReportDlg::RefreshPlaces() {
    const wxString station = m_pStation->GetValue();
    if (station == m_strLastStation) return;
    wxBusyCursor wait;
    // A typed name that is not in the list has no key to query by, so it is treated like an empty
    // one and the places are cleared.
    const int item = station.empty() ? wxNOT_FOUND : m_pStation->FindString(station);
    if (item == wxNOT_FOUND) {
        m_pPlace->Clear();
    } else {
        try {
            m_placeSet.m_QueryStation = m_pStation->GetItemKey(static_cast<unsigned>(item));
            OpenOrRequery(m_placeSet, CDaoRecordset::dbOpenSnapshot);
            m_pPlace->Fill();
        } catch (const CDaoException& e) {
            ReportDbError(e);
        }
    }
    m_strLastStation = station;
    RefreshComponents();
}

// Station and place go through OrNone, but the method may go in empty, which stands for any
// method.
void CDynamicsReportDlg::RefreshComponents() {
    wxBusyCursor wait;
    try {
        m_componentSet.m_strStation = OrNone(m_pStation->GetValue());
        m_componentSet.m_strPlace = OrNone(m_pPlace->GetValue());
        m_componentSet.m_strMethod = GetMethod();
        OpenOrRequery(m_componentSet, CDaoRecordset::dbOpenSnapshot);
    } catch (const CDaoException& e) {
        ReportDbError(e);
    }
    FillComponents(m_pComponents, m_componentSet);
}

// Checks the texts as typed, before any trimming, and stops at the first one that is too long, so
// one message appears at a time.
void CDynamicsReportDlg::OnOK(wxCommandEvent&) {
    for (const wxString& text : {m_pStation->GetValue(), m_pPlace->GetValue(), m_pMethod->GetValue()})
        if (!CheckLength(text, kNameLimit)) return;
    const CJournalReportRequest request =
        PlaceReportRequest(m_pFrom->GetValue(), m_pTo->GetValue(), m_pStation->GetValue(), m_pPlace->GetValue(),
                           GetMethod(), UnselectedComponents(m_pComponents));
    EndModal(wxID_OK);
    OpenReport(request);
}

// ---------------------------------------------------------------- by component

CParametrReport::CParametrReport(wxWindow* parent, const CJournalReportContext& context)
    : CJournalReportDlg(parent, U("Отчёт для компонента"), context) {
    AddMethodCombo(this);
    m_pComponent = new CSmartList(this, IDC_COMPONENT);
    m_pComponent->SetRecordset(&m_componentSet).SetTextField(&m_componentSet.m_Parametr);
    m_pFrom = NewDatePicker(this, IDC_DATE_FROM, wxDateTime(time_t(0)).GetDateOnly());
    m_pTo = NewDatePicker(this, IDC_DATE_TO, wxDateTime::Today());
    m_pPlaces = NewPlaceList(this);
    LayOut({{U("&Метод анализа"), m_pMethod},
            {U("&Компонент"), m_pComponent},
            {U("&Дата отбора с"), m_pFrom},
            {U("по"), m_pTo}},
           {{U("Точки отбора:"), m_pPlaces}});
    OnComboChange(m_pMethod, [this](const wxString&) { RefreshComponents(); });
    // Passes the chosen item's text on, so RefreshPlaces does not depend on what the edit field
    // holds during the event.
    OnComboChange(m_pComponent, [this](const wxString& component) { RefreshPlaces(component); });
    Bind(wxEVT_BUTTON, &CParametrReport::OnOK, this, wxID_OK);
    RefreshComponents();
}

// The components depend on the method and the places on both, so a new method refreshes the two in
// that order.
void CParametrReport::RefreshComponents() {
    wxBusyCursor wait;
    try {
        // Closed here and left to Fill to open, so that the query runs with the method set on the
        // next line.
        if (m_componentSet.IsOpen()) m_componentSet.Close();
        m_componentSet.m_strMethod = GetMethod();
        m_pComponent->Fill();
    } catch (const CDaoException& e) {
        ReportDbError(e);
    }
    RefreshPlaces(m_pComponent->GetValue());
}

// A blank component empties the list without a query. Otherwise the trimmed name is used, the same
// form that OnOK puts into the request.
void CParametrReport::RefreshPlaces(const wxString& text) {
    wxBusyCursor wait;
    const wxString component = text.Strip(wxString::both);
    if (component.empty()) {
        m_pPlaces->DeleteAllItems();
        return;
    }
    try {
        m_placeSet.m_strParametr = component;
        m_placeSet.m_strMethod = GetMethod();
        OpenOrRequery(m_placeSet, CDaoRecordset::dbOpenSnapshot);
    } catch (const CDaoException& e) {
        ReportDbError(e);
    }
    FillPlaces(m_pPlaces, m_placeSet);
}

// Unlike in the other dialogs, one choice is mandatory: without a component, or with only spaces,
// string 204 is shown and the dialog stays.
void CParametrReport::OnOK(wxCommandEvent&) {
    const wxString component = m_pComponent->GetValue().Strip(wxString::both);
    if (!CheckLength(m_pMethod->GetValue(), kNameLimit) || !CheckLength(component, kComponentLimit)) return;
    if (component.empty()) {
        TalveroMessageBox(LoadStr(204), MB_OK | MB_ICONWARNING);
        return;
    }
    // The report is opened before the dialog closes, so a failure leaves the dialog up with its
    // choices intact.
    if (!OpenReport(ComponentReportRequest(m_pFrom->GetValue(), m_pTo->GetValue(), GetMethod(), component,
                                           UnselectedPlaces(m_pPlaces))))
        return;
    EndModal(wxID_OK);
}
