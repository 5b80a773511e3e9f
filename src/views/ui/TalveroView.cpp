/*
 * Shows a chromatogram document in a chart and connects it with the tools, the peak table, the
 * reports and the printer. OnCreate builds the frame, the tools, the pane and the chart; from then
 * on document changes arrive in OnUpdate, which reloads the graphs, checks the selection and hands
 * it to the table. Mouse, keys and commands go to m_pTools, which calls back into the view for
 * coordinates, ranges and the cursor line. Graph data is changed under a CChartLock. Printing
 * borrows the chart on screen and then puts its fonts, colour and line width back.
 */
#include "views/ui/TalveroView.h"

#include <mutex>

#include <wx/splitter.h>
#include <wx/utils.h>

#include "base/Prompt.h"

#include "base/CommandIds.h"
#include "views/ChromatogramCommands.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "reports/web/ChromatogramReport.h"
#include "reports/web/ui/WebDoc.h"
#include "ui/DocFrames.h"
#include "views/ui/ChildFrame.h"
#include "views/ui/OpenChrmDlg.h"
#include "views/ui/ToolCursors.h"
#include "views/ui/WxDcCanvas.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTalveroView, wxView);

namespace {

constexpr int kReportTitle = 115;  // "Отчёт по %1"

std::function<void()>& BeepHook() {
    // One hook for the whole program, shared by every view and created on first use.
    static std::function<void()> hook;
    return hook;
}

// The tools' name of a key; Other for keys they leave alone.
ToolKey ToolKeyOf(int code) {
    // Arrows on the number pad count as the plain ones, and letters match in either case. Whatever
    // maps to Other is passed on by OnChartKey without asking the tools.
    switch (code) {
        case WXK_LEFT: case WXK_NUMPAD_LEFT: return ToolKey::Left;
        case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return ToolKey::Right;
        case WXK_UP: case WXK_NUMPAD_UP: return ToolKey::Up;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: return ToolKey::Down;
        case WXK_ESCAPE: return ToolKey::Escape;
        case 'D': case 'd': return ToolKey::D;
        case 'N': case 'n': return ToolKey::N;
        default: return ToolKey::Other;
    }
}

// A signal as graph data: evenly spaced from its first to its last sample.
void SetSignal(CAutoGraph& graph, const CChromatogram* doc) {
    // A missing document counts as an empty signal. The graph is then cleared, because there is no
    // first or last sample whose time could be read.
    const int count = doc ? doc->m_lattice.GetSize() : 0;
    if (count <= 0) {
        graph.SetData(nullptr, nullptr, 0);
        return;
    }
    graph.SetEvenData(doc->m_lattice.GetTime(0), doc->m_lattice.GetTime(count - 1), doc->m_lattice.GetData(), count);
}

// The view's pane: the chart fills it. It outlives the view by a moment
// (windows are destroyed when idle), so it asks for the view each time.
class CTalveroPane : public wxWindow {
public:
    CTalveroPane(wxWindow* parent, CTalveroView* view)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS), m_pView(view) {
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            const wxSize size = GetClientSize();
            CAutoCtrl* chart = m_pView ? m_pView->GetChart() : nullptr;
            // The chart is always placed to fill the pane. A size of zero, as while the frame is
            // being laid out, is not passed on.
            if (chart && size.x > 0 && size.y > 0) chart->SetSize(0, 0, size.x, size.y);
            event.Skip();
        });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) {
            // Focus given to the pane goes on to the chart, whose key events feed the tools.
            if (CAutoCtrl* chart = m_pView ? m_pView->GetChart() : nullptr) chart->SetFocus();
        });
    }
    // Set to null by the view's destructor, so each handler must test it before use.
    CTalveroView* m_pView;
};

// The one page of the printed chromatogram.
class CChromatogramPrintout : public wxPrintout {
public:
    // Holds the view by reference, so the view has to outlive the printout.
    CChromatogramPrintout(CTalveroView& view, const wxString& title) : wxPrintout(title), m_view(view) {}

    bool OnPrintPage(int page) override {
        if (page != 1 || !GetDC()) return false;
        m_view.PrintPage(*GetDC());
        return true;
    }
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *maxPage = *from = *to = 1;
    }

private:
    CTalveroView& m_view;
};

}  // namespace

// Commands are bound before the chart and the tools exist, which is why their handlers test for
// both at each call.
CTalveroView::CTalveroView() { BindCommands(); }

