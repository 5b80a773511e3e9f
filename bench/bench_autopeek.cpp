#include <benchmark/benchmark.h>

#include <random>

#include "chromatogram/PeeksTable.h"
#include "helpers/SyntheticSignal.h"

namespace {

// A chromatogram of the given length at 6 ms per sample (1,000,000 samples
// are 100 min) with evenly spread Gaussian peaks of random height and width,
// on a sloped baseline with noise.
CLattice MakeChromatogram(int samples, int peaks) {
    SyntheticSignal g;
    g.step = 1e-4;
    g.samples = samples;
    g.offset = 2.0;
    g.slope = 0.05;
    g.noise = 0.01;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> height(5.0, 200.0), sigma(0.005, 0.02);
    const double duration = samples * g.step;
    for (int i = 0; i < peaks; ++i) g.peaks.push_back({(i + 0.5) * duration / peaks, height(rng), sigma(rng)});
    return g.Make();
}

void MarkChromatogram(benchmark::State& state) {
    const CLattice signal = MakeChromatogram(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    size_t found = 0;
    for (auto _ : state) {
        CPeeksTable table;
        table.SetSignal(const_cast<CLattice*>(&signal));
        table.AutoPeek(0.05, 0.0, 0.0, 0.0, 5.0, 0.1, 0.01, 0.1, 0.0, 10000.0);
        found = table.size();
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["peaks"] = static_cast<double>(found);
    state.SetComplexityN(state.range(0));
}

}  // namespace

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
