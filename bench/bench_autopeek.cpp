#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "chromatogram/PeeksTable.h"
#include "helpers/RunProcess.h"
#include "helpers/SyntheticSignal.h"
#include "helpers/TempDir.h"

namespace {

// The marking parameters of every run: width 0.05 min, max width 5 min, min
// height 0.1 mV, min area 0.01 mV*min, from 0.1 min on, the whole range.
constexpr double kWidth = 0.05, kMinHeight = 0.1;

void Mark(CPeeksTable& table) { table.AutoPeek(kWidth, 0.0, 0.0, 0.0, 5.0, kMinHeight, 0.01, 0.1, 0.0, 10000.0); }

void MarkChromatogram(benchmark::State& state) {
    const CLattice signal =
        SyntheticSignal::SpreadPeaks(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))).Make();
    size_t found = 0;
    for (auto _ : state) {
        CPeeksTable table;
        table.SetSignal(const_cast<CLattice*>(&signal));
        Mark(table);
        found = table.size();
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["peaks"] = static_cast<double>(found);
    state.SetComplexityN(state.range(0));
}

// Processor time of this thread, ms: on a busy machine steadier than the
// time on the clock.
double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The processor time of the scipy reference on the same samples: best of
// five runs, in ms, and the number of peaks it found; a negative time when it
// cannot run.
double ScipyMilliseconds(const CLattice& signal, double* peaks) {
    TempDir dir;
    const std::string path = (dir.Path() / "signal.f32").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(signal.GetData()), static_cast<std::streamsize>(signal.GetSize() * sizeof(float)));
    std::string out;
    const int rc = RunProcess({"/usr/bin/python3", TALVERO_BENCH_DIR "/scipy_marking.py", path, std::to_string(signal.GetStep()),
                               std::to_string(kWidth), std::to_string(kMinHeight)},
                              &out);
    int n = 0;
    double ms = -1.0;
    if (rc != 0 || std::sscanf(out.c_str(), "peaks %d ms %lf", &n, &ms) != 2) return -1.0;
    *peaks = n;
    return ms;
}

// The marking of 1,000,000 samples with 200 peaks beside the scipy pipeline
// on the same samples: "ms" is the best processor time of one marking,
// "scipy_ms" the best of the reference, "scipy_x" how many times faster the
// marking is.
void MarkBesideScipy(benchmark::State& state) {
    const CLattice signal = SyntheticSignal::SpreadPeaks(1000000, 200).Make();
    double best = std::numeric_limits<double>::max();
    size_t found = 0;
    for (auto _ : state) {
        const double start = ThreadMilliseconds();
        CPeeksTable table;
        table.SetSignal(const_cast<CLattice*>(&signal));
        Mark(table);
        found = table.size();
        benchmark::DoNotOptimize(table.data());
        best = std::min(best, ThreadMilliseconds() - start);
    }
    double scipyPeaks = 0.0;
    const double scipy = ScipyMilliseconds(signal, &scipyPeaks);
    state.counters["peaks"] = static_cast<double>(found);
    state.counters["ms"] = best;
    state.counters["scipy_peaks"] = scipyPeaks;
    state.counters["scipy_ms"] = scipy;
    state.counters["scipy_x"] = scipy > 0 ? scipy / best : 0.0;
}

}  // namespace

BENCHMARK(MarkBesideScipy)->Name("AutoPeek/beside_scipy")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 200 peaks whatever the length, and 200 peaks per 1,000,000 samples: the time
// grows with the number of samples only.
BENCHMARK(MarkChromatogram)
    ->Name("AutoPeek/samples/peaks")
    ->Args({250000, 200})
    ->Args({1000000, 200})
    ->Args({4000000, 200})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(MarkChromatogram)
    ->Name("AutoPeek/samples/peaks_per_million_200")
    ->Args({250000, 50})
    ->Args({1000000, 200})
    ->Args({4000000, 800})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
