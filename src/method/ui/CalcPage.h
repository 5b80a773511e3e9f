// "Расчёт": the calculation page of the method editor. The calculation kind,
// the response, the standard, identification, main substance and
// normalization, and the component table, whose names come from the
// components dictionary and whose times, windows and indices are typed into
// the cells.
#pragma once
#include <functional>

#include "method/ui/MethodPage.h"

class CComponent;
class CGridCtrl;
class CGridNotifyEvent;
class CMethodSheet;
class CMtdComponents;
class wxChoice;
class wxComboBox;

class CMtdComponentsPage : public CMethodPage {
public:
    enum : int {
        IDD = 178,
        IDC_CALC_METHOD = 2094,
        IDC_RESPONSE = 2091,
        IDC_STANDARD = 2092,
        IDC_REF_IDENT = 2093,
        IDC_MAIN_AS_REST = 2431,
        IDC_MAIN_SUBSTANCE = 2096,
        IDC_IDENT_BY = 2095,
        IDC_DEAD_TIME = 2621,
        IDC_NORM_IDENTIFIED = 2770,
        IDC_LIST = 2084,
        IDC_LEVELS = 2106,
        IDC_ADD = 2085,
        IDC_DELETE = 2086,
        IDC_DELETE_ALL = 2088,
        IDC_CALIBRATION = 2087,
    };
    // The columns of the component table.
    enum Column : int { ColNumber, ColName, ColTime, ColWindow, ColReference, ColIndex, ColCount };

    // What "&Градуировка" opens: the calibration dialog over the page's
    // components, on the component chosen (the first when none is selected),
    // with the page's response kind.
    using CalibrationDialog =
        std::function<void(wxWindow* parent, CMtdComponents& page, CComponent& component, int response)>;
    // Installs the dialog (an empty one removes it); returns the previous one.
    static CalibrationDialog SetCalibrationDialog(CalibrationDialog dialog);

    // sheet: the method the page belongs to (for its name in the work log and
    // the passport kind of new components); null for a page on its own.
    CMtdComponentsPage(wxWindow* parent, CMtdComponents& page, CMethodSheet* sheet);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // Refills the table and the name lists from the components, then UpdateControls.
    void FillComponentList();
    // Enables the buttons and lists by the table and the calculation kind, then refits.
    void UpdateControls();
    // Puts the table on the clipboard as text (decimal commas).
    void CopyToClipboard();

    CGridCtrl* GetList() const { return m_list; }

    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    void OnCalibration();

protected:
    void InitPage() override;

private:
    void OnGridNotify(CGridNotifyEvent& event);
    // The name cell: a name from the components dictionary.
    void EditName(int row);
    // A typed number into a cell; false when the text does not read.
    bool EndEdit(int row, int column);
    wxString MethodNameForLog() const;

    CMtdComponents& m_page;
    CMethodSheet* m_sheet;
    CGridCtrl* m_list = nullptr;
    wxChoice* m_standard = nullptr;
    wxComboBox* m_mainSubstance = nullptr;
    wxString m_strYes, m_strNo;
};
