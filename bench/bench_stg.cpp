#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BenchMedian.h"
#include "BenchRead.h"
#include "chromatogram/Chromatogram.h"
#include "helpers/SyntheticSignal.h"
#include "helpers/TempDir.h"

namespace {

constexpr int kSamples = 1000000;

// A chromatogram of a million samples with forty marked peaks.
void FillLarge(CChromatogram& c) {
    SyntheticSignal g;
    g.samples = kSamples;
    g.step = 0.0005;
    g.noise = 0.01;
    for (int i = 0; i < 40; ++i) g.peaks.push_back({10.0 + 10.0 * i, 20.0 + i, 0.05});
    c.m_lattice = g.Make();
    for (int i = 0; i < 40; ++i) c.m_peaks.AddPeak(9.7 + 10.0 * i, 10.3 + 10.0 * i, false, 0);
    c.m_peaks.RecalcAndSort();
    c.m_dStoredStep = g.step;
}

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// How much more memory is resident at the peak of f than before it, in bytes
// (-1 where the kernel cannot reset the peak).
long ExtraResidentBytes(const std::function<void()>& f) {
    // Large blocks come from and go back to the system at once, so that
    // memory freed before does not hide what f takes.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    malloc_trim(0);
    if (!std::ofstream("/proc/self/clear_refs").write("5", 1)) return -1;
    const long before = StatusKb("VmRSS");
    f();
    const long peak = StatusKb("VmHWM");
    return before < 0 || peak < 0 ? -1 : (peak - before) * 1024;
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

// Loading it back (the samples, the peak table recalculated on them, the
// passport; "ms") beside reading the file's bytes into a buffer ("raw_ms");
// "raw_x" is the ratio of the two, medians of fifteen of each in turn. With
// fresh memory every large block comes new from the system, so that both
// sides find its pages unmapped; with reused memory the blocks freed by one
// load serve the next, as in a program that has opened chromatograms before.
// "extra_x": the memory the loading takes at its peak, in sample bytes;
// "held_x": the memory the loaded chromatogram holds afterwards.
static void BM_StgLoad(benchmark::State& state) {
    const bool fresh = state.range(0) == 0;
    TempDir dir;
    {
        CChromatogram c;
        FillLarge(c);
        c.WriteStg(dir.File("large.stg"));
    }
    const wxString path = dir.File("large.stg");
    const std::string file = (dir.Path() / "large.stg").string();
    // Fresh: large blocks are mapped on their own and unmapped when freed;
    // reused: they stay in the heap.
    mallopt(M_MMAP_THRESHOLD, fresh ? 128 * 1024 : 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, fresh ? 128 * 1024 : 256 * 1024 * 1024);
    std::vector<double> loads, raws;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            auto start = std::chrono::steady_clock::now();
            {
                CChromatogram back;
                benchmark::DoNotOptimize(back.ReadStg(path));
            }
            loads.push_back(MillisecondsSince(start));
            start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ReadRaw(file).data());
            raws.push_back(MillisecondsSince(start));
        }
    }
    long held = -1;
    std::unique_ptr<CChromatogram> measured;
    const long extra = ExtraResidentBytes([&] {
        const long before = StatusKb("VmRSS");
        measured = std::make_unique<CChromatogram>();
        measured->ReadStg(path);
        held = (StatusKb("VmRSS") - before) * 1024;
    });
    const double ms = Median(loads), raw = Median(raws);
    state.counters["ms"] = ms;
    state.counters["raw_ms"] = raw;
    state.counters["raw_x"] = ms / raw;
    state.counters["extra_x"] = static_cast<double>(extra) / (kSamples * sizeof(float));
    state.counters["held_x"] = static_cast<double>(held) / (kSamples * sizeof(float));
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}
BENCHMARK(BM_StgLoad)->ArgName("reused")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
