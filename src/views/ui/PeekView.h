// The peak table: the lower pane of a chromatogram window, a second view of
// the chromatogram document over a grid (id 288). One row per peak, group
// sums and components that were not found (CPeakTableModel); its selection
// follows the chromatogram view above it and back. Concentrations, units,
// components, reference flags and extra parameters are edited in the table;
// column widths and order are kept in the options. The peak commands of the
// chromatogram menu that reach the table go on to the chromatogram view.
#pragma once
#include <functional>
#include <memory>

#include <wx/docview.h>

#include "views/PeakTableModel.h"

class CGridCtrl;
class CGridNotifyEvent;
class CTalveroDoc;
class wxMenu;

class CPeekView : public wxView {
public:
    enum { ID_GRID = 288, ID_COLUMN_FIRST = 4024, ID_COLUMN_LAST = 4124 };
    // Own commands of the header menu (logical ids).
    enum { ID_VIEW_GROUPS = 33220, ID_NO_GROUPS_CALIB = 33221, ID_HEADING_GROUPS = 33222, ID_HEADING_TABLE = 33223 };
    // The chromatogram view's commands that the table passes on.
    static const std::vector<int>& ForwardedCommands();
    // A command whose update the table answers itself: always enabled.
    static constexpr int kReportCommand = 33154;

    CPeekView();
    ~CPeekView() override;

    // Joins the document's views and makes the grid as a child of parent
    // (the lower pane of the frame's splitter); builds the columns and fills.
    bool Create(CTalveroDoc* doc, wxWindow* parent);
    CGridCtrl* GetGrid() const { return m_pGrid; }
    CTalveroDoc* GetChromatogram() const;

    // The chromatogram view above: its commands and how it selects a peak.
    void SetChromatogramView(wxView* view, std::function<void(int)> selectPeak);
    wxView* GetChromatogramView() const { return m_pChromView; }

    // Selects the row of that peak (nothing for an index outside the table).
    void SelectPeak(int index);
    // Every row, or the selected rows, as text (every column in index order,
    // hidden ones included; decimal commas).
    wxString GetTableText(bool selectedOnly) const;
    void BuildColumns();
    // Refills the rows from the document.
    void FillTable();

    void OnDraw(wxDC* dc) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // The table goes with its frame, never the document.
    bool OnClose(bool deleteWindow) override;

    // The header menu as it is shown at a point (for the window tests: built,
    // not shown).
    std::unique_ptr<wxMenu> MakeHeaderMenu() const;
    // Shows or hides column c as its header menu item does.
    void ToggleColumn(int c);
    // Stores the grid's current column order in the options.
    void StoreColumnOrder();

    // What the component chooser of column 6 does; the test replaces it.
    // Returns whether the user chose (name in, name out).
    std::function<bool(wxWindow* parent, wxString& name)> m_chooseComponent;
    // The warning sound of a refused concentration.
    std::function<void()> m_beep;

private:
    void OnGridNotify(CGridNotifyEvent& event);
    long BeginEdit(int row, int col);
    long EndEdit(int row, int col);
    int PeakOfRow(int row) const;
    void ShowHeaderMenu(const wxPoint& screen);
    void BindCommands();
    void ToggleGroups(bool calibration);

    CGridCtrl* m_pGrid = nullptr;
    wxView* m_pChromView = nullptr;
    std::function<void(int)> m_selectPeak;
    std::unique_ptr<CPeakTableModel> m_model;

    wxDECLARE_DYNAMIC_CLASS(CPeekView);
};
