#include "views/ui/ChildFrame.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/textentry.h>

#include "base/HelpService.h"
#include "base/MainMenuIds.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCChannel.h"
#include "reports/web/ui/WebDoc.h"
#include "ui/GridCtrl.h"
#include "views/ui/AutoCtrl.h"
#include "views/ui/ChromatogramMenu.h"
#include "views/ui/PeekView.h"
#include "views/ui/TalveroView.h"

namespace {

// Commands of the chromatogram window (menu, toolbar and accelerators 129).
enum : int {
    ID_STOP_RECORDING = 32871,
    ID_STOP_SERIES = 33167,
    ID_EXTEND_RUN = 33148,
    ID_COPY_SELECTED_ROWS = 33226,
};

constexpr int kLiveGraph = CTalveroView::kGraphSignal;  // the graph of the recorded samples
constexpr const char* kHelpTopic = "Html/prgwindow.html";

}  // namespace

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CContextChildFrame(doc, view, parent, cmd::IDR_CHROMATOGRAM), m_timer(this) {
    m_strDocTitle = GetTitle();
    CreatePanes();
    BindCommands();
    Bind(wxEVT_CLOSE_WINDOW, &CChildFrame::OnClose, this);
    Bind(wxEVT_SIZE, &CChildFrame::OnSize, this);
    Bind(wxEVT_TIMER, &CChildFrame::OnTimer, this);
    EnableLiveUpdate(false);
}

CChildFrame::~CChildFrame() {
    m_timer.Stop();
    // The table's view leaves the document with this window; when it was the
    // document's last view, the document goes with it.
    delete m_pPeek.get();
}

void CChildFrame::CreatePanes() {
    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, GetClientSize(), wxSP_3D | wxSP_LIVE_UPDATE);
    // The chart takes every change of height; no pane vanishes under the sash.
    m_pSplitter->SetSashGravity(1.0);
    m_pSplitter->SetMinimumPaneSize(1);
    // The window may get its real height only after the panes were split
    // (a start with a file: the main window is still being laid out), and
    // may get it in steps: until the user drags the sash or a run sets the
    // panes, the table keeps its share of every height it is given.
    m_pSplitter->Bind(wxEVT_SPLITTER_SASH_POS_RESIZE, [this](wxSplitterEvent& event) {
        if (m_bTableShare && m_bSplitterMade) event.SetSashPosition(InitialChartHeight(event.GetNewSize()));
    });
    m_pSplitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [this](wxSplitterEvent& event) {
        m_bTableShare = false;
        event.Skip();
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pSplitter, 1, wxEXPAND);
    SetSizer(sizer);
}

void CChildFrame::JoinPanes(CTalveroView& view) {
    wxWindow* chart = view.GetWindow();
    if (!chart || chart->GetParent() != m_pSplitter) return;
    if (CTalveroDoc* doc = view.GetDocument()) {
        auto* table = new CPeekView;
        table->Create(doc, m_pSplitter);
        m_pPeek = table;
        CTalveroView* chromatogram = &view;
        table->SetChromatogramView(chromatogram, [chromatogram](int index) { chromatogram->SelectPeak(index); });
        view.SetPeakView(table);
        // Shown once the panes are split.
        if (wxWindow* grid = table->GetGrid()) grid->Hide();
    }
    m_pSplitter->Initialize(chart);
}

CTalveroView* CChildFrame::GetChromatogramView() const { return dynamic_cast<CTalveroView*>(GetView()); }

CAutoCtrl* CChildFrame::GetChart() const {
    const CTalveroView* view = GetChromatogramView();
    return view ? view->GetChart() : nullptr;
}

CPeekView* CChildFrame::GetPeakTable() const { return static_cast<CPeekView*>(m_pPeek.get()); }

wxWindow* CChildFrame::ChartPane() const {
    const CTalveroView* view = GetChromatogramView();
    return view ? view->GetWindow() : nullptr;
}

wxWindow* CChildFrame::TablePane() const {
    const CPeekView* table = GetPeakTable();
    return table ? table->GetGrid() : nullptr;
}

void CChildFrame::BindCommands() {
    auto command = [this](int id, std::function<void()> action, std::function<bool()> enabled) {
        Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, cmd::ToWx(id));
        Bind(wxEVT_UPDATE_UI, [enabled](wxUpdateUIEvent& event) { event.Enable(enabled()); }, cmd::ToWx(id));
    };
    command(ID_STOP_RECORDING, [this] { m_controller.Stop(); }, [this] { return m_controller.CanStop(); });
    command(ID_STOP_SERIES, [this] { m_controller.StopSeries(); }, [this] { return m_controller.CanStopSeries(); });
    command(ID_EXTEND_RUN, [this] { m_controller.Extend(); }, [this] { return m_controller.CanExtend(); });
    command(cmd::ID_COPY_TABLE, [this] { CopyPeakTable(false); }, [] { return true; });
    command(ID_COPY_SELECTED_ROWS, [this] { CopyPeakTable(true); }, [] { return true; });
    Bind(wxEVT_MENU, [](wxCommandEvent&) { GetHelpService().ShowTopic(kHelpTopic); }, wxID_HELP);

    // The main window shows menu 129 while this window is active; here the
    // keys that no menu item shows.
    SetAcceleratorTable(ChromatogramAccelerators());
    Bind(wxEVT_CHAR_HOOK, &CChildFrame::OnCharHook, this);
}

