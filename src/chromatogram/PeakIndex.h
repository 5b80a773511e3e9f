// Conversions of times to sample indices that never overflow: a value beyond
// +-1e9 (or NaN, from a damaged file) becomes an index far outside any signal.
#pragma once
#include <cmath>

#include "chromatogram/Lattice.h"

namespace peakindex {

constexpr int kFar = 1000000000;

inline int Trunc(double v) {
    if (!(v >= -kFar)) return -kFar;
    if (v > kFar) return kFar;
    return static_cast<int>(v);
}
inline int Ceil(double v) { return Trunc(std::ceil(v)); }
inline int Floor(double v) { return Trunc(std::floor(v)); }

// The signal at time x, rounded to single precision (needs two samples).
inline double V(const CLattice& signal, double x) { return static_cast<float>(signal.ValueAt(x)); }

// Sample index of a time: 0 for a zero step or a time before the origin, else
// truncated.
inline int SampleOf(const CLattice& signal, double x) {
    const double s = signal.GetStep(), o = signal.GetOrigin();
    if (s == 0.0 || x < o) return 0;
    return Trunc((x - o) / s);
}

}  // namespace peakindex
