// "Изменение компонента": assigns a peak to a component of the chromatogram's
// method. Rows 1 to 3 offer the components nearest to the peak's retention
// index, "Добавить новый" a new component; OK writes the peak's time, index
// and the window into the method (CChangeCompModel decides).
#pragma once
#include <array>

#include <wx/dialog.h>

#include "db/RecordSets.h"
#include "views/ChangeCompModel.h"

class CSmartList;
class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CDlgChangeComp : public wxDialog {
public:
    enum {
        IDD = 409,
        ID_NAME = 2232,
        ID_ROW_RADIO = 2287,  // + row
        ID_NEW = 2290,
        ID_TIME = 2851,    // + row
        ID_INDEX = 2854,   // + row
        ID_WINDOW = 2857,  // + row
        ID_ROW_NAME = 2860,  // + row
        ID_WINDOW_EDIT = 2863,
        ID_REFERENCE = 2864,
        ID_NO_CANDIDATES = 2865,  // the line shown when the method offers no component
    };

    CDlgChangeComp(double peakTime, double peakIndex, CMethodSheet& method, wxWindow* parent);
    ~CDlgChangeComp() override;

    CChangeCompModel& GetModel() { return m_model; }
    CSmartList* GetNameBox() const { return m_pName; }
    wxTextCtrl* GetWindowEdit() const { return m_pWindow; }

    // The actions of the controls, as their events run them.
    void ChooseRow(int row);
    void ChooseNew();
    void ToggleReference(bool on);
    void OnOK();

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void ShowIndexTexts();

    CChangeCompModel m_model;
    CParametrSet m_dict;
    CSmartList* m_pName = nullptr;
    wxTextCtrl* m_pWindow = nullptr;
    wxCheckBox* m_pReference = nullptr;
    wxButton* m_pOk = nullptr;
    std::array<wxStaticText*, CChangeCompModel::kRows> m_index{};
};
