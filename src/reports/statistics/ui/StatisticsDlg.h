// "Статистическая обработка": the statistics of repeated analyses. The
// operator gathers chromatogram files; the window shows, for every component
// found in them, the means and relative standard deviations ("ОСКО") of
// retention time, height, area, concentration and retention index, exports
// them as CSV and makes the HTML statistics report of the selected rows.
// Modeless; at most one exists at a time (ShowStatisticsDlg, g_pStatisticsDlg).
// Its state is a CStatisticsModel (GetModel).
#pragma once
#include <functional>
#include <memory>

#include "reports/statistics/StatisticsModel.h"
#include "reports/ui/ToolWindow.h"
#include "ui/FormDialog.h"

class CGridCtrl;
class wxChoice;
class wxImageList;

class CStatisticsDlg;
// The open statistics window; null when there is none.
extern CStatisticsDlg* g_pStatisticsDlg;

// Brings the open window forward (restoring it when minimized), or creates
// one. programFolder: the folder whose "Data" holds the chromatograms shown
// by their shorter names.
void ShowStatisticsDlg(const wxString& programFolder);

class CStatisticsDlg : public CFormDialog {
public:
    enum : int {
        IDD = 233,
        IDC_LIST = 2074,
        IDC_ADD = IDC_SERIES_ADD,
        IDC_DELETE = IDC_SERIES_DELETE,
        IDC_DELETE_ALL = IDC_SERIES_DELETE_ALL,
        IDC_OPEN = IDC_SERIES_OPEN,
        IDC_KIND = 2733,
        IDC_RESULTS = 2203,
        IDC_CLOSE = 2,
        IDC_REPORT = 3,
        IDC_RECALC = 4,
        IDC_EXPORT = 5,
    };
    // Columns of the chromatogram list.
    enum : int { COL_FILE, COL_SAMPLE };

    // The user setting that keeps the deviation kind between windows.
    static constexpr const char* kKindValue = "OSKOType";

    CStatisticsDlg(wxWindow* parent, const wxString& programFolder);
    ~CStatisticsDlg() override;

    CStatisticsModel& GetModel() { return m_model; }
    CGridCtrl* GetList() const { return m_list; }
    CGridCtrl* GetResults() const { return m_results; }

    // The full path of a row of the chromatogram list; empty below row 0.
    wxString GetItemPath(int row) const;
    // The first column of the result grid's last row.
    wxString GetLastComponentName() const;
    // The component names of the selected rows of the result grid, in grid order.
    std::vector<wxString> GetSelectedComponents() const;

    // The model's records again, then the grid.
    void Recalculate();
    // The thresholds cleared, then the grid.
    void UpdateResults();
    void FillChromatogramList();
    void FillResultGrid();

    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    void OnRecalc();
    void OnOpen();
    void OnKindChanged();
    void OnExport();
    void OnReport();

    // The save dialog of the export: parent, start folder, suggested name;
    // true with the chosen path. Tests install their own (an empty one
    // shows the dialog again); returns the previous one.
    using ExportChooser =
        std::function<bool(wxWindow* parent, const wxString& folder, const wxString& name, wxString& path)>;
    static ExportChooser SetExportChooser(ExportChooser chooser);

private:
    void BuildControls();
    void OnClose(wxCloseEvent& event);

    CStatisticsModel m_model;
    std::unique_ptr<wxImageList> m_images;
    wxChoice* m_kind = nullptr;
    CGridCtrl* m_list = nullptr;
    CGridCtrl* m_results = nullptr;
};
