#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "helpers/RecordingCanvas.h"
#include "views/AutoPanel.h"

namespace {

using Clock = std::chrono::steady_clock;

// A noisy chromatogram-like signal of n samples.
std::vector<float> MakeSignal(int n) {
    std::vector<float> y(static_cast<size_t>(n));
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int i = 0; i < n; ++i) {
        const double t = i * 1e-5;
        y[static_cast<size_t>(i)] = static_cast<float>(2 + 0.1 * t + 50 * std::exp(-(t - 40) * (t - 40) * 20)) + noise(rng);
    }
    return y;
}

// The best of a few passes that sum the samples.
double SumSeconds(const std::vector<float>& y) {
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        const auto t0 = Clock::now();
        double sum = 0.0;
        for (float v : y) sum += v;
        benchmark::DoNotOptimize(sum);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// A full redraw of a 1600 x 600 chart of the whole signal, automatic ranges
// included, on a canvas that only records; reported as a ratio to one pass
// that sums the same samples. With freshData the data are set again before
// every redraw (as after a change of the samples), so their extremes are
// looked for anew each time.
void ChartRedraw(benchmark::State& state, bool freshData) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> y = MakeSignal(n);
    const double sum = SumSeconds(y);
    CAutoPanel panel;
    panel.SetStyle(STYLE_X_GRID | STYLE_Y_GRID | STYLE_ALL_TICKS);
    panel.SetTitles("t, min", "mV");
    CAutoGraph& g = panel.GetGraph(panel.AddGraph());
    g.SetEvenData(0.0, 100.0, y.data(), n);
    RecordingCanvas canvas;
    double drawn = 0.0;
    size_t lines = 0;
    for (auto _ : state) {
        canvas.Clear();
        const auto t0 = Clock::now();
        if (freshData) {
            g.SetEvenData(0.0, 100.0, y.data(), 0);
            g.SetEvenData(0.0, 100.0, y.data(), n);
        }
        panel.Draw(canvas, {0, 0, 1600, 600});
        drawn += std::chrono::duration<double>(Clock::now() - t0).count();
        lines = canvas.ops.size();
    }
    state.counters["ratio_to_sum"] = drawn / static_cast<double>(state.iterations()) / sum;
    state.counters["recorded_calls"] = static_cast<double>(lines);
    state.counters["plot_width"] = panel.GetPlotRect().Width();
}

}  // namespace

// The goal: a redraw costs at most three summing passes.
BENCHMARK_CAPTURE(ChartRedraw, cached_extremes, false)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChartRedraw, data_set_anew, true)->Arg(10000000)->Unit(benchmark::kMillisecond);
