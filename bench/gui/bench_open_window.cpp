// Opening a large chromatogram through the main window as the user does
// (the program's main window, document manager and chromatogram window in
// an X display): the file is read on a thread of its own, then the window
// thread makes the document and its window and draws the chart. From the
// end of the read until the chart is drawn, the longest time the window
// thread went without turning its loop ("busy_ms"; a 2 ms timer keeps it
// turning while it is free; "busy_max_ms" the longest of the five) and the
// time until the chart tells its span in the status bar, which it does once
// drawn ("drawn_ms"); medians of five opens, for 16,000,000 and 100,000,000
// samples with 200 peaks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>

#include "../BenchMedian.h"
#include "LargeChromatogram.h"
#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/BackgroundJob.h"
#include "base/SettingsStore.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCManager.h"
#include "helpers/TempDir.h"
#include "app/ui/TalveroStatusBar.h"
#include "views/ui/TalveroView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The window thread's turns after the read: the longest gap between two
// events on it.
class CTurnWatch : public wxEventFilter {
public:
    CTurnWatch() { wxEvtHandler::AddFilter(this); }
    ~CTurnWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        (void)event;
        Turned();
        return Event_Skip;
    }
    void Turned() {
        const Clock::time_point now = Clock::now();
        if (m_readEnd.load() != 0) {
            const Clock::time_point from = std::max(m_last, ReadEnd());
            if (now > from) longest = std::max(longest, now - from);
        }
        m_last = now;
    }
    void ReadEnded() { m_readEnd = Clock::now().time_since_epoch().count(); }
    Clock::time_point ReadEnd() const { return Clock::time_point(Clock::duration(m_readEnd.load())); }

    Clock::duration longest{};

private:
    std::atomic<Clock::rep> m_readEnd{0};
    Clock::time_point m_last = Clock::now();
};

void Turn() {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
}

void BM_OpenInMainWindow(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    TempDir dir;
    const wxString path = dir.File("large.stg");
    WriteLarge(path, samples);
    CSettingsStore store(dir.File("user.conf"), true);
    auto* docs = new CTalveroDocManager;
    docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
    auto devices = std::make_unique<CADCManager>(&store);
    auto* frame = new CMainFrame(docs, *devices, dir.Str());
    wxTheApp->SetTopWindow(frame);
    frame->SetSize(wxRect(0, 0, 1600, 900));
    frame->Show();
    for (int i = 0; i < 50; ++i) Turn();
    wxStatusBar& statusBar = *frame->GetTalveroStatusBar();
    const int spanPane = frame->GetTalveroStatusBar()->GetPaneIndex(CTalveroView::kSpanPane);

    std::vector<double> busy, drawn;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            // The chart tells its span in the status bar once it is drawn.
            frame->SetStatusPane(CTalveroView::kSpanPane, wxString());
            CTurnWatch watch;
            CBackgroundJob::SetPacer([&watch](CBackgroundJob& job) {
                if (job.GetPermille() == 1000) watch.ReadEnded();
            });
            wxTimer ticks;
            ticks.Start(2);
            wxDocument* doc = frame->OpenFile(path);
            Clock::time_point shown;
            const Clock::time_point limit = Clock::now() + std::chrono::minutes(2);
            while (doc && shown == Clock::time_point() && Clock::now() < limit) {
                Turn();
                watch.Turned();
                if (!statusBar.GetStatusText(spanPane).empty()) shown = Clock::now();
            }
            ticks.Stop();
            CBackgroundJob::SetPacer(nullptr);
            if (!doc || shown == Clock::time_point()) {
                state.SkipWithError("the chart was not drawn");
                break;
            }
            busy.push_back(Ms(watch.longest));
            drawn.push_back(Ms(shown - watch.ReadEnd()));
            docs->CloseDocuments(true);
            for (int k = 0; k < 20; ++k) Turn();
        }
    }
    frame->Destroy();
    for (int i = 0; i < 20; ++i) Turn();
    wxTheApp->SetTopWindow(nullptr);
    delete docs;
    if (busy.empty()) return;
    state.counters["busy_ms"] = Median(busy);
    state.counters["busy_max_ms"] = *std::max_element(busy.begin(), busy.end());
    state.counters["drawn_ms"] = Median(drawn);
}

}  // namespace

BENCHMARK(BM_OpenInMainWindow)->ArgName("samples")->Arg(16000000)->Arg(100000000)->Unit(benchmark::kMillisecond)->Iterations(1);