CTalveroView::~CTalveroView() {
    if (m_pChart) {
        // The chart holds a plain pointer to this view as its listener, so it must be taken away
        // while the view still exists.
        m_pChart->SetListener(nullptr);
        m_pChart->Unbind(EVT_CHART_NOTIFY, &CTalveroView::OnChartNotify, this);
        // The chart outlives its view (its frame deletes it): the pointer
        // leaving it afterwards is no news of ours.
        m_pChart->Unbind(wxEVT_ENTER_WINDOW, &CTalveroView::OnChartPointer, this);
        m_pChart->Unbind(wxEVT_LEAVE_WINDOW, &CTalveroView::OnChartPointer, this);
    }
    // From here on the pane's size and focus handlers, and the first update that OnCreate may have
    // left waiting, find no view and do nothing.
    if (auto* pane = dynamic_cast<CTalveroPane*>(m_pWindow.get())) pane->m_pView = nullptr;
}

bool CTalveroView::OnCreate(wxDocument* doc, long flags) {
    (void)flags;
    wxDocMDIParentFrame* parent = GetMdiParent();
    // Without a parent window the view cannot be created, and false reports that to the caller.
    if (!parent) return false;
    auto* frame = new CChildFrame(doc, this, parent);
    SetFrame(frame);
    // Tools are made only for a chromatogram document. For another kind m_pTools stays null, and
    // the code that uses it has to allow for that.
    if (auto* chromatogram = dynamic_cast<CTalveroDoc*>(doc))
        m_pTools = std::make_unique<CChromatogramTools>(chromatogram->Operations(), *this);
    auto* pane = new CTalveroPane(frame->GetSplitter(), this);
    // The pane must be stored before CreateChart runs, since the chart is made as a child of
    // m_pWindow and takes its size.
    m_pWindow = pane;
    CreateChart();
    frame->JoinPanes(*this);
    frame->Show();
    // A document made empty gets no update of its own at first.
    pane->CallAfter([pane] {
        if (pane->m_pView && !pane->m_pView->IsInitialized()) pane->m_pView->OnInitialUpdate();
    });
    return true;
}

void CTalveroView::CreateChart() {
    m_marks.labelFont = ChartLabelFont();
    m_marks.printFont = DefaultPrintFont();
    m_pChart = new CAutoCtrl(m_pWindow, kChartId, wxPoint(0, 0), m_pWindow->GetClientSize());
    m_pChart->SetStyle(STYLE_X_GRID | STYLE_Y_GRID | STYLE_ALL_TICKS);
    // The graphs are added as bands, overlay and signal. Later code reaches them by kGraphBands,
    // kGraphOverlay and kGraphSignal, so this order and those indexes have to agree.
    CAutoGraph& bands = m_pChart->GetGraph(m_pChart->AddGraph());
    bands.SetLineMode(LINE_NONE);
    bands.SetMarkerKind(MARKER_BANDS);
    CAutoGraph& overlay = m_pChart->GetGraph(m_pChart->AddGraph());
    overlay.SetColor(CPeakMarks::kOverlayColour);
    overlay.SetLineMode(LINE_STRAIGHT);
    overlay.SetYOffset(25);
    CAutoGraph& signal = m_pChart->GetGraph(m_pChart->AddGraph());
    signal.SetColor(CPeakMarks::kSignalColour);
    signal.SetLineMode(LINE_STRAIGHT);
    m_pChart->SetTitleFont(m_marks.labelFont);
    m_pChart->SetTitleColor(RGB(0, 0, 0));
    m_pChart->EnableZoom(true);
    m_pChart->CAutoAxis::SetFont(m_marks.labelFont);
    m_pChart->SetSpacing(1, 1);
    m_pChart->SetDragButton(CHART_RIGHT_BUTTON);  // the left button is the tools'
    const CTalveroDoc* doc = GetDocument();
    const int count = doc ? doc->m_lattice.GetSize() : 0;
    // The range runs from 0 to the time of the last sample, so a signal ending at 12.5 gives 0 to
    // 12.5. A document without samples ends at 0, a missing document at 1.
    const double end = !doc ? 1.0 : count > 0 ? doc->m_lattice.GetTime(count - 1) : 0.0;
    m_pChart->SetXRange(0.0, end);
    m_pChart->SetHomeXRange(0.0, end);
    // From here the chart calls OnChartOverlay, OnChartMouse and OnChartKey. The destructor has to
    // undo this and the event bindings below.
    m_pChart->SetListener(this);
    m_pChart->Bind(EVT_CHART_NOTIFY, &CTalveroView::OnChartNotify, this);
    // Zooming has no button of its own: the status line tells how while the
    // pointer is over the chart, and the chart's tooltip tells it whole where
    // the status line is too short for it.
    m_pChart->SetToolTip(ZoomHint());
    m_pChart->Bind(wxEVT_ENTER_WINDOW, &CTalveroView::OnChartPointer, this);
    m_pChart->Bind(wxEVT_LEAVE_WINDOW, &CTalveroView::OnChartPointer, this);
}

