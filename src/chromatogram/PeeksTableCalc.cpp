// Everything a peak measures, group resolution, noise and drift.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "chromatogram/Filters.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/PeakIndex.h"
#include "chromatogram/PeeksTable.h"
#include "chromatogram/PeeksTableInternal.h"
#include "method/CompEvent.h"

namespace {

// Strict order of bounds with NaNs last.
bool BoundLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

}  // namespace

void CPeeksTable::Recalculate() {
    if (!HasSignal()) return;
    const CLattice& signal = *m_pSignal;
    RepairLinks();
    const int n = GetCount();
    auto at = [this](int i) -> cmpeek& { return (*this)[static_cast<size_t>(i)]; };

    // 1. Common baselines: every chain lies on the line from its head's start
    //    to its last peak's end.
    for (int head = 0; head < n; ++head) {
        if (at(head).m_nRight < 0 || at(head).m_nLeft >= 0) continue;
        int last = head;
        while (at(last).m_nRight >= 0) last = at(last).m_nRight;
        const double c = at(head).m_dStart, d = at(last).m_dEnd;
        for (int i = head; i >= 0; i = at(i).m_nRight) at(i).SetBaselineFromLine(c, d, signal);
    }

    // 2. Single-peak properties.
    for (cmpeek& p : *this) MeasurePeak(p);

    // 3. Riders: every peak lying inside another (start >= its start, end <=
    //    its end) has its area subtracted from the outer one's, in index order
    //    of the outer and then the inner peak, with the areas as they stand at
    //    that moment. Only peaks starting within the outer one's span are
    //    examined.
    std::vector<int> byStart(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) byStart[static_cast<size_t>(i)] = i;
    std::stable_sort(byStart.begin(), byStart.end(), [&](int a, int b) { return BoundLess(at(a).m_dStart, at(b).m_dStart); });
    std::vector<int> inner;
    for (int i = 0; i < n; ++i) {
        const double start = at(i).m_dStart, end = at(i).m_dEnd;
        if (std::isnan(start) || std::isnan(end)) continue;
        auto pos = std::lower_bound(byStart.begin(), byStart.end(), start,
                                    [&](int j, double value) { return BoundLess(at(j).m_dStart, value); });
        inner.clear();
        for (; pos != byStart.end() && at(*pos).m_dStart <= end; ++pos)
            if (*pos != i && at(*pos).m_dEnd <= end) inner.push_back(*pos);
        std::sort(inner.begin(), inner.end());
        for (int j : inner) at(i).m_dArea -= at(j).m_dArea;
    }

    // 4. Negative peaks.
    for (cmpeek& p : *this)
        if (p.m_dArea < 0.0) {
            p.m_dArea = -p.m_dArea;
            p.m_nFlags |= cmpeek::FlagNegative;
        }

    // 5. Plates and width at half height.
    for (cmpeek& p : *this) MeasureShape(p);
}

void CPeeksTable::MeasurePeak(cmpeek& peak) const {
    const CLattice& signal = *m_pSignal;
    MeasureCache* cache = m_measures.cache;
    if (!cache || signal.GetSize() < 2) {
        peak.CalcProperties(signal);
        return;
    }
    if (peak.m_nLeft < 0 && peak.m_nRight < 0) peak.SetBaselinesFromSignal(signal);
    const auto [it, added] = cache->properties.try_emplace(
        MeasureCache::MakeKey(peak.m_dStart, peak.m_dEnd, peak.m_dBaseStart, peak.m_dBaseEnd));
    MeasureCache::Properties& m = it->second;
    if (added) {
        m.asymmetryMeasured = peak.Measure(signal);
        m.height = peak.m_dHeight;
        m.area = peak.m_dArea;
        m.time = peak.m_dTime;
        m.asymmetry = peak.m_dAsymmetry;
        return;
    }
    peak.m_dHeight = m.height;
    peak.m_dArea = m.area;
    peak.m_dTime = m.time;
    if (m.asymmetryMeasured) peak.m_dAsymmetry = m.asymmetry;
}

