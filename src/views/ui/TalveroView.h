// The chromatogram view: the upper pane of a chromatogram window. A chart
// (id 102) fills it and shows the document's signal (graph 2), the overlay
// chromatogram 25 pixels lower (graph 1) and the retention windows of the
// method's components (graph 0); the marks and labels of the peaks and the
// cursor line are drawn over the chart. It prints the chromatogram with a
// peak table below it on one page, opens the analysis report and keeps the
// chart's visible ranges for the file ("AutoGraph").
#pragma once
#include <functional>
#include <memory>

#include <wx/docview.h>
#include <wx/print.h>
#include <wx/weakref.h>

#include "chromatogram/ui/TalveroDoc.h"
#include "ui/PrintService.h"
#include "views/ChromatogramMarks.h"
#include "views/ChromatogramTools.h"
#include "views/ui/AutoCtrl.h"

class CWebDoc;

class CTalveroView : public wxView,
                     public IChromatogramChart,
                     public CAutoCtrlListener,
                     public IChromatogramToolHost {
public:
    enum : int { kChartId = 102 };
    enum : int { kGraphBands = 0, kGraphOverlay = 1, kGraphSignal = 2 };
    // Commands of the view.
    enum : int {
        ID_SHOW_REPORT = 32877,
        ID_PRINT_REPORT = 33154,
        ID_ADD_OVERLAY = 33232,
        ID_REMOVE_OVERLAY = 33235,
        ID_FILE_PRINT = 57607,
        ID_FILE_PRINT_DIRECT = 57608,
        ID_FILE_PRINT_PREVIEW = 57609,
    };
    // Status-bar panes and their strings.
    enum : int { kMessagePane = 0, kCursorPane = 384, kSpanPane = 395 };
    // The status line's hint while the pointer is over the chart: how to
    // zoom and pan with the mouse.
    static wxString ZoomHint();

    CTalveroView();
    ~CTalveroView() override;

    // Makes the chromatogram window (CChildFrame) with the view's pane in it.
    bool OnCreate(wxDocument* doc, long flags) override;
    // The chart paints itself; the marks come with it (OnChartOverlay).
    void OnDraw(wxDC* dc) override { (void)dc; }
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // Selection cleared, the first update, then the method's fixed y bounds.
    // Runs once, at the first update or soon after creation.
    void OnInitialUpdate();
    bool IsInitialized() const { return m_bInitialized; }

    CTalveroDoc* GetDocument() const { return wxDynamicCast(wxView::GetDocument(), CTalveroDoc); }
    // The pane the view draws in, and its chart.
    wxWindow* GetWindow() const { return m_pWindow; }
    CAutoCtrl* GetChart() const { return m_pChart; }

    // The lower pane of the window, the peak table: any object with
    // SelectPeak(int). Its current row becomes the view's selected peak.
    template <class PeakView>
    void SetPeakView(PeakView* view) {
        SetPeakTableSelector(view ? std::function<void(int)>([view](int index) { view->SelectPeak(index); }) : nullptr);
    }
    void SetPeakTableSelector(std::function<void(int)> select);
    // Makes the peak the selected one (-1 when it is not in the table) and
    // redraws the marks; the peak table calls it when its row changes.
    void SelectPeak(int index);
    int GetSelectedPeak() const override { return m_nSelected; }
    // A recording channel fills the document (red background).
    void SetLiveMode(bool live);
    bool IsLiveMode() const override { return m_bLive; }
    // The editing tools fed by the chart's mouse, keys and wheel; null
    // without a chromatogram document.
    CChromatogramTools* GetTools() const { return m_pTools.get(); }
    // The warning sound of a refused edit (the system bell unless set).
    static void SetBeepHook(std::function<void()> beep);

    // Command 33232: a chromatogram chosen in the open dialog becomes the overlay.
    void AddOverlay();
    // Command 33235.
    void RemoveOverlay();
    // Command 32877: the analysis report in its window.
    void ShowReport();
    // Command 33154: the analysis report printed at once, no window left.
    void PrintReport();
    // The analysis report with the chart's visible ranges; the report mode
    // is 0 again afterwards. Its document while its window stays open: null
    // when it could not be made or was only printed.
    CWebDoc* MakeReport();
    // Prints the chromatogram and its peak table on one page (57607 with the
    // print dialog, 57608 directly).
    CPrintService::Result PrintChromatogram(bool prompt);
    // Draws the printed page into a printer (or any) context of that size.
    void PrintPage(wxDC& dc);

    // IChromatogramChart: the visible ranges kept in the file.
    void GetChartRanges(CChartRanges& ranges) const override;
    void SetChartRanges(const CChartRanges& ranges) override;

    // IChromatogramToolHost
    CAutoCtrlModel& Chart() override { return *m_pChart; }
    ChartRect GetPlotRect() const override;
    double ClientToX(int px) const override;
    double ClientToY(int py) const override;
    int XToClient(double x) const override;
    int YToClient(double y) const override;
    void Invalidate() override;
    void RefreshCursorLine() override;
    void SelectPeakInTable(int index) override;
    void SetCursorStatus(const wxString& text) override;
    void Beep() override;
    void ShowInformation(const wxString& text) override;
    bool ChooseZeroChromatogram(wxString& path) override;

    // What the overlay callback last drew with.
    const CPeakMarks& GetMarks() const { return m_marks; }

protected:
    // CAutoCtrlListener
    void OnChartMouse(CAutoCtrl& chart, wxMouseEvent& event) override;
    void OnChartKey(CAutoCtrl& chart, wxKeyEvent& event) override;
    void OnChartOverlay(CAutoCtrl& chart, ChartCanvas& canvas) override;

private:
    void CreateChart();
    void OnChartNotify(wxCommandEvent& event);
    // The zoom's hint in the status line while the pointer is over the chart.
    void OnChartPointer(wxMouseEvent& event);
    void BindCommands();
    void LoadGraphs();
    // The signal graph's transforms; valid once the plot is two pixels wide and high.
    bool HasPlot() const;
    void SetStatusPane(int pane, const wxString& text) const;
    void ShowAll();

    // Weak: the window may be destroyed before the view.
    wxWeakRef<wxWindow> m_pWindow;
    wxWeakRef<CAutoCtrl> m_pChart;
    CPeakMarks m_marks;
    int m_nSelected = -1;
    bool m_bLive = false;
    bool m_bInitialized = false;
    std::function<void(int)> m_selectInTable;
    RetentionWindows m_windows;
    std::unique_ptr<CChromatogramTools> m_pTools;

    wxDECLARE_DYNAMIC_CLASS(CTalveroView);
};