void CTalveroView::OnChartPointer(wxMouseEvent& event) {
    // Leaving the chart clears the message with an empty text. Skip lets the chart handle the
    // pointer event as well.
    SetStatusPane(kMessagePane, event.Entering() ? ZoomHint() : wxString());
    event.Skip();
}

void CTalveroView::SetPeakTableSelector(std::function<void(int)> select) {
    m_selectInTable = std::move(select);
    // A new table is told the current selection at once, so that it agrees with the chart from the
    // start.
    if (m_selectInTable) m_selectInTable(m_nSelected);
}

void CTalveroView::OnInitialUpdate() {
    // Set before OnUpdate is called below: OnUpdate calls this method while the flag is false, and
    // the two would otherwise call each other without end.
    m_bInitialized = true;
    SelectPeak(-1);
    // Told to the table separately, because SelectPeak does not inform it and returns early when
    // nothing was selected before.
    if (m_selectInTable) m_selectInTable(-1);
    OnUpdate(nullptr, nullptr);
    CTalveroDoc* doc = GetDocument();
    if (!doc || !m_pChart) return;
    const CMtdCapture& capture = doc->GetMethodSheet().m_capturePage;
    // The method's fixed bounds are used only when they differ: 0 and 0 span nothing, and the Y
    // range stays as it is. They are set after the update, with the graphs already loaded.
    if (capture.m_bFixedBounds && capture.m_fMin != capture.m_fMax) {
        m_pChart->SetYRange(capture.m_fMin, capture.m_fMax);
        Invalidate();
    }
}

void CTalveroView::LoadGraphs() {
    CTalveroDoc* doc = GetDocument();
    // The chart must exist here; both callers test it first. One lock covers both graphs, so they
    // change together.
    CChartLock lock(*m_pChart);
    SetSignal(m_pChart->GetGraph(kGraphOverlay), doc ? doc->GetOverlay() : nullptr);
    // While a run records, its window feeds the signal graph from the channel.
    if (!m_bLive) SetSignal(m_pChart->GetGraph(kGraphSignal), doc);
}

void CTalveroView::OnUpdate(wxView* sender, wxObject* hint) {
    (void)sender;
    if (!m_pChart) return;
    if (!m_bInitialized) {
        OnInitialUpdate();  // which comes back here
        return;
    }
    CTalveroDoc* doc = GetDocument();
    // A replaced signal may not fit the old zoom, so the whole of it is shown. Other updates keep
    // the ranges the user has chosen.
    if (CChromatogramHint::ValueOf(hint) == CChromatogram::kHintSignalReplaced) ShowAll();
    LoadGraphs();
    if (!doc) {
        Invalidate();
        return;
    }
    m_pChart->SetTitles(ChartXTitle(doc->GetPassport()), ChartYTitle());
    if (m_pTools) m_pTools->OnDocumentUpdate();

    // Peaks may have been added or removed, so the selection is checked against the new count
    // before the table and the overlay use it.
    m_nSelected = FixSelection(m_nSelected, doc->m_peaks.GetCount());
    if (m_selectInTable) m_selectInTable(m_nSelected);

    // The band graph points into the windows: they change under the lock.
    {
        CChartLock lock(*m_pChart);
        // With the setting off, the windows are replaced by an empty set, which clears the bands
        // below.
        m_windows = GetProgrammSetup().GetPeekWindow() ? BuildRetentionWindows(*doc) : RetentionWindows();
        CAutoGraph& bands = m_pChart->GetGraph(kGraphBands);
        // Without windows the graph gets null pointers and a count of 0, so it does not keep
        // pointers into the arrays just replaced.
        if (m_windows.Count() > 0)
            bands.SetBands(m_windows.starts.data(), m_windows.ends.data(), m_windows.states.data(), m_windows.Count());
        else
            bands.SetBands(nullptr, nullptr, nullptr, 0);
    }
    Invalidate();
}