void CPeeksTable::MeasureShape(cmpeek& peak) const {
    const CLattice& signal = *m_pSignal;
    MeasureCache* cache = m_measures.cache;
    if (!cache || peak.IsEmpty()) {
        peak.CalcPlatesAndHalfWidth(signal);
        return;
    }
    peak.CalcPlates();
    const auto [it, added] = cache->halfWidths.try_emplace(
        MeasureCache::MakeKey(peak.m_dStart, peak.m_dEnd, peak.m_dTime, peak.m_dHeight));
    if (added) it->second = peak.HalfWidthOn(signal);
    peak.m_dHalfWidth = it->second;
}

// ---------------------------------------------------------------------------
// Groups

void CPeeksTable::ResolveGroups(double from, double to) {
    ChordSumsScope sums(*this);
    bool open = false;
    int first = -1, last = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const cmpeek& p = (*this)[static_cast<size_t>(i)];
        if (!(from <= p.m_dTime && p.m_dTime <= to)) continue;
        // A group never reaches back before the range.
        if (first < 0) first = i;
        if (p.IsGrouped()) {
            last = i;
            open = true;
        } else {
            if (open) ResolveGroup(first, last);
            open = false;
            first = i;
        }
    }
    if (open) ResolveGroup(first, last);
}

void CPeeksTable::ResolveGroup(int first, int last) {
    if (!HasSignal()) return;
    ChordSumsScope sums(*this);
    // A group that splits is resolved part by part, the earlier part first.
    std::vector<std::pair<int, int>> pending{{first, last}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        ResolveOneGroup(a, b, pending);
    }
}

bool CPeeksTable::JoiningAt(double t) const {
    bool joining = false;
    for (const auto& [key, e] : m_events)
        if ((e.m_nKind == evJoinPeaks || e.m_nKind == evEndJoin) && e.m_dTime < t) joining = e.m_nKind == evJoinPeaks;
    return joining;
}

void CPeeksTable::ResolveOneGroup(int a, int b, std::vector<std::pair<int, int>>& pending) {
    const int count = GetCount();
    if (a >= b || a < 0 || b >= count) return;
    const CLattice& signal = *m_pSignal;
    const int n = signal.GetSize();
    const double o = signal.GetOrigin(), s = signal.GetStep();
    const float* v = signal.GetData();
    auto at = [this](int i) -> cmpeek& { return (*this)[static_cast<size_t>(i)]; };
    auto sampleOf = [&](double t) { return std::clamp(peakindex::Trunc((t - o) / s), 0, n - 1); };

    // The group's window, grown as far as the area above its chord grows.
    int lo = sampleOf(at(a).m_dStart), hi = sampleOf(at(b).m_dEnd);
    ExpandWindow(lo, hi, false);
    if (hi <= lo) return;

    // Where the signal drops below the common baseline: the peak whose end
    // lies furthest below the chord, measured as a slope from the start.
    const float slope = (v[hi] - v[lo]) / static_cast<float>(hi - lo);
    int cut = -1;
    float lowest = slope;
    for (int i = a; i < b; ++i) {
        const int e = sampleOf(at(i).m_dEnd);
        if (e <= lo) continue;
        const float si = (v[e] - v[lo]) / static_cast<float>(e - lo);
        if (si < lowest) {
            lowest = si;
            cut = i;
        }
    }
    if (cut != -1) {
        pending.emplace_back(cut + 1, b);
        pending.emplace_back(a, cut);
        return;
    }

    int A = -1, B = -1;
    for (int i = a; i <= b; ++i)
        if (!at(i).IsRider()) {
            if (A < 0) A = i;
            B = i;
        }
    if (at(a).IsRider() && A >= 0) at(A).m_dStart = signal.GetTime(lo);
    if (at(b).IsRider() && B >= 0) at(B).m_dEnd = signal.GetTime(hi);
    if (A < 0 || A == B) return;
    at(A).m_dStart = signal.GetTime(lo);
    at(A).m_nFlags |= cmpeek::FlagGrouped;
    at(B).m_dEnd = signal.GetTime(hi);

    // The main peaks form one chain; riders are unlinked and keep their bounds.
    std::vector<int> nextMain(static_cast<size_t>(b - a + 1), -1);
    for (int i = B, next = -1; i >= a; --i) {
        nextMain[static_cast<size_t>(i - a)] = next;
        if (!at(i).IsRider()) next = i;
    }
    int previousMain = -1;
    for (int i = a; i <= b; ++i) {
        cmpeek& p = at(i);
        if (p.IsRider()) {
            p.m_nLeft = p.m_nRight = -1;
            continue;
        }
        const int right = i < B ? nextMain[static_cast<size_t>(i - a)] : -1;
        p.m_nLeft = previousMain;
        p.m_nRight = right;
        if (previousMain >= 0) at(previousMain).m_nRight = i;
        previousMain = i;
        if (right < 0) continue;
        cmpeek& r = at(right);
        r.m_nLeft = i;
        if (p.m_dStart > r.m_dStart) {
            r.m_dStart = p.m_dEnd;
        } else if (p.m_dEnd > r.m_dEnd) {
            p.m_dEnd = r.m_dStart;
        } else {
            // The boundary goes to the lowest sample between the two apexes,
            // outside joining zones.
            const int p1 = sampleOf(p.m_dTime), p2 = sampleOf(r.m_dTime);
            float valley = FLT_MAX;
            int position = -1;
            for (int k = p1; k <= p2; ++k) {
                if (JoiningAt(signal.GetTime(k))) continue;
                if (v[k] < valley) {
                    valley = v[k];
                    position = k;
                }
            }
            if (position < 0 || position == p1)  // no sample outside joining: the boundary stays at the end
                r.m_dStart = p.m_dEnd;
            else if (position == p2)
                p.m_dEnd = r.m_dStart;
            else
                p.m_dEnd = r.m_dStart = signal.GetTime(position);
        }
    }
}

