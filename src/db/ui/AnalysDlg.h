// One analysis of the journal ("Анализ"): station, sampling point, date and
// time of sampling, method, sample and operator, and the results with their
// units, coloured by the critical values of the point. Results are added from
// the components without one and removed; the analysis can be deleted with
// its chromatogram file. A blank analysis goes again when its window closes.
#pragma once
#include <memory>

#include "db/AnalysEditor.h"
#include "ui/FormDialog.h"

class CGridCtrl;
class CGridNotifyEvent;
class CSmartList;
class wxListBox;
class wxTextCtrl;

class CAnalysDlg : public CFormDialog {
public:
    enum {
        ID_STATION = 2133,
        ID_PLACE = 2134,
        ID_DATE = 2163,
        ID_METHOD = 2113,
        ID_SAMPLE = 2112,
        ID_OPERATOR = 2165,
        ID_COMPONENTS = 2192,
        ID_ADD = 2145,
        ID_REMOVE = 2147,
        ID_RESULTS = 2084,
        ID_CRIT_VALUES = 2169,
        ID_DELETE_ANALYSIS = 2173,
    };
    // Columns of the results.
    enum { COL_NAME = 0, COL_UNIT = 1, COL_VALUE = 2 };

    // parent: null for the main window. Set m_pSet before ShowModal, which
    // always returns wxID_OK.
    explicit CAnalysDlg(wxWindow* parent);
    ~CAnalysDlg() override;

    // The caller's open set; its current row is the analysis.
    CAnalysSet* m_pSet = nullptr;

    // Shows the results again; the row of the component named (exactly), -1.
    int RefreshResults(const wxString& select);
    void FillComponentList();
    // Deletes the analysis (and, as the operator agrees, its file) and ends.
    void DeleteAnalysis();

    // The commands of the buttons.
    void OnAddResults();
    void OnRemoveResults();
    void OnCritValues();
    void OnDeleteAnalysis();
    void OnClose();

    CSmartList* GetStationList() const { return m_pStation; }
    CSmartList* GetPlaceList() const { return m_pPlace; }
    wxTextCtrl* GetDateEdit() const { return m_pDate; }
    wxTextCtrl* GetOperatorEdit() const { return m_pOperator; }
    wxListBox* GetComponentList() const { return m_pComponents; }
    CGridCtrl* GetResults() const { return m_pResults; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    // Saves the controls into the analysis; false (with the reason shown)
    // when one does not read or the journal refused.
    bool SaveControls();
    void StationStep();
    void PointStep();
    void OnResultsNotify(CGridNotifyEvent& event);

    CSmartList* m_pStation;
    CSmartList* m_pPlace;
    wxTextCtrl* m_pDate;
    CSmartList* m_pMethod;
    wxTextCtrl* m_pSample;
    wxTextCtrl* m_pOperator;
    wxListBox* m_pComponents;
    CGridCtrl* m_pResults;
    std::unique_ptr<CAnalysEditor> m_pEditor;
    int m_nStation = -1;  // the station list's item last acted upon
    int m_nPlace = -1;    // the point list's item last acted upon
};

// The new-analysis command: adds an empty analysis to the journal and runs
// its window (which deletes it again when it is closed blank).
void RunNewAnalysis();
