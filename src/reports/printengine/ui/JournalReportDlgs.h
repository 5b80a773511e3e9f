// The dialogs of the journal reports: by date (224 "Отчёт для даты"), by
// sampling point (222 "Отчёт для точки отбора") and by component (223
// "Отчёт для компонента"). Each lists what the journal holds, and on OK opens
// its report in a report window (CCrystalWnd) over the main window.
#pragma once
#include <functional>
#include <vector>

#include <wx/dialog.h>

#include "db/RecordSets.h"
#include "reports/printengine/JournalReports.h"

class CSmartList;
class wxDatePickerCtrl;
class wxListBox;
class wxListCtrl;

// What the dialogs need of the program: its print engine (null after the
// engine's own message when it cannot be opened), where the report tables
// are and the program folder whose "Templates" hold the report templates.
struct CJournalReportContext {
    std::function<CRPEngine*()> engine;
    std::function<void(CRPEJob&)> locateTables;
    wxString programFolder;
};

class CJournalReportDlg : public wxDialog {
public:
    enum : int {
        IDC_METHOD = 2113,
        IDC_STATION = 2133,
        IDC_PLACE = 2134,
        IDC_DATE_FROM = 2135,
        IDC_DATE_TO = 2136,
        IDC_DATE = 2163,
        IDC_COMPONENTS_OF_PLACE = 2168,
        IDC_COMPONENT = 2193,
        IDC_PLACES = 2194,
        IDC_COMPONENTS = 2195,
    };

    CSmartList* GetMethodCombo() const { return m_pMethod; }

protected:
    CJournalReportDlg(wxWindow* parent, const wxString& title, const CJournalReportContext& context);

    // The method chosen; empty for any method.
    wxString GetMethod() const;
    // The method combo over the journal's methods, "* (любой)" first and chosen.
    CSmartList* AddMethodCombo(wxWindow* parent);
    // False, after the message, when a text is longer than the limit.
    bool CheckLength(const wxString& text, size_t limit) const;
    // Opens the report window for the request; false when none was opened.
    bool OpenReport(const CJournalReportRequest& request);

    static wxListCtrl* NewPlaceList(wxWindow* parent);
    static void FillPlaces(wxListCtrl* list, CResultPlaceSet& set);
    static void FillComponents(wxListBox* list, CResultParametrSet& set);
    static std::vector<CStationPlace> UnselectedPlaces(wxListCtrl* list);
    static std::vector<wxString> UnselectedComponents(wxListBox* list);
    // Lays the rows of label-control pairs, the lists and the buttons out.
    void LayOut(const std::vector<std::pair<wxString, wxWindow*>>& fields, const std::vector<std::pair<wxString, wxWindow*>>& lists);

    CJournalReportContext m_context;
    CSmartList* m_pMethod = nullptr;
    CMethodSet m_methods;
    wxString m_strAnyMethod;
};

class CDateReportDlg : public CJournalReportDlg {
public:
    CDateReportDlg(wxWindow* parent, const CJournalReportContext& context);

    wxDatePickerCtrl* m_pDate;
    wxListCtrl* m_pPlaces;
    wxListBox* m_pComponents;
    CResultPlaceSet m_placeSet;
    CResultParametrSet m_componentSet;

    void Refresh();

private:
    void OnOK(wxCommandEvent& event);
};

class CDynamicsReportDlg : public CJournalReportDlg {
public:
    CDynamicsReportDlg(wxWindow* parent, const CJournalReportContext& context);

    CSmartList* m_pStation;
    CSmartList* m_pPlace;
    wxDatePickerCtrl* m_pFrom;
    wxDatePickerCtrl* m_pTo;
    wxListBox* m_pComponents;
    CStationSet m_stations;
    CPlaceSet m_placeSet;
    CResultParametrSet m_componentSet;
    wxString m_strLastStation;

    void RefreshPlaces();
    void RefreshComponents();

private:
    void OnOK(wxCommandEvent& event);
};

class CParametrReport : public CJournalReportDlg {
public:
    CParametrReport(wxWindow* parent, const CJournalReportContext& context);

    CSmartList* m_pComponent;
    wxDatePickerCtrl* m_pFrom;
    wxDatePickerCtrl* m_pTo;
    wxListCtrl* m_pPlaces;
    CResultPlaceSet m_placeSet;
    CResultParametrSet m_componentSet;

    void RefreshComponents();
    // The places with results for the component (none without one).
    void RefreshPlaces(const wxString& component);

private:
    void OnOK(wxCommandEvent& event);
};
