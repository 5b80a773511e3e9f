// Opening a large chromatogram as its window does, up to the first picture:
// the file read into the document (with its method), the peak table's rows,
// and the first drawing of the chart with the peaks' marks into an
// off-screen bitmap of 1600 x 900 ("ms"), beside a plain read of the file's
// bytes ("raw_ms", "raw_x" the ratio); medians of five of each in turn, for
// 1,000,000 and 16,000,000 samples with 200 peaks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "../BenchMedian.h"
#include "../BenchRead.h"
#include "LargeChromatogram.h"
#include "base/ProgrammSetup.h"
#include "helpers/TempDir.h"
#include "views/AutoPanel.h"
#include "views/ChromatogramMarks.h"
#include "views/PeakTableModel.h"
#include "views/ui/WxDcCanvas.h"

namespace {

// The window's work from the file to its first picture.
double OpenAndDraw(const wxString& path) {
    const auto start = std::chrono::steady_clock::now();
    CChromatogram doc;
    if (!doc.OpenFile(path)) return -1.0;
    CPeakTableModel table(GetProgrammSetup());
    table.BuildColumns(doc);
    table.Fill(doc);
    CAutoPanel panel;
    panel.SetStyle(STYLE_X_GRID | STYLE_Y_GRID | STYLE_ALL_TICKS);
    panel.AddGraph();  // the retention windows
    panel.AddGraph();  // the overlay
    CAutoGraph& signal = panel.GetGraph(panel.AddGraph());
    signal.SetLineMode(LINE_STRAIGHT);
    const int n = doc.m_lattice.GetSize();
    signal.SetEvenData(doc.m_lattice.GetTime(0), doc.m_lattice.GetTime(n - 1), doc.m_lattice.GetData(), n);
    panel.SetXRange(0.0, doc.m_lattice.GetTime(n - 1));
    panel.SetTitles(ChartXTitle(doc.GetPassport()), ChartYTitle());
    wxBitmap picture(1600, 900);
    {
        wxMemoryDC dc(picture);
        WxDcCanvas canvas(dc);
        panel.Draw(canvas, ChartRect{0, 0, 1600, 900});
        CPeakMarks marks;
        marks.plot = panel.GetPlotRect();
        marks.options = PeakMarkOptions::FromSettings();
        marks.DrawPeaks(canvas, doc, signal, 0, CPeakMarks::kPeakTextColour, CPeakMarks::kPeakColour, true);
    }
    return MillisecondsSince(start);
}

void BM_OpenAndFirstDraw(benchmark::State& state) {
    TempDir dir;
    const wxString path = dir.File("large.stg");
    WriteLarge(path, static_cast<int>(state.range(0)));
    const std::string file = path.utf8_string();
    std::vector<double> opens, raws;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            opens.push_back(OpenAndDraw(path));
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ReadRaw(file).data());
            raws.push_back(MillisecondsSince(start));
        }
    }
    const double ms = Median(opens), raw = Median(raws);
    state.counters["ms"] = ms;
    state.counters["raw_ms"] = raw;
    state.counters["raw_x"] = ms / raw;
    // The goal: within three plain reads and a quarter of a second.
    state.counters["over_goal_ms"] = ms - (3 * raw + 250);
}

}  // namespace

BENCHMARK(BM_OpenAndFirstDraw)->ArgName("samples")->Arg(1000000)->Arg(16000000)->Unit(benchmark::kMillisecond)->Iterations(1);
