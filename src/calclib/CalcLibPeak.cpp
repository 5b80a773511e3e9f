// Measures of one peak: area above a straight baseline, apex and height.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "calclib/CalcLib.h"
#include "calclib/Lanes.h"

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

// What an integration has met so far: the last point (time and distance
// from the baseline), the area, the largest distance above the baseline and
// the largest below it with their samples (-1: a bound).
struct Integration {
    double prevT, prevD, area, above, below;
    int aboveSample, belowSample;
};

// The trapezoids from (prevT, prevD) over the samples i1 .. i2 (i1 <= i2) added
// to the area in the order of the samples, each sample's distance d from the
// baseline through (start, baseStart) and (start + span, baseEnd), span > 0;
// (prevT, prevD) becomes the last sample's time and distance. A d above
// above, or a -d above below, is kept with its sample, the first of several
// as far.
//
// Times, baselines, distances and trapezoids are computed kLanes samples at a
// time in wide registers (each lane the operations of one sample), the area
// alone takes them one after the other. The lanes keep the largest and the
// smallest distance met; only a block where these pass the values so far is
// searched for the first sample that has them.
template <int kLanes>
[[gnu::always_inline]] inline void IntegrateLanes(const PeakSignal& sig, int i1, int i2, double start, double span,
                                                  double baseStart, double baseEnd, Integration& w) {
    using Doubles = typename lanes::Lanes<kLanes>::Doubles;
    using Floats = typename lanes::Lanes<kLanes>::Floats;
    const double rise = baseEnd - baseStart;
    constexpr int kBlock = 256;
    double d[kBlock];
    double a = w.area, prevT = w.prevT, prevD = w.prevD;
    for (int block = i1, m = 0; block <= i2; block += m) {
        m = std::min(kBlock, i2 - block + 1);
        Doubles top, bottom, lastT, lastD, index;
        for (int l = 0; l < kLanes; ++l) {
            top[l] = w.above;
            bottom[l] = -w.below;
            lastT[l] = prevT;
            lastD[l] = prevD;
            index[l] = block + l;
        }
        int k = 0;
        for (; k + kLanes <= m; k += kLanes, index += kLanes) {
            const Doubles t = index * sig.step + sig.origin;
            Floats v;
            std::memcpy(&v, sig.samples + block + k, sizeof v);
            const Doubles dist = __builtin_convertvector(v, Doubles) - (baseStart + rise * (t - start) / span);
            // Each lane's previous sample: the last lane of before, then the
            // lanes of now but the last.
            Doubles t0, d0;
            if constexpr (kLanes == 2) {
                t0 = __builtin_shufflevector(lastT, t, 1, 2);
                d0 = __builtin_shufflevector(lastD, dist, 1, 2);
            } else {
                static_assert(kLanes == 4);
                t0 = __builtin_shufflevector(lastT, t, 3, 4, 5, 6);
                d0 = __builtin_shufflevector(lastD, dist, 3, 4, 5, 6);
            }
            const Doubles strip = 0.5 * (d0 + dist) * (t - t0);
            for (int l = 0; l < kLanes; ++l) a += strip[l];
            top = dist > top ? dist : top;
            bottom = dist < bottom ? dist : bottom;
            std::memcpy(d + k, &dist, sizeof dist);
            lastT = t;
            lastD = dist;
        }
        if (k > 0) {
            prevT = lastT[kLanes - 1];
            prevD = lastD[kLanes - 1];
        }
        for (; k < m; ++k) {
            const double t = sig.Time(block + k);
            d[k] = sig.samples[block + k] - (baseStart + rise * (t - start) / span);
            a += 0.5 * (prevD + d[k]) * (t - prevT);
            prevT = t;
            prevD = d[k];
            if (d[k] > top[0]) top[0] = d[k];
            if (d[k] < bottom[0]) bottom[0] = d[k];
        }
        double highest = top[0], lowest = bottom[0];
        for (int l = 1; l < kLanes; ++l) {
            if (top[l] > highest) highest = top[l];
            if (bottom[l] < lowest) lowest = bottom[l];
        }
        if (highest > w.above) {
            const int at = static_cast<int>(std::find(d, d + m, highest) - d);
            w.above = d[at];
            w.aboveSample = block + at;
        }
        if (-lowest > w.below) {
            const int at = static_cast<int>(std::find(d, d + m, lowest) - d);
            w.below = -d[at];
            w.belowSample = block + at;
        }
    }
    w.area = a;
    w.prevT = prevT;
    w.prevD = prevD;
}

TALVERO_FOUR_LANES void IntegrateFour(const PeakSignal& sig, int i1, int i2, double start, double span,
                                      double baseStart, double baseEnd, Integration& w) {
    IntegrateLanes<4>(sig, i1, i2, start, span, baseStart, baseEnd, w);
}

void Integrate(const PeakSignal& sig, int i1, int i2, double start, double span, double baseStart, double baseEnd,
               Integration& w) {
    if (lanes::FourLanes()) return IntegrateFour(sig, i1, i2, start, span, baseStart, baseEnd, w);
    IntegrateLanes<2>(sig, i1, i2, start, span, baseStart, baseEnd, w);
}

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
            const double dLo = sig.ValueAtPosition(xLo) - base(lo);
            Integration w{lo, dLo, 0.0, dLo, -dLo, -1, -1};
            // A sample lies strictly inside only when hi > lo, so there span > 0.
            if (i1 <= i2) Integrate(sig, i1, i2, start, span, baseStart, baseEnd, w);
            const double above = w.above, below = w.below, prevT = w.prevT, prevD = w.prevD;
            const int aboveSample = w.aboveSample, belowSample = w.belowSample;
            a = w.area;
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
