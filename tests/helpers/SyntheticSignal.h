// Detector signals with known Gaussian peaks on a sloped baseline, with
// optional white noise from a fixed seed, for the tests and benchmarks of
// peak marking.
#pragma once
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "chromatogram/Lattice.h"

struct SyntheticPeak {
    double time;    // apex, min
    double height;  // mV (negative for a dip)
    double sigma;   // min

    // Area of the whole Gaussian, mV*min.
    double Area() const { return std::fabs(height) * sigma * std::sqrt(2.0 * M_PI); }
};

struct SyntheticSignal {
    double step = 0.01;        // min
    double origin = 0.0;       // min
    int samples = 1000;
    double offset = 0.0;       // baseline at time 0, mV
    double slope = 0.0;        // baseline slope, mV/min
    double noise = 0.0;        // standard deviation of the noise, mV
    unsigned seed = 12345;
    std::vector<SyntheticPeak> peaks;

    double Baseline(double t) const { return offset + slope * t; }

    CLattice Make() const {
        CLattice s;
        s.SetTimeScale(step, origin);
        s.SetSize(samples);
        std::mt19937 rng(seed);
        std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
        float* v = s.GetData();
        for (int i = 0; i < samples; ++i) v[i] = static_cast<float>(Baseline(s.GetTime(i)) + (noise > 0 ? gauss(rng) : 0.0));
        // Each peak is added only within 8 sigma of its apex.
        for (const SyntheticPeak& p : peaks) {
            const int lo = std::max(0, static_cast<int>((p.time - 8 * p.sigma - origin) / step));
            const int hi = std::min(samples - 1, static_cast<int>((p.time + 8 * p.sigma - origin) / step) + 1);
            for (int i = lo; i <= hi; ++i) {
                const double x = (s.GetTime(i) - p.time) / p.sigma;
                v[i] += static_cast<float>(p.height * std::exp(-0.5 * x * x));
            }
        }
        return s;
    }

    // A long run: peaks of random height and width spread evenly over the
    // samples, on a sloped baseline with noise, sampled every 1e-4 min (6 ms;
    // 1,000,000 samples are 100 min).
    static SyntheticSignal SpreadPeaks(int samples, int peaks) {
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
        return g;
    }
};
