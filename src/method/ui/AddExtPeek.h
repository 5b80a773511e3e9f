// "Добавить пик": a component that was not measured on the chromatogram but is
// to appear among its results, by name (from the components dictionary or
// typed) and concentration.
#pragma once
#include <wx/dialog.h>

#include "db/RecordSets.h"

class CSmartList;
class wxTextCtrl;

class CAddExtPeek : public wxDialog {
public:
    enum : int { IDD = 387, IDC_NAME = 2232, IDC_CONC = 2214 };

    // The caller sets the name, runs the dialog and reads both after OK;
    // Cancel leaves them as they were.
    explicit CAddExtPeek(wxWindow* parent);
    ~CAddExtPeek() override;

    wxString m_strName;
    double m_dConc = 0;

    CSmartList* GetNameList() const { return m_pName; }
    wxTextCtrl* GetConcEdit() const { return m_pConc; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnOK();

    CSmartList* m_pName = nullptr;
    wxTextCtrl* m_pConc = nullptr;
    CParametrSet m_set;
    double m_dEdited = 0;  // the edit's number, read before the caller's is set
};