void CTalveroView::Invalidate() {
    if (!m_pChart) return;
    // The background depends on live mode and on whether the document is a calibration, so it is
    // set again before each repaint requested here.
    if (const CTalveroDoc* doc = GetDocument()) m_pChart->SetBackgroundKind(BackgroundKind(m_bLive, doc->IsCalibration()));
    m_pChart->Refresh(false);
}

void CTalveroView::ShowAll() {
    // The current ranges are saved first, so that undo can bring back the zoom that is about to be
    // replaced.
    m_pChart->PushUndo();
    m_pChart->ShowAllX();
    m_pChart->ShowAllY();
    Invalidate();
}

void CTalveroView::SelectPeak(int index) {
    const CTalveroDoc* doc = GetDocument();
    // Anything outside the list means no selection: with 3 peaks, 2 is the last valid index and 3
    // becomes -1.
    if (!doc || index >= doc->m_peaks.GetCount() || index < 0) index = -1;
    // An unchanged index ends here. This also stops the chart and the table from passing the same
    // selection back and forth.
    if (index == m_nSelected) return;
    m_nSelected = index;
    // The selection mark is drawn by OnChartOverlay, so redrawing the overlay is enough.
    if (m_pChart) m_pChart->RefreshOverlay();
}

void CTalveroView::SetLiveMode(bool live) {
    if (live != m_bLive && m_pChart) {
        // The flag must change before LoadGraphs, which reads it: switched on, the signal graph is
        // left to the recording; switched off, the document's signal is loaded again.
        m_bLive = live;
        // Live, the window feeds the recorded samples from the first one on;
        // afterwards the document's signal is shown again.
        if (live) {
            // The graph is emptied here because LoadGraphs no longer touches it in live mode, and
            // the old signal would stay under the new samples.
            CChartLock lock(*m_pChart);
            SetSignal(m_pChart->GetGraph(kGraphSignal), nullptr);
        }
        LoadGraphs();
    }
    // Also covers a view without a chart, where the block above is skipped.
    m_bLive = live;
    Invalidate();
}

wxString CTalveroView::ZoomHint() {
    // The text has to match what CreateChart sets as the drag button and what the tools do with
    // the wheel.
    return U("Масштаб: обведите участок правой кнопкой мыши; Ctrl+колесо — крупнее или мельче; колесо сдвигает "
             "график по высоте, Shift+колесо — по времени; Ctrl+Z — прежний масштаб");
}

void CTalveroView::SetStatusPane(int pane, const wxString& text) const {
    // The status line belongs to the main window, not to this view. Without that host the text is
    // dropped.
    if (CMdiHost* host = CMdiHost::Get()) host->SetStatusPane(pane, text);
}

void CTalveroView::OnChartOverlay(CAutoCtrl& chart, ChartCanvas& canvas) {
    (void)chart;
    const CTalveroDoc* doc = GetDocument();
    // The plot, the selection, the options and the cursor are taken anew at each drawing, so a
    // changed setting shows at the next redraw without being announced to the marks.
    m_marks.plot = m_pChart->GetPlotRect();
    m_marks.selected = m_nSelected;
    m_marks.options = PeakMarkOptions::FromSettings();
    // A value of -1 stands for no cursor line.
    m_marks.cursorX = m_pTools && m_pTools->IsCursorLineShown() ? m_pTools->GetCursorLineX() : -1;
    if (doc) {
        m_marks.DrawPeaks(canvas, *doc, m_pChart->GetGraph(kGraphSignal), 0, CPeakMarks::kPeakTextColour,
                          CPeakMarks::kPeakColour, true);
        if (const CChromatogram* overlay = doc->GetOverlay())
            m_marks.DrawPeaks(canvas, *overlay, m_pChart->GetGraph(kGraphOverlay), 0, CPeakMarks::kOverlayColour,
                              CPeakMarks::kOverlayColour, false);
    }
    // The mark of a two-click tool's first click stays until the second.
    if (const int first = m_pTools ? m_pTools->GetFirstClickX() : -1; first >= 0) {
        canvas.SetClipRect(m_marks.plot);
        canvas.SetPen(PS_SOLID, 0, RGB(0, 0, 0));
        canvas.MoveTo(first, m_marks.plot.bottom);
        canvas.LineTo(first, m_marks.plot.top);
        canvas.ResetClip();
    }
    double x0, x1, y0, y1;
    m_pChart->GetXRange(x0, x1);
    m_pChart->GetYRange(y0, y1);
    // The height comes first, then the width: Y from 10 to 60 and X from 2 to 5 give 50 and 3. The
    // same constant names both the pane and the format text.
    SetStatusPane(kSpanPane, FormatStr(kSpanPane, y1 - y0, x1 - x0));
}

