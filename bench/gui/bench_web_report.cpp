// The HTML report of a chromatogram with many peaks, as the operator gets it:
// the XML with its two pictures, the transformation by the style sheet and
// the page laid out in a report window ("ms"), for 200 and 3,200 peaks.
// "x200" is the ratio to the report of 200 peaks of the same run (medians
// of five of each in turn).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <wx/frame.h>
#include <wx/html/htmlwin.h>

#include "../BenchMedian.h"
#include "base/FileUtil.h"
#include "chromatogram/Chromatogram.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "helpers/SyntheticSignal.h"
#include "helpers/TempDir.h"
#include "reports/web/ChromatogramReport.h"
#include "reports/web/WebReport.h"
#include "reports/web/ui/HtmlGridTable.h"
#include "reports/web/ui/WebDoc.h"

namespace {

// A chromatogram of 100,000 samples with that many named peaks.
void FillPeaks(CChromatogram& c, int peaks) {
    SyntheticSignal g = SyntheticSignal::SpreadPeaks(100000, peaks);
    c.m_lattice = g.Make();
    const double span = g.step * g.samples;
    for (int i = 0; i < peaks; ++i) {
        const double t = (i + 0.5) * span / peaks;
        c.m_peaks.AddPeak(t - 0.3 * span / peaks, t + 0.3 * span / peaks, false, 0);
    }
    c.m_peaks.RecalcAndSort();
    for (int i = 0; i < c.m_peaks.GetCount(); ++i) c.m_peaks[static_cast<size_t>(i)].m_strName = wxString::Format("C%d", i + 1);
}

// One report, start to window: milliseconds.
double MakeAndShow(CChromatogram& c, wxHtmlWindow& window) {
    const auto start = std::chrono::steady_clock::now();
    CWebReport files;
    CChromatogramReport builder;
    builder.SetPictureRenderer(&CWebDocChrm::RenderPicture);
    const double end = c.m_lattice.GetTime(c.m_lattice.GetSize() - 1);
    if (!builder.MakeReport(files, &c, 0.0, end, -1.0, 60.0)) return -1.0;
    std::vector<uint8_t> bytes;
    ReadFileBytes(files.GetHtmlPath(), bytes);
    window.SetPage(CompactGridTables(wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_WebReport(benchmark::State& state) {
    EnsureHtmlSupport();
    // The journal the table takes its critical values and units from.
    TempDir dir;
    OpenJournal(GetSharedDatabase(), dir.File("Talvero.db"));
    CChromatogram small, large;
    FillPeaks(small, 200);
    FillPeaks(large, static_cast<int>(state.range(0)));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "report", wxDefaultPosition, wxSize(1000, 800));
    auto* window = new wxHtmlWindow(frame);
    frame->Show();
    std::vector<double> reports, references;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            reports.push_back(MakeAndShow(large, *window));
            references.push_back(MakeAndShow(small, *window));
        }
    }
    frame->Destroy();
    GetSharedDatabase().Close();
    // A report that was not made (no style sheet beside the program, say)
    // measures nothing.
    if (std::min(*std::min_element(reports.begin(), reports.end()),
                 *std::min_element(references.begin(), references.end())) < 0.0) {
        state.SkipWithError("the report was not made");
        return;
    }
    state.counters["ms"] = Median(reports);
    state.counters["ref_ms"] = Median(references);
    state.counters["x200"] = Median(reports) / Median(references);
}

}  // namespace

BENCHMARK(BM_WebReport)->ArgName("peaks")->Arg(200)->Arg(3200)->Unit(benchmark::kMillisecond)->Iterations(1);
