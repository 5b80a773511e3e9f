#include "chromatogram/Peek.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/NumberFormat.h"
#include "calclib/CalcLib.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/PeakIndex.h"

using peakindex::V;

namespace {

// Walks over the samples that test them two at a time in a wide register and
// eight at a time for a stop, then find the first of the eight that stops the
// walk one by one. holds(i, x) is a comparison of sample i, its value x (each
// a double, or two lanes of doubles: the same operations lane by lane); the
// walk stops at the first sample where it is stopValue.
using Doubles = double __attribute__((vector_size(16)));
using Floats = float __attribute__((vector_size(8)));

template <bool stopValue, class Holds>
[[gnu::always_inline]] inline bool Stops(const Holds& holds, int i, const float* v) {
    return holds(static_cast<double>(i), static_cast<double>(v[i])) == stopValue;
}

// Whether any of the eight samples from i stops the walk.
template <bool stopValue, class Holds>
[[gnu::always_inline]] inline bool AnyStops(const Holds& holds, int i, const float* v) {
    Floats f[4];
    std::memcpy(f, v + i, sizeof f);
    auto pair = [&](int k) {
        const Doubles index = {static_cast<double>(i + 2 * k), static_cast<double>(i + 2 * k + 1)};
        return holds(index, __builtin_convertvector(f[k], Doubles));
    };
    const auto all = pair(0) & pair(1) & pair(2) & pair(3);
    const auto any = pair(0) | pair(1) | pair(2) | pair(3);
    return stopValue ? (any[0] | any[1]) != 0 : (all[0] & all[1]) == 0;
}

// The first sample of from, from + 1, .. to - 1 that stops the walk; to when
// none does.
template <bool stopValue, class Holds>
int WalkUp(const float* v, int from, int to, const Holds& holds) {
    int i = from;
    while (i + 8 <= to && !AnyStops<stopValue>(holds, i, v)) i += 8;
    for (; i < to; ++i)
        if (Stops<stopValue>(holds, i, v)) return i;
    return to;
}

// The first sample of from, from - 1, .. to + 1 that stops the walk; to when
// none does.
template <bool stopValue, class Holds>
int WalkDown(const float* v, int from, int to, const Holds& holds) {
    int i = from;
    while (i - 8 >= to && !AnyStops<stopValue>(holds, i - 7, v)) i -= 8;
    for (; i > to; --i)
        if (Stops<stopValue>(holds, i, v)) return i;
    return to;
}

}  // namespace

cmpeek::cmpeek(double a, double b, int number, int left, int right)
    : m_nNumber(number), m_nLeft(left), m_nRight(right), m_dStart(std::min(a, b)), m_dEnd(std::max(a, b)) {}

bool cmpeek::Overlaps(double a, double b) const {
    auto inside = [&](double x) { return m_dStart <= x && x <= m_dEnd; };
    return inside(a) || inside(b) || (a <= m_dStart && m_dStart <= b) || (a <= m_dEnd && m_dEnd <= b);
}

int cmpeek::EdgeInside(double a, double b) const {
    if (a <= m_dStart && m_dStart <= b) return 1;
    if (a <= m_dEnd && m_dEnd <= b) return 2;
    return 0;
}

void cmpeek::SetDopParam(const wxString& name, const wxString& value) {
    if (name.empty()) return;
    for (TwinsDopParam& p : m_dopParams)
        if (p.m_strName == name) {
            p.m_strValue = value;
            return;
        }
    m_dopParams.emplace_back(name, value);
}

wxString cmpeek::GetDopParam(const wxString& name) const {
    for (const TwinsDopParam& p : m_dopParams)
        if (p.m_strName == name) return p.m_strValue;
    return wxString();
}

bool cmpeek::ContainsDopParam(const wxString& name) const {
    return std::any_of(m_dopParams.begin(), m_dopParams.end(), [&](const TwinsDopParam& p) { return p.m_strName == name; });
}

void cmpeek::RemoveDopParam(const wxString& name) {
    std::erase_if(m_dopParams, [&](const TwinsDopParam& p) { return p.m_strName == name; });
}

double cmpeek::GetIndex() const { return AtofC(GetDopParam(wxString::FromUTF8("Индекс"))); }

CPeakReading cmpeek::Reading() const {
    return {m_strName, m_dTime, m_dHeight, m_dArea, m_dConc, GetIndex(), m_nReference};
}

void cmpeek::SetRiderFlag(double maxRiderArea) {
    if (maxRiderArea > m_dArea)
        m_nFlags |= FlagRider;
    else
        m_nFlags &= ~FlagRider;
}

