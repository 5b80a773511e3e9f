// The chromatogram window: the child frame of a chromatogram document, split
// into the chromatogram view above and the peak table below. While it is
// active the main window shows the chromatogram toolbar. A frame opened for a
// run is bound to its recording channel until the run has ended: its title
// names device and channel, a timer keeps the chart up to date and sounds the
// method's alarms, it offers the stop, stop-series and extend commands, it
// does not close before the run has ended (closing stops the run, which
// keeps its points), and at the end it takes the finished chromatogram from
// the channel, builds its report and export as the method asks, or drops it
// and closes. What it decides is CChildFrameController's.
#pragma once
#include <wx/timer.h>
#include <wx/weakref.h>

#include "devices/AcquisitionHost.h"
#include "ui/DocFrames.h"
#include "reports/web/ui/WebDoc.h"
#include "views/ChildFrameController.h"

class CADCChannel;
class CAutoCtrl;
class CPeekView;
class CTalveroView;
class wxSplitterWindow;

class CChildFrame : public CContextChildFrame, public IRunWindow, private IRunFrameWindow {
public:
    CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
    ~CChildFrame() override;

    // Puts the view's pane (made in GetSplitter()) above and a peak table of
    // the document below, each following the other's selected peak.
    void JoinPanes(CTalveroView& view);

    // Binds the frame to the channel that records into its document.
    void SetChannel(CADCChannel* channel);
    // The bound channel; null for a chromatogram from a file and after the run.
    CADCChannel* GetChannel() const;
    // The live refresh on, and the chart given nearly the whole height.
    void StartLiveUpdate();
    void EnableLiveUpdate(bool on);
    // One live refresh (nothing without a channel).
    void UpdateLive();
    // Copies the peak table's text (every row, or the selected ones) to the
    // clipboard; false when the clipboard could not be opened.
    bool CopyPeakTable(bool selectedOnly);

    // The run's end, from any thread; handled on the GUI thread.
    void PostEndOfRun(bool keep) override;
    void Activate() override;

    // A run's title while a channel is bound; the framework's otherwise.
    void SetTitle(const wxString& title) override;
    // The window goes at the next idle time, never from within its handlers.
    bool Destroy() override;

    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }
    // The chromatogram view of the upper pane and its chart; null once it has gone.
    CTalveroView* GetChromatogramView() const;
    CAutoCtrl* GetChart() const;
    // The peak table of the lower pane; null once it has gone.
    CPeekView* GetPeakTable() const;
    bool IsLiveTimerRunning() const { return m_timer.IsRunning(); }
    // The report the end of the run opened last, while its window is open; null.
    CWebDoc* GetLastReport() const { return m_pReport.get(); }

private:
    // The splitter of the two panes: the chart above, the peak table below
    // (a third of the height and 20 pixels).
    void CreatePanes();
    // The upper pane and the lower one; null until joined or once gone.
    wxWindow* ChartPane() const;
    wxWindow* TablePane() const;
    void BindCommands();
    void OnSize(wxSizeEvent& event);
    // The chart's height over the table's first share of a client height
    // (a third and 20 pixels), never below its least height.
    static int InitialChartHeight(int height);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnEndOfRun(bool keep);
    // Destroyed, or about to be at the next idle time.
    bool IsClosing() const;

    // IRunFrameWindow
    void SetLiveMode(bool on) override;
    bool IsTimerRunning() const override { return m_timer.IsRunning(); }
    void StartTimer(int milliseconds) override;
    void StopTimer() override;
    void PlaySound(const wxString& fileName) override;
    void LockChart() override;
    void UnlockChart() override;
    void SetAxisTitles(const wxString& x, const wxString& y) override;
    void SetLiveData(double first, double last, const float* data, int count) override;
    void SetXRange(double from, double to) override;
    void ShowAll() override;
    void RefreshChart() override;
    void RefreshFrame() override;
    void GetRowHeights(int& c0, int& m0, int& c1, int& m1) const override;
    void SetChartHeight(int ideal, int minimum) override;
    void DestroyWindow() override;
    bool MakeReport(CChromatogram& chromatogram) override;
    void CloseReport() override;
    bool ExportToText(CChromatogram& chromatogram) override;

    CChildFrameController m_controller{*this};
    wxTimer m_timer;
    wxSplitterWindow* m_pSplitter = nullptr;
    wxWeakRef<wxView> m_pPeek;  // the table's view; it goes with this window
    bool m_bSplitterMade = false;
    bool m_bRecordingLayout = false;  // split for a recording: the chart nearly alone
    bool m_bTableShare = true;        // the table keeps its first share of the height
    int m_nLastHeight = 0;
    int m_nChartMin = 0;
    wxString m_strDocTitle;  // the framework's title
    wxWeakRef<CWebDoc> m_pReport;  // forgotten when its window closes
};
