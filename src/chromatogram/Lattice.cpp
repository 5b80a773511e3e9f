/*
 * Evaluates a sampled signal between its samples, fits a straight line to it and cuts pieces out
 * of it. Times are computed from step and origin, so a piece keeps its times by taking its first
 * sample's time as origin.
 */
#include "chromatogram/Lattice.h"

#include <algorithm>
#include <cmath>

void CLattice::SetSize(int count) {
    if (count < 0) throw std::invalid_argument("CLattice: negative size");
    m_data.resize(static_cast<size_t>(count), 0.0f);
}

double CLattice::ValueAt(double x) const {
    const int size = GetSize();
    // Compared as a double so that a time far outside (or NaN) never
    // overflows the conversion to int.
    const double k = std::floor((x - m_origin) / m_step);
    // With 5 samples, step 1 and origin 0, x = 9 gives k = 9 and extends segment 3 to 4. The
    // negated test also sends NaN to segment 0.
    int i0;
    if (!(k >= 0))
        i0 = 0;
    else if (k >= size - 1)
        i0 = size - 2;
    else
        i0 = static_cast<int>(k);
    const double t0 = GetTime(i0), t1 = GetTime(i0 + 1);
    const double y0 = GetAt(i0), y1 = GetAt(i0 + 1);
    if (t0 == t1) return y0;
    return (x - t0) * (y1 - y0) / (t1 - t0) + y0;
}

void CLattice::LeastSquaresLine(double& slope, double& intercept) const {
    const int n = GetSize();
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        const double x = GetTime(i);
        const double y = m_data[static_cast<size_t>(i)];
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    slope = 0;
    intercept = 0;
    if (n == 0) return;
    if (n == 1) {
        // One sample: a line through the time origin.
        if (std::fabs(sx) >= 1e-100) slope = sy / sx;
        return;
    }
    const double d = n * sxx - sx * sx;
    // Zero when all times coincide, as with step 0; both results then stay 0.
    if (std::fabs(d) < 1e-100) return;
    slope = (n * sxy - sx * sy) / d;
    intercept = (sy - slope * sx) / n;
}

int CLattice::CopyRange(CLattice& target, int first, int count) const {
    if (first < 0) throw std::invalid_argument("CLattice: negative first index");
    target.SetTimeScale(m_step, GetTime(first));
    target.m_data.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
    // Size 10, first 8, count 5: end is 10, two samples are copied, three stay 0. target must be
    // another object, as it is zeroed first.
    const int end = std::min(first + std::max(count, 0), GetSize());
    for (int i = first; i < end; ++i) target.m_data[static_cast<size_t>(i - first)] = m_data[static_cast<size_t>(i)];
    return std::max(end, first);
}