// ---------------------------------------------------------------------------
// Noise and drift

void CPeeksTable::NoiseAndDrift(const CLattice& signal, double& noise, double& drift) {
    noise = drift = 0.0;
    const int n = signal.GetSize();
    const double s = signal.GetStep();
    if (!(s > 0.0)) return;
    // Ten seconds on each side.
    const double half = std::floor(0.16666666666666666 / s);
    if (2.0 * half + 1.0 >= n) return;
    const int k = static_cast<int>(half);
    CLattice average;
    average.SetTimeScale(s, signal.GetOrigin());
    average.SetSize(n);
    FilterMovingAverage(average.GetData(), signal.GetData(), n, k);
    double slope = 0.0, intercept = 0.0;
    signal.LeastSquaresLine(slope, intercept);
    if (slope == 0.0 && intercept == 0.0) return;
    drift = std::fabs(slope * 60.0);
    const float* v = signal.GetData();
    const float* m = average.GetData();
    for (int i = 0; i < n; ++i) noise = std::max(noise, std::fabs(static_cast<double>(v[i]) - m[i]));
}

void CPeeksTable::CalcNoiseDrift(double& noise, double& drift) const {
    noise = drift = 0.0;
    if (!empty() || !m_pSignal) return;
    NoiseAndDrift(*m_pSignal, noise, drift);
}

void CPeeksTable::CalcNoiseDriftInRange(double from, double to, double& noise, double& drift) const {
    noise = drift = 0.0;
    if (!m_pSignal) return;
    const double s = m_pSignal->GetStep();
    if (!(s > 0.0)) return;
    // The range is kept to the samples the signal has.
    int first = peakindex::Floor((from - m_pSignal->GetOrigin()) / s);
    int count = peakindex::Floor((to - from) / s);
    if (first < 0) {
        count += first;
        first = 0;
    }
    count = std::min(count, m_pSignal->GetSize() - first);
    if (count <= 0) return;
    CLattice part;
    m_pSignal->CopyRange(part, first, count);
    NoiseAndDrift(part, noise, drift);
}
