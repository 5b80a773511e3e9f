// Measures of one peak: area above a straight baseline, apex and height.
#include <algorithm>
#include <cmath>
#include <utility>

#include "calclib/CalcLib.h"

namespace {

struct PeakSignal {
    int count;
    const float* samples;
    double origin, step;

    double Time(int i) const { return i * step + origin; }
    // The signal at fractional sample position x, linear between samples.
    double ValueAtPosition(double x) const {
        if (count == 1) return samples[0];
        int k = static_cast<int>(std::floor(x));
        if (k < 0) k = 0;
        if (k > count - 2) k = count - 2;
        const double frac = x - k;
        return samples[k] + frac * (static_cast<double>(samples[k + 1]) - samples[k]);
    }
};

// Sample positions closer than this (in steps) to a bound count as the bound.
constexpr double kSnap = 1e-9;

}  // namespace

// The area is the integral of (signal - baseline) over the part of [start, end]
// that the samples cover, the signal taken as the straight segments between
// its samples (the trapezoid rule, with the signal interpolated at the bounds).
// The baseline runs straight from (start, baseStart) to (end, baseEnd). The
// apex is the point of the peak furthest from the baseline on the side of the
// area (above it for a peak, below it for a dip), refined by the parabola
// through the apex sample and its two neighbours; the height is the apex's
// distance from the baseline (so a dip has a positive height and a negative
// area). An external peak (start = end = 0) measures exactly 0, 0, 0.
void CCalcLib::PeakProperties(int count, const float* samples, double start, double end, double baseStart,
                              double baseEnd, double origin, double step, double* height, double* area,
                              double* retentionTime) {
    double h = 0.0, a = 0.0, rt = 0.0;
    const bool usable = count >= 1 && samples != nullptr && step > 0.0 && std::isfinite(step) &&
                        std::isfinite(origin) && std::isfinite(start) && std::isfinite(end) &&
                        std::isfinite(baseStart) && std::isfinite(baseEnd) && !(start == 0.0 && end == 0.0);
    if (usable) {
        if (end < start) {
            std::swap(start, end);
            std::swap(baseStart, baseEnd);
        }
        const PeakSignal sig{count, samples, origin, step};
        const double span = end - start;
        auto base = [&](double t) { return span > 0.0 ? baseStart + (baseEnd - baseStart) * (t - start) / span : baseStart; };
        const double lo = std::fmax(start, origin), hi = std::fmin(end, sig.Time(count - 1));
        rt = start;
        if (lo <= hi) {
            const double xLo = (lo - origin) / step, xHi = (hi - origin) / step;
            // Samples strictly inside (lo, hi).
            const double first = std::floor(xLo + kSnap) + 1.0, last = std::ceil(xHi - kSnap) - 1.0;
            const int i1 = first < 0.0 ? 0 : static_cast<int>(std::fmin(first, count));
            const int i2 = last > count - 1 ? count - 1 : static_cast<int>(std::fmax(last, -1.0));

            // Integration over the points lo, samples i1 .. i2, hi, finding on
            // the way the points furthest above and furthest below the
            // baseline (the first of each when several are as far).
            double prevT = lo, prevD = sig.ValueAtPosition(xLo) - base(lo);
            const double dLo = prevD;
            double above = dLo, below = -dLo;
            int aboveSample = -1, belowSample = -1;
            // The distances from the baseline and the trapezoids between
            // neighbouring samples are taken a block at a time, side by side;
            // the sum then only waits for its own additions.
            constexpr int kBlock = 256;
            double distance[kBlock + 1], time[kBlock + 1], strip[kBlock];
            for (int block = i1, m = 0; block <= i2; block += m) {
                m = std::min(kBlock, i2 - block + 1);
                distance[0] = prevD;
                time[0] = prevT;
                for (int k = 0; k < m; ++k) {
                    time[k + 1] = sig.Time(block + k);
                    distance[k + 1] = samples[block + k] - base(time[k + 1]);
                }
                for (int k = 0; k < m; ++k) strip[k] = 0.5 * (distance[k] + distance[k + 1]) * (time[k + 1] - time[k]);
                prevT = time[m];
                prevD = distance[m];
                for (int k = 0; k < m; ++k) {
                    const int i = block + k;
                    const double d = distance[k + 1];
                    a += strip[k];
                    if (d > above) {
                        above = d;
                        aboveSample = i;
                    }
                    if (-d > below) {
                        below = -d;
                        belowSample = i;
                    }
                }
            }
            const double dHi = sig.ValueAtPosition(xHi) - base(hi);
            a += 0.5 * (prevD + dHi) * (hi - prevT);

            // The apex on the side of the area.
            const double side = a < 0.0 ? -1.0 : 1.0;
            double best = side < 0.0 ? below : above, bestT = lo;
            int bestSample = side < 0.0 ? belowSample : aboveSample;
            if (bestSample >= 0) bestT = sig.Time(bestSample);
            if (side * dHi > best) {
                best = side * dHi;
                bestT = hi;
                bestSample = -1;
            }
            if (bestSample > i1 && bestSample < i2) {
                auto dev = [&](int i) { return side * (samples[i] - base(sig.Time(i))); };
                const double ym = dev(bestSample - 1), yp = dev(bestSample + 1);
                const double curvature = ym - 2.0 * best + yp;
                if (curvature < 0.0) {
                    double delta = 0.5 * (ym - yp) / curvature;
                    delta = std::fmax(-0.5, std::fmin(0.5, delta));
                    bestT += delta * step;
                    best -= 0.25 * (ym - yp) * delta;
                }
            }
            h = best;
            rt = bestT;
        }
    }
    if (height) *height = h;
    if (area) *area = a;
    if (retentionTime) *retentionTime = rt;
}