void CTalveroView::OnChartMouse(CAutoCtrl& chart, wxMouseEvent& event) {
    (void)chart;
    if (!m_pTools || !m_pChart) return;
    const wxEventType type = event.GetEventType();
    const ChartPoint pt{event.GetX(), event.GetY()};
    // The wheel, the left button and motion go to the tools. Other mouse events return early and
    // leave the cursor as it is.
    if (type == wxEVT_MOUSEWHEEL)
        m_pTools->OnWheel(event.GetWheelRotation(), event.ShiftDown(), event.ControlDown());
    else if (type == wxEVT_LEFT_DOWN)
        m_pTools->OnLeftDown(pt);
    else if (type == wxEVT_LEFT_UP)
        m_pTools->OnLeftUp(pt);
    else if (type == wxEVT_MOTION)
        m_pTools->OnMouseMove(pt, event.LeftIsDown(), event.ShiftDown());
    else
        return;
    // Set after the tool has handled the event, because its state, and with it the cursor, may
    // have just changed.
    if (m_pTools && m_pChart) m_pChart->SetCursor(GetToolCursor(m_pTools->GetCursor()));
}

void CTalveroView::OnChartKey(CAutoCtrl& chart, wxKeyEvent& event) {
    (void)chart;
    if (event.GetEventType() == wxEVT_KEY_DOWN && m_pTools) {
        const ToolKey key = ToolKeyOf(event.GetKeyCode());
        // A deleted chromatogram takes the view with it: nothing more is done here.
        if (key != ToolKey::Other && !m_pTools->OnKeyDown(key, event.ShiftDown())) return;
    }
    event.Skip();
}

void CTalveroView::OnChartNotify(wxCommandEvent& event) {
    // Without tools there is nobody to react to the chart's news, and the view only repaints
    // itself.
    if (m_pTools)
        m_pTools->OnChartNotify(event.GetInt());
    else
        Invalidate();
}

// ---------------------------------------------------------------------------
// What the tools ask of the view

bool CTalveroView::HasPlot() const {
    const ChartRect plot = m_pChart ? m_pChart->GetPlotRect() : ChartRect{};
    // A plot less than two pixels wide or high counts as none. ClientToX and ClientToY then return
    // 0.0 instead of working with such a scale.
    return plot.Width() >= 2 && plot.Height() >= 2;
}

ChartRect CTalveroView::GetPlotRect() const { return HasPlot() ? m_pChart->GetPlotRect() : ChartRect{}; }

double CTalveroView::ClientToX(int px) const {
    // Conversions go through the signal graph. The overlay is drawn with a Y offset, so its
    // coordinates would not fit the signal.
    return HasPlot() ? m_pChart->GetGraph(kGraphSignal).ClientToX(px) : 0.0;
}

double CTalveroView::ClientToY(int py) const {
    return HasPlot() ? m_pChart->GetGraph(kGraphSignal).ClientToY(py) : 0.0;
}

int CTalveroView::XToClient(double x) const { return m_pChart ? m_pChart->GetGraph(kGraphSignal).XToClient(x) : 0; }

int CTalveroView::YToClient(double y) const { return m_pChart ? m_pChart->GetGraph(kGraphSignal).YToClient(y) : 0; }

void CTalveroView::RefreshCursorLine() {
    // The cursor line is part of the overlay, so moving it needs no new drawing of the graphs.
    if (m_pChart) m_pChart->RefreshOverlay();
}

void CTalveroView::SelectPeakInTable(int index) {
    // The table passes its row back; without one the view selects itself.
    if (m_selectInTable)
        m_selectInTable(index);
    else
        SelectPeak(index);
}

void CTalveroView::SetCursorStatus(const wxString& text) { SetStatusPane(kCursorPane, text); }