void CChildFrame::OnCharHook(wxKeyEvent& event) {
    // A plain letter is a command only while no text field or cell editor
    // takes it: "mg/dm3" typed into a cell stays text.
    const int id = ChromatogramLetterCommand(event);
    if (id == 0 || dynamic_cast<wxTextEntry*>(wxWindow::FindFocus())) {
        event.Skip();
        return;
    }
    wxUpdateUIEvent state(cmd::ToWx(id));
    state.SetEventObject(this);
    ProcessWindowEvent(state);
    if (state.GetSetEnabled() && !state.GetEnabled()) return;
    wxCommandEvent command(wxEVT_MENU, cmd::ToWx(id));
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

// ---- The run -------------------------------------------------------------------------

void CChildFrame::SetChannel(CADCChannel* channel) {
    m_controller.SetChannel(channel ? std::make_unique<CRunChannelAdapter>(*channel) : nullptr);
    SetTitle(m_strDocTitle);
}

CADCChannel* CChildFrame::GetChannel() const {
    auto* adapter = dynamic_cast<CRunChannelAdapter*>(m_controller.GetChannel());
    return adapter ? &adapter->GetChannel() : nullptr;
}

void CChildFrame::StartLiveUpdate() {
    EnableLiveUpdate(true);
    m_bTableShare = false;
    // The chart gets nearly the whole height while the run records.
    if (!m_bSplitterMade) {
        m_bRecordingLayout = true;
        return;
    }
    int c0 = 0, m0 = 0, c1 = 0, m1 = 0;
    GetRowHeights(c0, m0, c1, m1);
    const int chart = CChildFrameController::RecordingChartHeight(c0, c1);
    if (chart >= 0) SetChartHeight(chart, m0 + m1);
}

void CChildFrame::EnableLiveUpdate(bool on) { m_controller.EnableLiveUpdate(on, GetProgrammSetup().GetProcessorTimeA()); }

void CChildFrame::UpdateLive() {
    m_controller.UpdateLive();
    // The sample may have changed in the passport meanwhile.
    if (m_controller.IsRecording()) SetTitle(m_strDocTitle);
}

void CChildFrame::OnTimer(wxTimerEvent&) { UpdateLive(); }

void CChildFrame::SetTitle(const wxString& title) {
    m_strDocTitle = title;
    const wxString live = m_controller.FrameTitle();
    CContextChildFrame::SetTitle(live.empty() ? title : live);
}

void CChildFrame::PostEndOfRun(bool keep) { CallAfter([this, keep] { OnEndOfRun(keep); }); }

void CChildFrame::Activate() { wxDocMDIChildFrame::Activate(); }

void CChildFrame::OnEndOfRun(bool keep) {
    m_controller.OnEndOfRun(keep);
    if (!IsClosing()) SetTitle(m_strDocTitle);
}

void CChildFrame::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !m_controller.CanClose()) {
        // The window stays until the run has ended and been handed over.
        event.Veto();
        return;
    }
    event.Skip();
}

void CChildFrame::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (IsIconized()) return;
    const int height = GetClientSize().y;
    if (height <= 0) return;
    if (!m_bSplitterMade) {
        wxWindow* chartPane = ChartPane();
        wxWindow* tablePane = TablePane();
        if (!chartPane || !tablePane) return;
        // The panes are split at the first size, which need not be the
        // window's real height: the table's share follows (CreatePanes).
        Layout();
        const int rows = m_pSplitter->GetClientSize().y - m_pSplitter->GetSashSize();
        int chart = InitialChartHeight(height);
        if (m_bRecordingLayout) {
            chart = std::max(CChildFrameController::RecordingChartHeight(rows, 0), chart);
            m_bTableShare = false;
        }
        m_pSplitter->SplitHorizontally(chartPane, tablePane, chart);
        m_bSplitterMade = true;
        m_nLastHeight = height;
        return;
    }
    const int lastHeight = m_nLastHeight;
    m_nLastHeight = height;
    // Until the user or a run sets the panes, the splitter keeps the table's
    // share as it is resized (CreatePanes).
    if (m_bTableShare) return;
    // The splitter gives the chart the whole change by its gravity; the
    // chart keeps its least height.
    const int chartBefore = m_pSplitter->GetSashPosition();
    CallAfter([this, height, chartBefore, lastHeight] {
        const int chart = std::max(CChildFrameController::ResizedChartHeight(height, chartBefore, lastHeight), m_nChartMin);
        if (m_pSplitter->GetSashPosition() < chart) m_pSplitter->SetSashPosition(chart);
    });
}

