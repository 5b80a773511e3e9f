#include "chromatogram/Peek.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/NumberFormat.h"
#include "calclib/CalcLib.h"
#include "calclib/Lanes.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/PeakIndex.h"

using peakindex::V;

namespace {

// The walks over the samples towards the apex: they go on while the signal
// stays on the near side of a straight level (side * x below side * level,
// side -1 for a dip), or while it is not beyond it (side * x not above side *
// level), and stop at the first sample that leaves it. The samples are tested
// kLanes at a time in wide registers (each lane the operations of one
// sample), four registers for a stop at a time; the first sample that stops
// the walk is then found one by one.
enum class Goes { WhileBelow, WhileNotAbove };

// The level ((i + shift) * step + origin) * slope + intercept at sample i:
// the line at the time of the sample shift samples away.
struct TimeLine {
    double shift, step, origin, slope, intercept;
    template <class T>
    [[gnu::always_inline]] void At(const T& i, T& level) const {
        level = ((i + shift) * step + origin) * slope + intercept;
    }
};

// The level i * slope + atZero + raise at sample i.
struct IndexLine {
    double slope, atZero, raise;
    template <class T>
    [[gnu::always_inline]] void At(const T& i, T& level) const {
        level = i * slope + atZero + raise;
    }
};

template <Goes goes, class Line>
[[gnu::always_inline]] inline bool Stops(const float* v, int i, double side, const Line& line) {
    double level;
    line.At(static_cast<double>(i), level);
    const double x = v[i];
    return goes == Goes::WhileBelow ? !(side * x < side * level) : side * x > side * level;
}

// Whether any of the 4 * kLanes samples from i (index: the lanes' first
// indices) stops the walk. side is 1 (up) or -1, so that side * x < side *
// level is x < level or level < x (a negation is exact).
template <int kLanes, Goes goes, bool up, class Line>
[[gnu::always_inline]] inline bool AnyStops(const float* v, int i, const Line& line,
                                            const typename lanes::Lanes<kLanes>::Doubles& index) {
    using Doubles = typename lanes::Lanes<kLanes>::Doubles;
    using Floats = typename lanes::Lanes<kLanes>::Floats;
    using Mask = decltype(Doubles{} < Doubles{});
    Mask all{}, any{};
    for (int r = 0; r < 4; ++r) {
        Floats f;
        std::memcpy(&f, v + i + r * kLanes, sizeof f);
        const Doubles x = __builtin_convertvector(f, Doubles);
        Doubles level;
        line.At(index + static_cast<double>(r * kLanes), level);
        Mask m;
        if constexpr (goes == Goes::WhileBelow && up)
            m = x < level;
        else if constexpr (goes == Goes::WhileBelow)
            m = level < x;
        else if constexpr (up)
            m = x > level;
        else
            m = level > x;
        if (r == 0)
            all = any = m;
        else {
            all &= m;
            any |= m;
        }
    }
    bool stop = false;
    for (int l = 0; l < kLanes; ++l) stop |= goes == Goes::WhileBelow ? all[l] == 0 : any[l] != 0;
    return stop;
}

// The first sample of from, from + 1, .. to - 1 that stops the walk; to when
// none does.
template <int kLanes, Goes goes, class Line>
[[gnu::always_inline]] inline int WalkUpLanes(const float* v, int from, int to, double side, const Line& line) {
    constexpr int kBlock = 4 * kLanes;
    typename lanes::Lanes<kLanes>::Doubles index;
    for (int l = 0; l < kLanes; ++l) index[l] = from + l;
    int i = from;
    if (side > 0.0)
        for (; i + kBlock <= to && !AnyStops<kLanes, goes, true>(v, i, line, index); index += kBlock) i += kBlock;
    else
        for (; i + kBlock <= to && !AnyStops<kLanes, goes, false>(v, i, line, index); index += kBlock) i += kBlock;
    for (; i < to; ++i)
        if (Stops<goes>(v, i, side, line)) return i;
    return to;
}

// The first sample of from, from - 1, .. to + 1 that stops the walk; to when
// none does.
template <int kLanes, Goes goes, class Line>
[[gnu::always_inline]] inline int WalkDownLanes(const float* v, int from, int to, double side, const Line& line) {
    constexpr int kBlock = 4 * kLanes;
    typename lanes::Lanes<kLanes>::Doubles index;
    for (int l = 0; l < kLanes; ++l) index[l] = from - kBlock + 1 + l;
    int i = from;
    if (side > 0.0)
        for (; i - kBlock >= to && !AnyStops<kLanes, goes, true>(v, i - kBlock + 1, line, index); index -= kBlock)
            i -= kBlock;
    else
        for (; i - kBlock >= to && !AnyStops<kLanes, goes, false>(v, i - kBlock + 1, line, index); index -= kBlock)
            i -= kBlock;
    for (; i > to; --i)
        if (Stops<goes>(v, i, side, line)) return i;
    return to;
}

template <Goes goes, class Line>
TALVERO_FOUR_LANES int WalkUpFour(const float* v, int from, int to, double side, const Line& line) {
    return WalkUpLanes<4, goes>(v, from, to, side, line);
}
template <Goes goes, class Line>
TALVERO_FOUR_LANES int WalkDownFour(const float* v, int from, int to, double side, const Line& line) {
    return WalkDownLanes<4, goes>(v, from, to, side, line);
}
template <Goes goes, class Line>
int WalkUp(const float* v, int from, int to, double side, const Line& line) {
    return lanes::FourLanes() ? WalkUpFour<goes>(v, from, to, side, line) : WalkUpLanes<2, goes>(v, from, to, side, line);
}
template <Goes goes, class Line>
int WalkDown(const float* v, int from, int to, double side, const Line& line) {
    return lanes::FourLanes() ? WalkDownFour<goes>(v, from, to, side, line)
                              : WalkDownLanes<2, goes>(v, from, to, side, line);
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
    // The walk from the start stops at the first sample beyond the line at
    // the previous sample's time (the first sample at no line), the walk from
    // the end at the first beyond the line at the next sample's time.
    const int frontStop = beyond(i1, side * DBL_MAX)
                              ? i1
                              : WalkUp<Goes::WhileNotAbove>(v, i1 + 1, i2, side, TimeLine{-1.0, s, o, slope, intercept});
    const int backStop = beyond(i2, side * DBL_MAX)
                             ? i2
                             : WalkDown<Goes::WhileNotAbove>(v, i2 - 1, i1 - 1, side, TimeLine{1.0, s, o, slope, intercept});
    const double front = frontStop == i1 ? m_dStart : signal.GetTime(frontStop - 1);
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
    // The walks go on while the signal stays on the near side of the chord
    // raised by half the height.
    const IndexLine level{h, chordAtZero, side * m_dHeight / 2.0};
    j = WalkUp<Goes::WhileBelow>(v, j, m, side, level);
    k = WalkDown<Goes::WhileBelow>(v, k, m, side, level);
    return (k - j + 1) * signal.GetStep();
}