// The hook applies to all views; an empty function brings back the system bell.
void CTalveroView::SetBeepHook(std::function<void()> beep) { BeepHook() = std::move(beep); }

void CTalveroView::Beep() {
    if (BeepHook())
        BeepHook()();
    else
        wxBell();
}

void CTalveroView::ShowInformation(const wxString& text) { TalveroMessageBox(text, MB_OK | MB_ICONINFORMATION); }

bool CTalveroView::ChooseZeroChromatogram(wxString& path) {
    COpenChrmDlg dialog(GetFrame());
    // The path is written only after OK with at least one file chosen, and it takes the first of
    // them. Otherwise the caller's value stays.
    if (dialog.DoModalEx(COpenChrmDlg::Selection::Several) != IDOK || dialog.GetSelectedCount() < 1) return false;
    path = dialog.GetSelectedFile(0);
    return true;
}

void CTalveroView::GetChartRanges(CChartRanges& ranges) const {
    // Without a chart the ranges keep the values the caller gave them.
    if (!m_pChart) return;
    m_pChart->GetXRange(ranges.xFrom, ranges.xTo);
    m_pChart->GetYRange(ranges.yFrom, ranges.yTo);
}

void CTalveroView::SetChartRanges(const CChartRanges& ranges) {
    if (!m_pChart) return;
    m_pChart->SetXRange(ranges.xFrom, ranges.xTo);
    m_pChart->SetYRange(ranges.yFrom, ranges.yTo);
    Invalidate();
}

// ---------------------------------------------------------------------------
// Overlay and reports

void CTalveroView::AddOverlay() {
    CTalveroDoc* doc = GetDocument();
    if (!doc) return;
    COpenChrmDlg dialog(GetFrame());
    if (dialog.DoModalEx(COpenChrmDlg::Selection::One) != IDOK || dialog.GetSelectedCount() < 1) return;
    // Nothing is redrawn here. LoadGraphs fetches the overlay from the document at the view's next
    // update.
    doc->OpenOverlay(dialog.GetSelectedFile(0));
}

void CTalveroView::RemoveOverlay() {
    if (CTalveroDoc* doc = GetDocument()) doc->CloseOverlay();
}

void CTalveroView::ShowReport() {
    // Clears a print mode left in the document, so that MakeReport keeps the report's window open.
    if (CTalveroDoc* doc = GetDocument()) doc->m_nPendingAutoReport = 0;
    MakeReport();
}

void CTalveroView::PrintReport() {
    // The mode travels in the document: MakeReport reads it after building the report and then
    // sets it back to 0.
    if (CTalveroDoc* doc = GetDocument()) doc->m_nPendingAutoReport = CChromatogramReport::ModeAutoPrint;
    MakeReport();
}

CWebDoc* CTalveroView::MakeReport() {
    CTalveroDoc* doc = GetDocument();
    if (!doc) return nullptr;
    // The report gets the ranges now on screen, so it shows the chart as the user has zoomed it.
    CChartRanges r;
    GetChartRanges(r);
    wxBusyCursor wait;
    // The builder may cast to CWebDocChrm because that is the class asked for here. The lambda
    // uses local variables by reference, so it must run before this method returns.
    CWebDoc* report = ShowWebReport(wxCLASSINFO(CWebDocChrm), FormatMessageStr(kReportTitle, doc->GetTitle()),
                                    [&](CWebDoc& built) {
                                        return static_cast<CWebDocChrm&>(built).MakeReport(doc, r.xFrom, r.xTo, r.yFrom, r.yTo);
                                    });
    // A report made to be printed leaves no window behind.
    if (report && doc->m_nPendingAutoReport == CChromatogramReport::ModeAutoPrint) {
        // The close is forced, so no question can hold it up. A report without a manager is ended
        // by deleting its views. Either way the pointer is dropped, and the caller gets null.
        if (wxDocManager* manager = report->GetDocumentManager())
            manager->CloseDocument(report, true);
        else
            report->DeleteAllViews();
        report = nullptr;
    }
    // Reset even when no report was made, or the next one would inherit the print mode.
    doc->m_nPendingAutoReport = 0;
    return report;
}

// ---------------------------------------------------------------------------
// Printing

