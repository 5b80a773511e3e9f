// The components dictionary: the window that finds, adds and deletes
// components and edits their unit and default critical value
// ("Компоненты"), and the chooser of one component name ("Компонент").
#pragma once
#include <cstdint>

#include <wx/dialog.h>

#include "db/ParamsEditor.h"

class CSmartList;
class wxTextCtrl;

class CParamsDlg : public wxDialog {
public:
    enum { ID_NAME = 2150, ID_UNIT = 2161, ID_VALUE = 2162, ID_ADD = 2145, ID_DELETE = 2147 };

    // parent: null for the main window. ShowModal returns wxID_OK.
    explicit CParamsDlg(wxWindow* parent);
    ~CParamsDlg() override;

    // The controls from the members and the current component, and back:
    // saving also stores the unit and value shown into the current component.
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // The commands of the buttons.
    void OnAdd();
    void OnDelete();
    void OnClose();

    CSmartList* GetNameList() const { return m_pName; }
    CSmartList* GetUnitList() const { return m_pUnit; }
    wxTextCtrl* GetValueEdit() const { return m_pValue; }
    CParamsEditor& GetEditor() { return m_editor; }

    wxString m_strName;
    double m_dValue = 0;
    wxString m_strQuant;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    // Saves the controls, then makes the component chosen in the name list current.
    void NameStep();

    CSmartList* m_pName;
    wxTextCtrl* m_pValue;
    CSmartList* m_pUnit;
    CParamsEditor m_editor;
};

// The chooser of a component name, for the method's calculation page and the
// peak table:
//
//   CParamInput choose(false, this);   // true: only names of the dictionary
//   choose.m_strName = current;        // shown first
//   if (choose.ShowModal() == wxID_OK) { choose.m_strName, choose.m_nKey, choose.m_dValue }
//
// On OK the name is the one chosen or typed (blanks around it dropped; a
// dictionary name in the dictionary's own spelling), m_nKey its KeyParametr
// and m_dValue its default critical value, or -1 and 0 for a name the
// dictionary does not have. Cancel changes nothing.
class CParamInput : public wxDialog {
public:
    enum { ID_NAME = 2150 };

    CParamInput(bool bListOnly, wxWindow* parent);
    ~CParamInput() override;

    CSmartList* GetNameList() const { return m_pName; }

    const bool m_bListOnly;
    wxString m_strName;
    int32_t m_nKey = -1;
    double m_dValue = 0;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnOK();

    CSmartList* m_pName;
    CParametrSet m_set;
};
