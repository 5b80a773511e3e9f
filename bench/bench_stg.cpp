#include <benchmark/benchmark.h>

#include <filesystem>

#include "chromatogram/Chromatogram.h"
#include "helpers/SyntheticSignal.h"
#include "helpers/TempDir.h"

namespace {

// A chromatogram of a million samples with forty marked peaks.
void FillLarge(CChromatogram& c) {
    SyntheticSignal g;
    g.samples = 1000000;
    g.step = 0.0005;
    g.noise = 0.01;
    for (int i = 0; i < 40; ++i) g.peaks.push_back({10.0 + 10.0 * i, 20.0 + i, 0.05});
    c.m_lattice = g.Make();
    for (int i = 0; i < 40; ++i) c.m_peaks.AddPeak(9.7 + 10.0 * i, 10.3 + 10.0 * i, false, 0);
    c.m_peaks.RecalcAndSort();
    c.m_dStoredStep = g.step;
}

}  // namespace

// Saving a 1,000,000-sample chromatogram file (written beside, flushed, renamed).
static void BM_StgSave(benchmark::State& state) {
    TempDir dir;
    CChromatogram c;
    FillLarge(c);
    const wxString path = dir.File("large.stg");
    for (auto _ : state) benchmark::DoNotOptimize(c.WriteStg(path));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(dir.Path() / "large.stg")));
}
BENCHMARK(BM_StgSave)->Unit(benchmark::kMillisecond);

// Loading it back: the samples, the peak table recalculated on them, the passport.
static void BM_StgLoad(benchmark::State& state) {
    TempDir dir;
    CChromatogram c;
    FillLarge(c);
    const wxString path = dir.File("large.stg");
    c.WriteStg(path);
    for (auto _ : state) {
        CChromatogram back;
        benchmark::DoNotOptimize(back.ReadStg(path));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(dir.Path() / "large.stg")));
}
BENCHMARK(BM_StgLoad)->Unit(benchmark::kMillisecond);
