// The search criteria of the analysis journal ("Поиск анализа"): station,
// point, the days of sampling from and to, method and operator. An empty
// text means any value; only the calendar date of the two days counts.
#pragma once
#include <wx/datetime.h>
#include <wx/dialog.h>

#include "db/RecordSets.h"

class CSmartList;
class wxDatePickerCtrl;
class wxTextCtrl;

class CAnalysFindDlg : public wxDialog {
public:
    enum {
        ID_STATION = 2133,
        ID_PLACE = 2134,
        ID_DATE_FROM = 2135,
        ID_DATE_TO = 2136,
        ID_METHOD = 2113,
        ID_OPERATOR = 2139,
    };

    // parent: null for the main window.
    explicit CAnalysFindDlg(wxWindow* parent);
    ~CAnalysFindDlg() override;

    // The criteria as a search of the journal takes them, and back.
    CAnalysSearch GetSearch() const;
    void SetSearch(const CAnalysSearch& search);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    CSmartList* GetStationList() const { return m_pStation; }
    CSmartList* GetPlaceList() const { return m_pPlace; }
    CSmartList* GetMethodList() const { return m_pMethod; }

    wxString m_strStation;
    wxString m_strPlace;
    wxDateTime m_timeFrom;
    wxDateTime m_timeTo;
    wxString m_strMethod;
    wxString m_strOperator;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    // Lists the points of the station chosen, when that changed.
    void StationStep();

    CSmartList* m_pStation;
    CSmartList* m_pPlace;
    CSmartList* m_pMethod;
    wxDatePickerCtrl* m_pFrom;
    wxDatePickerCtrl* m_pTo;
    wxTextCtrl* m_pOperator;
    CPlaceSet m_places;
    int m_nStation = -1;  // the station whose points are listed
};
