// "Градуировка": the calibration of one component of a method. The operator
// looks at its levels, its curve form, coefficients and coefficient mode, the
// curve and the level points in a chart and the statistics of the level
// coefficients, edits them, copies the table to the clipboard and opens the
// chromatogram a level came from. Every change goes straight into the
// method's component; there is nothing to undo.
//
//   CCalibDlg dlg(this);
//   dlg.m_pPage = &page;            // the calculation settings owning the component
//   dlg.m_pComponent = component;   // shown first
//   dlg.m_nResponse = page.m_nResponse;
//   dlg.ShowModal();
#pragma once
#include <memory>

#include "method/CalibModel.h"
#include "ui/FormDialog.h"
#include "views/ui/AutoCtrl.h"

class CGridCtrl;
class CGridNotifyEvent;
class wxButton;
class wxChoice;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

class CCalibDlg : public CFormDialog, private CAutoCtrlListener {
public:
    enum {
        IDD = 180,
        ID_COMPONENT = 2112,
        ID_FORM = 2232,
        ID_K0 = 2098,
        ID_K1 = 2097,
        ID_K2 = 2099,
        ID_K3 = 2100,
        ID_K0_LABEL = 2199,
        ID_K1_LABEL = 2200,
        ID_K2_LABEL = 2201,
        ID_K3_LABEL = 2203,
        ID_MODE_LABEL = 2936,
        ID_MODE = 2935,
        ID_RELATIVE = 2874,
        ID_EXTRA_LABEL = 2204,
        ID_EXTRA = 2101,
        ID_STATISTICS = 2692,
        ID_LEVELS_GROUP = 2202,
        ID_ADD_LEVEL = 2171,
        ID_DELETE_LEVEL = 2173,
        ID_DELETE_ALL = 2176,
        ID_CHROMATOGRAM = 2851,
        ID_COPY = 2850,
        ID_TABLE = 2084,
        ID_CHART = 2034,
    };
    // The chart's graphs.
    enum { GRAPH_CURVE = 0, GRAPH_LEVELS = 1, GRAPH_SELECTED = 2, GRAPH_UNCORRECTED = 3 };

    explicit CCalibDlg(wxWindow* parent);
    ~CCalibDlg() override;

    // Set by the caller before the dialog is shown; the component must be
    // one of the page's, and the page must have components.
    CMtdComponents* m_pPage = nullptr;
    CComponent* m_pComponent = nullptr;
    int m_nResponse = ResponseArea;

    // The commands of the buttons and keys.
    void OnAddLevel();
    void OnDeleteLevel();
    void OnDeleteAllLevels();
    void OnOpenChromatogram();
    void CopyToClipboard();

    CGridCtrl* GetTable() const { return m_pTable; }
    CAutoCtrl* GetChart() const { return m_pChart; }
    const CCalibModel* GetModel() const { return m_model.get(); }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void SetUpChart();
    void SetUpTable();
    // Statistics, table and chart after a change; keepEdits leaves the
    // coefficient edits, the mode and the relative component as typed.
    void RefreshLevels(bool keepEdits);
    void RedrawChart(bool keepEdits);
    // The component's form, mode, relative component and coefficients into
    // the controls (the last three not with keepEdits).
    void WriteControls(bool keepEdits);
    // Which coefficient controls show and may be typed in.
    void UpdateControls();
    // The mode list and the five edits into the component.
    void ReadCoefficients();
    // In manual mode, "0" into the edits of the coefficients the form lacks.
    void ZeroMissingCoefficients();

    void OnCoefficientText();
    void OnFormChosen();
    void OnModeChosen();
    void OnRelativeChanged(const wxString& name);
    void OnComponentChosen();
    void OnGridNotify(CGridNotifyEvent& event);
    long OnCellEdited(int row, int column);
    void OnUsedToggled(int row);
    void OnMouseMove(const wxMouseEvent& event, wxWindow* over);

    void OnChartMouse(CAutoCtrl& chart, wxMouseEvent& event) override;

    std::unique_ptr<CCalibModel> m_model;
    bool m_bKeepEdits = false;
    bool m_bFilling = false;    // the table is being refilled
    bool m_bDragging = false;   // a Shift-drag of the chart is under way
    wxPoint m_ptLast;           // its last mouse position, on the screen

    wxChoice* m_pComponentList;
    wxChoice* m_pForm;
    wxChoice* m_pMode;
    wxComboBox* m_pRelative;
    wxTextCtrl* m_pK[4];
    wxStaticText* m_pKLabel[4];
    wxTextCtrl* m_pExtra;
    wxStaticText* m_pStatistics;
    wxButton* m_pDelete;
    wxButton* m_pDeleteAll;
    CGridCtrl* m_pTable;
    CAutoCtrl* m_pChart;
};

// Runs the dialog modally on one component of the page, with the page's
// response kind; the component stays as the operator left it.
void ShowCalibrationDialog(wxWindow* parent, CMtdComponents& page, CComponent& component, int response);