CPrintService::Result CTalveroView::PrintChromatogram(bool prompt) {
    const CTalveroDoc* doc = GetDocument();
    // The document's own name becomes the title of the print job; it is empty when there is no
    // document.
    CChromatogramPrintout printout(*this, doc ? doc->GetOwnName() : wxString());
    return CPrintService::Get().Print(printout, GetFrame(), prompt);
}

void CTalveroView::PrintPage(wxDC& dc) {
    const CTalveroDoc* doc = GetDocument();
    if (!doc || !m_pChart) return;
    const wxSize size = dc.GetSize();
    const ChartRect page{0, 0, size.x, size.y};
    ChartRect area = PrintArea(page);
    const LogFont font = ScaledPrintFont(m_marks.printFont, page.bottom);

    WxDcCanvas canvas(dc);
    // The peak table is drawn first because its height decides the room for the chart: with an
    // area ending at 1000 and a table 200 high, the chart ends at 800.
    const ChartRect table = DrawPeakTable(canvas, area, 10, doc->m_peaks, font);
    area.bottom -= table.Height();

    // The chart straight into the page: a picture of a whole page at printer
    // resolution would take over a hundred megabytes.
    CChartLock lock(*m_pChart);
    // The fonts, the colour and the line width are saved before they are changed. The lock is held
    // until they are back, so a setting added here needs its own restore below.
    const LogFont axisFont = m_pChart->GetAxisLogFont();
    const LogFont titleFont = m_pChart->GetTitleLogFont();
    CAutoGraph& signal = m_pChart->GetGraph(kGraphSignal);
    const COLORREF colour = signal.GetColor();
    const int width = signal.GetLineWidth();
    m_pChart->SetAxisLogFont(ScaledPrintFont(axisFont, page.bottom));
    m_pChart->SetTitleLogFont(ScaledPrintFont(titleFont, page.bottom));
    signal.SetColor(RGB(0, 0, 0));
    signal.SetLineWidth(10);
    // Buffering is off only for this drawing, so that the chart goes directly to the page canvas.
    // It is switched on again without looking at its earlier state.
    m_pChart->SetDoubleBuffer(false);
    m_pChart->Draw(canvas, area);
    m_pChart->SetDoubleBuffer(true);
    signal.SetColor(colour);
    signal.SetLineWidth(width);
    m_pChart->SetAxisLogFont(axisFont);
    m_pChart->SetTitleLogFont(titleFont);
    m_pChart->Refresh(false);  // the screen's transforms are drawn anew
}

// ---------------------------------------------------------------------------
// Commands

void CTalveroView::BindCommands() {
    // The report's menu item and button carry no check mark.
    BindEnabledCommand(this, ID_SHOW_REPORT, [this] { ShowReport(); });
    BindEnabledCommand(this, ID_PRINT_REPORT, [this] { PrintReport(); });
    BindEnabledCommand(this, ID_ADD_OVERLAY, [this] { AddOverlay(); });
    BindEnabledCommand(this, ID_REMOVE_OVERLAY, [this] { RemoveOverlay(); });
    // Both commands print the same page; the flag decides whether PrintService is asked to prompt
    // first.
    BindEnabledCommand(this, ID_FILE_PRINT, [this] { PrintChromatogram(true); });
    BindEnabledCommand(this, ID_FILE_PRINT_DIRECT, [this] { PrintChromatogram(false); });
    // The empty handler does not skip, so the command ends here and reaches no other handler. The
    // update handler at the end of this method keeps its item disabled.
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, cmd::ToWx(ID_FILE_PRINT_PREVIEW));
    for (int id : CChromatogramTools::CommandIds()) {
        // The logical id is captured by value, since the event carries the converted one while the
        // tools expect the logical one. A command they refuse is skipped for other handlers.
        Bind(wxEVT_MENU, [this, id](wxCommandEvent& event) {
            if (!m_pTools || !m_pChart || !m_pTools->RunCommand(id)) event.Skip();
        }, cmd::ToWx(id));
        Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& event) {
            // Without tools or a chart the item's state is left to other handlers.
            if (!m_pTools || !m_pChart) return event.Skip();
            event.Enable(m_pTools->IsCommandEnabled(id));
            // Only commands known as check commands get a mark, since a plain menu item cannot
            // carry one.
            if (IsChromatogramCheckCommand(id)) event.Check(m_pTools->IsCommandChecked(id));
        }, cmd::ToWx(id));
    }
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, cmd::ToWx(ID_FILE_PRINT_PREVIEW));
}