int CChildFrame::InitialChartHeight(int height) {
    return std::max(height - CChildFrameController::InitialTableHeight(height), CChildFrameController::kMinChartHeight);
}

// ---- The clipboard --------------------------------------------------------------------

bool CChildFrame::CopyPeakTable(bool selectedOnly) {
    const CPeekView* table = GetPeakTable();
    const wxString text = table ? table->GetTableText(selectedOnly) : wxString();
    if (!wxTheClipboard->Open()) return false;
    wxTheClipboard->Clear();
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
    return true;
}

// ---- The report ---------------------------------------------------------------------------

bool CChildFrame::MakeReport(CChromatogram& chromatogram) {
    (void)chromatogram;  // the view's own document
    CTalveroView* view = GetChromatogramView();
    m_pReport = view ? view->MakeReport() : nullptr;
    return m_pReport != nullptr;
}

void CChildFrame::CloseReport() {
    if (m_pReport) m_pReport->DeleteAllViews();
    m_pReport = nullptr;
}

bool CChildFrame::ExportToText(CChromatogram& chromatogram) { return chromatogram.ExportToText(false); }

// ---- The window side of the controller ---------------------------------------------------

void CChildFrame::SetLiveMode(bool on) {
    if (CTalveroView* view = GetChromatogramView()) view->SetLiveMode(on);  // light red while recording
}

void CChildFrame::StartTimer(int milliseconds) { m_timer.Start(std::max(milliseconds, 1)); }

void CChildFrame::StopTimer() { m_timer.Stop(); }

void CChildFrame::PlaySound(const wxString& fileName) { GetAcquisitionHost().PlaySound(fileName); }

void CChildFrame::LockChart() {
    if (CAutoCtrl* chart = GetChart()) chart->Lock();
}

void CChildFrame::UnlockChart() {
    if (CAutoCtrl* chart = GetChart()) chart->Unlock();
}

void CChildFrame::SetAxisTitles(const wxString& x, const wxString& y) {
    if (CAutoCtrl* chart = GetChart()) chart->SetTitles(x, y);
}

void CChildFrame::SetLiveData(double first, double last, const float* data, int count) {
    if (CAutoCtrl* chart = GetChart()) chart->GetGraph(kLiveGraph).SetEvenData(first, last, data, count);
}

void CChildFrame::SetXRange(double from, double to) {
    if (CAutoCtrl* chart = GetChart()) {
        chart->SetXRange(from, to);
        chart->SetHomeXRange(from, to);
    }
}

void CChildFrame::ShowAll() {
    if (CAutoCtrl* chart = GetChart()) {
        chart->ShowAllX();
        chart->ShowAllY();
    }
}

void CChildFrame::RefreshChart() {
    if (CAutoCtrl* chart = GetChart()) chart->Refresh(false);
}

void CChildFrame::RefreshFrame() { Refresh(true); }

void CChildFrame::GetRowHeights(int& c0, int& m0, int& c1, int& m1) const {
    const wxWindow* chart = ChartPane();
    const wxWindow* table = TablePane();
    c0 = chart ? chart->GetSize().y : 0;
    c1 = table ? table->GetSize().y : 0;
    m0 = m_nChartMin;
    m1 = 0;
}

void CChildFrame::SetChartHeight(int ideal, int minimum) {
    m_bTableShare = false;
    m_nChartMin = minimum;
    m_pSplitter->SetSashPosition(std::max(ideal, minimum));
}

void CChildFrame::DestroyWindow() {
    m_timer.Stop();
    if (IsClosing()) return;  // the document went with its views already
    wxDocument* doc = GetDocument();
    bool onlyMine = doc != nullptr;
    if (doc)
        for (wxView* view : doc->GetViewsVector()) onlyMine = onlyMine && (view == GetView() || view == m_pPeek.get());
    if (onlyMine)
        doc->DeleteAllViews();  // the views take this window along
    else
        Destroy();
}

bool CChildFrame::Destroy() {
    // Later, at idle: the window may be closed from within its own handlers
    // (the end of a run drops the document and, with it, this window).
    m_timer.Stop();
    if (!IsClosing()) {
        Hide();
        wxTheApp->ScheduleForDestruction(this);
    }
    return true;
}

bool CChildFrame::IsClosing() const {
    return wxTheApp && wxTheApp->IsScheduledForDestruction(const_cast<CChildFrame*>(this));
}