void cmpeek::SetBaselineFromLine(double c, double d, const CLattice& signal) {
    if (signal.GetSize() < 2) return;
    const double vc = V(signal, c), vd = V(signal, d);
    if (c == d) {
        m_dBaseStart = m_dBaseEnd = vc;
        return;
    }
    const double slope = (vd - vc) / (d - c);
    m_dBaseStart = vc + (m_dStart - c) * slope;
    m_dBaseEnd = vc + (m_dEnd - c) * slope;
}

void cmpeek::CalcProperties(const CLattice& signal) {
    if (signal.GetSize() < 2) return;
    if (m_nLeft < 0 && m_nRight < 0) SetBaselinesFromSignal(signal);
    Measure(signal);
}

void cmpeek::SetBaselinesFromSignal(const CLattice& signal) {
    m_dBaseStart = V(signal, m_dStart);
    m_dBaseEnd = V(signal, m_dEnd);
}

bool cmpeek::Measure(const CLattice& signal) {
    const int n = signal.GetSize();
    const double o = signal.GetOrigin(), s = signal.GetStep();
    {
        CCalcLib lib;
        lib.PeakProperties(n, signal.GetData(), m_dStart, m_dEnd, m_dBaseStart, m_dBaseEnd, o, s, &m_dHeight, &m_dArea,
                           &m_dTime);
    }
    if (m_dStart == m_dEnd || s == 0.0) return false;

    // Asymmetry at a tenth of the height: where the signal leaves a line a
    // tenth of the height beyond the chord of the bounds, on the apex's side.
    int i1 = peakindex::Ceil((m_dStart - o) / s), i2 = peakindex::Floor((m_dEnd - o) / s);
    i1 = std::max(std::min(i1, n - 2), 1);
    i2 = std::max(std::min(i2, n - 2), 1);
    if (i1 >= i2) return false;
    const double side = m_dArea < 0.0 ? -1.0 : 1.0;  // a dip is measured below the chord
    const float rise = static_cast<float>(V(signal, m_dEnd) - V(signal, m_dStart));
    const double slope = rise / (m_dEnd - m_dStart);
    const double intercept = V(signal, m_dStart) - m_dStart * slope + side * m_dHeight / 10.0;
    const float* v = signal.GetData();
    auto beyond = [&](int i, double level) { return side * v[i] > side * level; };
    const double step = s;
    // The walk from the start stops at the first sample beyond the line at
    // the previous sample's time (the first sample at no line).
    const int frontStop = beyond(i1, side * DBL_MAX) ? i1 : WalkUp<true>(v, i1 + 1, i2, [&](const auto& i, const auto& x) {
        return side * x > side * (((i - 1.0) * step + o) * slope + intercept);
    });
    const double front = frontStop == i1 ? m_dStart : signal.GetTime(frontStop - 1);
    // The walk from the end likewise, the line at the next sample's time.
    const int backStop = beyond(i2, side * DBL_MAX) ? i2 : WalkDown<true>(v, i2 - 1, i1 - 1, [&](const auto& i, const auto& x) {
        return side * x > side * (((i + 1.0) * step + o) * slope + intercept);
    });
    const double back = backStop == i2 ? m_dEnd : signal.GetTime(backStop + 1);
    m_dAsymmetry = m_dTime == front ? 0.0 : (back - m_dTime) / (m_dTime - front);
    return true;
}

void cmpeek::CalcPlatesAndHalfWidth(const CLattice& signal) {
    CalcPlates();
    m_dHalfWidth = IsEmpty() ? 0.0 : HalfWidthOn(signal);
}

void cmpeek::CalcPlates() {
    m_dPlates = m_dArea == 0.0 ? 0.0 : (m_dTime * m_dHeight / m_dArea) * (m_dTime * m_dHeight / m_dArea) * 6.2831852;
}

double cmpeek::HalfWidthOn(const CLattice& signal) const {
    const int n = signal.GetSize();
    int j = peakindex::SampleOf(signal, m_dStart), m = peakindex::SampleOf(signal, m_dTime),
        k = peakindex::SampleOf(signal, m_dEnd);
    auto outside = [n](int i) { return i < 0 || i > n - 1; };
    if (outside(j) || outside(m) || outside(k)) return 0.0;
    const float* v = signal.GetData();
    const float h = k == j ? 0.0f : (v[k] - v[j]) / static_cast<float>(k - j);
    const double chordAtZero = v[j] - j * static_cast<double>(h);
    // A dip (apex below the chord) is measured downwards.
    const double side = v[m] < m * static_cast<double>(h) + chordAtZero ? -1.0 : 1.0;
    const double slope = h, halfHeight = side * m_dHeight / 2.0;
    // The walks go on while the signal stays on the near side of the chord
    // raised by half the height.
    auto inside = [&](const auto& i, const auto& x) { return side * x < side * (i * slope + chordAtZero + halfHeight); };
    j = WalkUp<false>(v, j, m, inside);
    k = WalkDown<false>(v, k, m, inside);
    return (k - j + 1) * signal.GetStep();
}
