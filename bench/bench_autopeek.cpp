#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "BenchMedian.h"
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

// The time on the clock, ms: a marking shares its work among the
// processors, so the time its caller waits is what counts.
double WallMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The samples of a signal in a file, as little-endian float32.
std::string WriteSamples(const TempDir& dir, const CLattice& signal) {
    const std::string path = (dir.Path() / "signal.f32").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(signal.GetData()), static_cast<std::streamsize>(signal.GetSize() * sizeof(float)));
    return path;
}

// Runs a marking program (the reference script or the program's own) on
// the samples of a file, with the arguments tail after the usual ones; it
// prints "peaks N ms T". The time in ms, negative when it cannot run, and
// the number of peaks found.
double RunMarking(const std::vector<std::string>& program, const std::string& samples, double step, double* peaks,
                  const std::vector<std::string>& tail = {}) {
    std::vector<std::string> args = program;
    for (const std::string& a : {samples, std::to_string(step), std::to_string(kWidth), std::to_string(kMinHeight)})
        args.push_back(a);
    args.insert(args.end(), tail.begin(), tail.end());
    std::string out;
    const int rc = RunProcess(args, &out);
    int n = 0;
    double ms = -1.0;
    if (rc != 0 || std::sscanf(out.c_str(), "peaks %d ms %lf", &n, &ms) != 2) return -1.0;
    *peaks = n;
    return ms;
}

const std::vector<std::string> kScipy{"/usr/bin/python3", TALVERO_BENCH_DIR "/scipy_marking.py"};

// The processor time of the scipy reference on the same samples: best of
// five runs, in ms, and the number of peaks it found; a negative time when it
// cannot run.
double ScipyMilliseconds(const CLattice& signal, double* peaks) {
    TempDir dir;
    return RunMarking(kScipy, WriteSamples(dir, signal), signal.GetStep(), peaks);
}

// The marking of 1,000,000 samples with 200 peaks beside the scipy pipeline
// on the same samples: "ms" is the best time of one marking on the clock,
// "median_ms" the median, "scipy_ms" the best processor time of the
// reference (which runs on one processor), "scipy_x" how many times faster
// the marking is, from the best times, and "median_x" from the median
// marking.
void MarkBesideScipy(benchmark::State& state) {
    const CLattice signal = SyntheticSignal::SpreadPeaks(1000000, 200).Make();
    std::vector<double> times;
    size_t found = 0;
    for (auto _ : state) {
        const double start = WallMilliseconds();
        CPeeksTable table;
        table.SetSignal(const_cast<CLattice*>(&signal));
        Mark(table);
        found = table.size();
        benchmark::DoNotOptimize(table.data());
        times.push_back(WallMilliseconds() - start);
    }
    const double best = *std::min_element(times.begin(), times.end()), median = Median(times);
    double scipyPeaks = 0.0;
    const double scipy = ScipyMilliseconds(signal, &scipyPeaks);
    state.counters["peaks"] = static_cast<double>(found);
    state.counters["ms"] = best;
    state.counters["scipy_peaks"] = scipyPeaks;
    state.counters["scipy_ms"] = scipy;
    state.counters["median_ms"] = median;
    state.counters["scipy_x"] = scipy > 0 ? scipy / best : 0.0;
    state.counters["median_x"] = scipy > 0 ? scipy / median : 0.0;
}

// The first marking of a fresh process beside the first run of the scipy
// pipeline in a fresh interpreter, both on the same 1,000,000 samples with
// 200 peaks, each process started once per sample and measuring its own
// time (the marking's on the clock, the reference's processor time): "ms"
// and "scipy_ms" are the medians of eleven samples, "scipy_x" their ratio.
void FirstMarkingBesideScipy(benchmark::State& state) {
    const CLattice signal = SyntheticSignal::SpreadPeaks(1000000, 200).Make();
    TempDir dir;
    const std::string samples = WriteSamples(dir, signal);
    std::vector<double> ours, theirs;
    double peaks = 0.0, scipyPeaks = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
            ours.push_back(RunMarking({TALVERO_MARK_ONCE}, samples, signal.GetStep(), &peaks));
            // One run of the pipeline: its first in that interpreter.
            theirs.push_back(RunMarking(kScipy, samples, signal.GetStep(), &scipyPeaks, {"1"}));
        }
    }
    const double ms = Median(ours), scipy = Median(theirs);
    state.counters["peaks"] = peaks;
    state.counters["ms"] = ms;
    state.counters["scipy_peaks"] = scipyPeaks;
    state.counters["scipy_ms"] = scipy;
    state.counters["scipy_x"] = ms > 0 && scipy > 0 ? scipy / ms : 0.0;
}

}  // namespace

BENCHMARK(FirstMarkingBesideScipy)
    ->Name("AutoPeek/first_of_process_beside_scipy")
    ->Arg(11)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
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
