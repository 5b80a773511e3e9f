// Automatic peak marking: a scan of chord areas in steps of half a peak width,
// window expansion around each candidate, then the size filter, forbidden
// zones, joining and group resolution, all steered by the timed events.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>
#include <wx/log.h>

#include "base/NumberFormat.h"
#include "base/Parallel.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/PeakIndex.h"
#include "chromatogram/PeeksTable.h"
#include "chromatogram/PeeksTableInternal.h"
#include "method/CompEvent.h"

namespace {

// Trace mask of the marking's diagnostic lines (wxLog::AddTraceMask).
const char* const kTraceMask = "AutoPeek";

constexpr float kLowest = std::numeric_limits<float>::lowest();

// The area of samples a .. b above the chord joining v[a] and v[b], from the
// sum of the samples and the count b - a: the trapezoid area of the samples
// minus the trapezoid under the chord.
inline float ChordArea(double sum, float va, float vb, int count, float step) {
    const float ends = va + vb;
    const float trapezoid = static_cast<float>(sum) - ends / 2.0f;
    return static_cast<float>((trapezoid - count * 0.5 * ends) * step);
}

// The running sum to sample k from sums that may start further on; one
// before their start is noted as missed and given as 0.
template <class Sums>
inline double SumAt(const Sums& sums, size_t k) {
    if (k < sums.origin) {
        sums.missed = true;
        sums.wanted = std::min(sums.wanted, k);
        return 0.0;
    }
    return sums.prefix->At(k - sums.origin);
}

}  // namespace

void CPeeksTable::Trace(const wxString& line) const { wxLogTrace(kTraceMask, "%s", line); }

// ---------------------------------------------------------------------------
// Running sums

CPeeksTable::ChordSumsScope::ChordSumsScope(const CPeeksTable& table) : m_sums(table.m_chordSums) {
    if (m_sums.active || !table.HasSignal()) return;
    m_sums.active = m_owner = true;
    const SampleVector& v = table.m_pSignal->Samples();
    Buffer& buffer = ThreadBuffer();
    if (!buffer.busy) {
        // A signal with a sample that is no number has no sums.
        if (!buffer.sums.Reset(v.data(), v.size())) return;
        buffer.busy = true;
        m_buffer = &buffer;
        m_sums.prefix = &buffer.sums;
        return;
    }
    m_own = std::make_unique<CRunningSums>();
    if (m_own->Reset(v.data(), v.size())) m_sums.prefix = m_own.get();
}

// ---------------------------------------------------------------------------
// Chord areas and zones

float CPeeksTable::AreaAboveChord(int a, int b) const { return AreaAboveChordOn(m_chordSums, a, b); }

float CPeeksTable::AreaAboveChordOn(const ChordSums& chord, int a, int b) const {
    if (!m_pSignal || m_pSignal->IsEmpty()) return 0.0f;
    const int n = m_pSignal->GetSize();
    a = std::max(a, 0);
    b = std::min(b, n - 1);
    if (a > b) return 0.0f;
    const float* v = m_pSignal->GetData();
    double sum;
    if (chord.active && chord.prefix) {
        sum = SumAt(chord, static_cast<size_t>(b) + 1) - SumAt(chord, static_cast<size_t>(a));
    } else {
        sum = 0.0;
        for (int i = a; i <= b; ++i) sum += v[i];
    }
    return ChordArea(sum, v[a], v[b], b - a, static_cast<float>(m_pSignal->GetStep()));
}

namespace {

// True when x1 or x2 lies strictly inside a zone that an event of kind
// openKind opens and the next event of kind closeKind closes, or strictly
// after the opening of a zone left open.
bool InZone(const CPeeksTable::EventMap& events, int openKind, int closeKind, double x1, double x2) {
    bool open = false;
    double opened = 0.0;
    for (const auto& [key, e] : events) {
        if (e.m_nKind == openKind && !open) {
            open = true;
            opened = e.m_dTime;
        } else if (e.m_nKind == closeKind && open) {
            auto inside = [&, closed = e.m_dTime](double x) { return opened < x && x < closed; };
            if (inside(x1) || inside(x2)) return true;
            open = false;
        }
    }
    return open && (x1 > opened || x2 > opened);
}

}  // namespace

bool CPeeksTable::IsMarkingAllowed(double x1, double x2) const {
    return !InZone(m_events, evForbidMarking, evAllowMarking, x1, x2);
}

bool CPeeksTable::IsNegativeAt(double x) const { return InZone(m_events, evNegativeOn, evNegativeOff, x, x); }

// ---------------------------------------------------------------------------
// Window expansion

float CPeeksTable::ExpandWindow(int& lo, int& hi, bool negative) {
    return ExpandWindowOn(m_chordSums, m_dWidth, lo, hi, negative);
}

float CPeeksTable::ExpandWindowOn(const ChordSums& chord, double width, int& lo, int& hi, bool negative) const {
    if (!HasSignal()) return 0.0f;
    const int n = m_pSignal->GetSize();
    const double s = m_pSignal->GetStep();
    const int hx = peakindex::Trunc(width / (2.0 * s));
    const float sf = static_cast<float>(s), of = static_cast<float>(m_pSignal->GetOrigin());
    const int mw = peakindex::Trunc(m_dMaxWidth / sf);
    auto timeOf = [&](int i) { return static_cast<float>(static_cast<float>(i) * sf + of); };

    // Every sample the walks below look at lies within the max width of the
    // window (and one sample beyond): when no forbidden or negative zone
    // begins or ends there, the zone tests give the same answer everywhere.
    if (chord.active && chord.prefix && 0 <= lo && lo <= hi && hi < n) {
        const int64_t first = std::max<int64_t>(0, std::min<int64_t>(lo, int64_t{hi} - mw - 1));
        const int64_t last = std::min<int64_t>(n - 1, std::max<int64_t>(hi, int64_t{lo} + mw + 1));
        const double from = timeOf(static_cast<int>(first)), to = timeOf(static_cast<int>(last));
        const bool zoneInReach = std::any_of(m_events.begin(), m_events.end(), [&](const auto& entry) {
            const CompEvent& e = entry.second;
            const bool zoneKind = e.m_nKind == evForbidMarking || e.m_nKind == evAllowMarking ||
                                  e.m_nKind == evNegativeOn || e.m_nKind == evNegativeOff;
            return zoneKind && from <= e.m_dTime && e.m_dTime <= to;
        });
        if (!zoneInReach) {
            if (!IsMarkingAllowed(from, from)) {
                // Both walks stop at their first sample.
                const float a = AreaAboveChordOn(chord, lo, hi);
                return negative ? -a : a;
            }
            return ExpandWithoutZones(chord, lo, hi, negative, hx, mw);
        }
    }

    auto area = [&](int a, int b) { return negative ? -AreaAboveChordOn(chord, a, b) : AreaAboveChordOn(chord, a, b); };

    int L = lo, R = hi;
    float best = area(L, R);
    bool improved = true;
    while (improved) {
        improved = false;
        const int g = L, h = R;
        for (int i = 0; i < std::min(hx, g); ++i) {
            const float u = timeOf(g - i);
            if (!IsMarkingAllowed(u, u)) break;
            if (h - g + i > mw) return 0.0f;
            if (IsNegativeAt(u) != IsNegativeAt(timeOf(h))) break;
            const float a = area(g - i, h);
            if (a > best) {
                best = a;
                L = g - i;
                improved = true;
            }
        }
        for (int j = 0; j < std::min(hx, n - h); ++j) {
            const float u = timeOf(h + j);
            if (!IsMarkingAllowed(u, u)) break;
            if (h + j - g > mw) return 0.0f;
            if (IsNegativeAt(timeOf(L)) != IsNegativeAt(u)) break;
            const float a = area(L, h + j);
            if (a > best) {
                best = a;
                R = h + j;
                improved = true;
            }
        }
    }
    lo = L;
    hi = R;
    return best;
}

namespace {

// The hot loops of the expansion, built also for AVX2 processors (the same
// operations in wider registers give the same numbers). Not under
// ThreadSanitizer: the clone resolvers run while the program is being loaded,
// before the sanitizer's runtime is up, and crash there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TALVERO_WIDE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TALVERO_WIDE_CLONES
#endif

// area[k] := the chord area of the window (first + k, b), k < count, from
// sumB, the running sum to b + 1, and sums, those to first .. first + count
// - 1; negated in negative mode (sign -1).
TALVERO_WIDE_CLONES void LeftEndAreas(double sumB, const double* sums, const float* v, int first, int count, int b,
                                      float step, float sign, float* area) {
    for (int k = 0; k < count; ++k) {
        const int a = first + k;
        area[k] = sign * ChordArea(sumB - sums[k], v[a], v[b], b - a, step);
    }
}
// area[k] := the chord area of the window (a, first + k), k < count, from
// sumA, the running sum to a, and sums, those to first + 1 .. first + count.
TALVERO_WIDE_CLONES void RightEndAreas(double sumA, const double* sums, const float* v, int a, int first, int count,
                                       float step, float sign, float* area) {
    for (int k = 0; k < count; ++k) {
        const int b = first + k;
        area[k] = sign * ChordArea(sums[k] - sumA, v[a], v[b], b - a, step);
    }
}

// The lanes of v in the order of idx (clang, which builds the fuzz targets,
// has no __builtin_shuffle).
#if defined(__clang__)
template <class V, class I>
inline V ShuffleLanes(V v, I idx) {
    V r;
    for (int k = 0; k < 8; ++k) r[k] = v[idx[k]];
    return r;
}
#define TALVERO_SHUFFLE(v, idx) ShuffleLanes(v, idx)
#else
#define TALVERO_SHUFFLE(v, idx) __builtin_shuffle(v, idx)
#endif

// Where a walk over count areas that keeps each area above the best so far
// ends: the position of the largest area, the first one the walk meets when
// several are as large (the walk goes from the last area to the first when
// backwards is set), and -1 when no area is above best. best becomes the area
// kept. Eight lanes keep the largest area of their positions and where it
// lies (its first position or, backwards, its last); the lanes holding the
// largest area of all then name the position. The array has room for count
// rounded up to sixteen areas.
TALVERO_WIDE_CLONES int WalkToLargest(float* area, int count, bool backwards, float& best) {
    using Floats = float __attribute__((vector_size(32)));
    using Ints = int __attribute__((vector_size(32)));
    if (count <= 0) return -1;
    const int padded = (count + 15) / 16 * 16;
    std::fill(area + count, area + padded, -std::numeric_limits<float>::infinity());  // never kept
    // Two sets of lanes, for positions 0-7 and 8-15 of every sixteen, so that
    // neither waits for the other.
    Floats top, top2;
    for (int k = 0; k < 8; ++k) top[k] = top2[k] = best;
    Ints at = Ints{} - 1, at2 = at, position = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < padded; i += 16, position += 16) {
        Floats x, x2;
        std::memcpy(&x, area + i, sizeof x);
        std::memcpy(&x2, area + i + 8, sizeof x2);
        const Ints take = backwards ? x >= top : x > top;
        const Ints take2 = backwards ? x2 >= top2 : x2 > top2;
        top = take ? x : top;
        at = take ? position : at;
        top2 = take2 ? x2 : top2;
        at2 = take2 ? position + 8 : at2;
    }
    // Lane by lane the larger area, and of two as large the position the
    // walk meets first.
    const Ints second = (top2 > top) | ((top2 == top) & (backwards ? at2 > at : at2 < at));
    top = second ? top2 : top;
    at = second ? at2 : at;
    // The largest of the lanes (the same value in any order of comparing).
    Floats m = top;
    for (const Ints& swap : {Ints{4, 5, 6, 7, 0, 1, 2, 3}, Ints{2, 3, 0, 1, 6, 7, 4, 5}, Ints{1, 0, 3, 2, 5, 4, 7, 6}}) {
        const Floats other = TALVERO_SHUFFLE(m, swap);
        m = other > m ? other : m;
    }
    const float largest = m[0];
    if (!(largest > best)) return -1;
    // Of the lanes holding it, the position the walk meets first.
    Ints where = top == largest ? at : Ints{} + (backwards ? -1 : std::numeric_limits<int>::max());
    for (const Ints& swap : {Ints{4, 5, 6, 7, 0, 1, 2, 3}, Ints{2, 3, 0, 1, 6, 7, 4, 5}, Ints{1, 0, 3, 2, 5, 4, 7, 6}}) {
        const Ints other = TALVERO_SHUFFLE(where, swap);
        where = (backwards ? other > where : other < where) ? other : where;
    }
    best = area[where[0]];
    return where[0];
}

// The windows a walk has measured with its other end where it is now; all of
// them are no larger than the best area, so a later walk from the same other
// end needs only the windows beyond them.
struct Walked {
    int end = -1;  // the other end; -1 none
    int from = 0, to = -1;

    // The part of first .. last not measured yet with the other end at end,
    // as first .. last; and the record extended to it.
    void Remaining(int otherEnd, int& first, int& last) {
        if (otherEnd != end || last < from || first > to + 1) {
            end = otherEnd;
            from = first;
            to = last;
            return;
        }
        const int oldFrom = from, oldTo = to;
        from = std::min(from, first);
        to = std::max(to, last);
        if (first < oldFrom) last = std::min(last, oldFrom - 1);  // the part before
        else first = std::max(first, oldTo + 1);                  // the part after
    }
};

// The sum of v[0 .. count - 1] in double precision, for samples whose sums
// are exact in any order: eight lanes side by side.
TALVERO_WIDE_CLONES double ExactSum(const float* v, int count) {
    double lanes[8] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] += v[i + k];
    double sum = 0.0;
    for (double lane : lanes) sum += lane;
    for (; i < count; ++i) sum += v[i];
    return sum;
}

// Markings of signals this long share their work among the processors, in
// this many parts (0: one per processor).
std::atomic<int> g_partsFrom{CPeeksTable::kPartsFrom};
std::atomic<int> g_parts{0};

}  // namespace

float CPeeksTable::ExpandWithoutZones(const ChordSums& chord, int& lo, int& hi, bool negative, int hx, int mw) const {
    const int n = m_pSignal->GetSize();
    const float* v = m_pSignal->GetData();
    CRunningSums& sums = *chord.prefix;
    const size_t origin = chord.origin;
    const float sf = static_cast<float>(m_pSignal->GetStep());
    const float sign = negative ? -1.0f : 1.0f;
    // The areas of one walk, in an array of the thread kept from one
    // expansion to the next.
    thread_local std::vector<float> area;
    if (area.size() < static_cast<size_t>(std::max(hx, 0)) + 16) area.resize(static_cast<size_t>(std::max(hx, 0)) + 16);

    // The running sums to from .. from + count - 1 (none when the walk has
    // no window left to measure).
    auto span = [&](int from, int count) {
        return count > 0 ? sums.Span(static_cast<size_t>(from) - origin, static_cast<size_t>(count)) : nullptr;
    };

    int L = lo, R = hi;
    float best = sign * ChordArea(SumAt(chord, static_cast<size_t>(R) + 1) - SumAt(chord, static_cast<size_t>(L)), v[L], v[R], R - L, sf);
    Walked leftWalk, rightWalk;
    bool improved = true;
    while (improved) {
        improved = false;
        const int g = L, h = R;
        // Left: windows (g - i, h) for i = 0 .. min(hx, g) - 1, the widest
        // last; one wider than the max width ends the expansion with nothing.
        const int left = std::min(hx, g);
        if (left > 0 && int64_t{h} - g + left - 1 > mw) return 0.0f;
        if (left > 0) {
            int first = g - left + 1, last = g;
            leftWalk.Remaining(h, first, last);
            const int count = last - first + 1;
            if (count > 0 && static_cast<size_t>(first) < origin) {
                chord.missed = true;
                chord.wanted = std::min(chord.wanted, static_cast<size_t>(first));
                return 0.0f;
            }
            const double sumB = SumAt(chord, static_cast<size_t>(h) + 1);
            LeftEndAreas(sumB, span(first, count), v, first, count, h, sf, sign, area.data());
            if (const int k = WalkToLargest(area.data(), count, true, best); k >= 0) {
                L = first + k;
                improved = true;
            }
        }
        // Right: windows (L, h + j) for j = 0 .. min(hx, n - h) - 1.
        const int right = std::min(hx, n - h);
        if (right > 0 && int64_t{h} - g + right - 1 > mw) return 0.0f;
        if (right > 0) {
            int first = h, last = h + right - 1;
            rightWalk.Remaining(L, first, last);
            const int count = last - first + 1;
            const double sumA = SumAt(chord, static_cast<size_t>(L));
            if (chord.missed) return 0.0f;
            RightEndAreas(sumA, span(first + 1, count), v, L, first, count, sf, sign, area.data());
            if (const int k = WalkToLargest(area.data(), count, false, best); k >= 0) {
                R = first + k;
                improved = true;
            }
        }
    }
    lo = L;
    hi = R;
    return best;
}

// ---------------------------------------------------------------------------
// Marking

void CPeeksTable::SetPartsFrom(int samples, int parts) {
    g_partsFrom = samples;
    g_parts = parts;
}

void CPeeksTable::AutoPeek(double width, double maxSeparation, double doublingTime, double maxRiderArea,
                           double maxWidth, double minHeight, double minArea, double startTime, double from,
                           double to) {
    // 1. The peaks of the range go.
    ClearRange(from, to);
    if (!m_pSignal || m_pSignal->GetSize() < 3) return;
    m_dWidth = width;
    m_dMaxSeparation = maxSeparation;
    m_dDoublingTime = doublingTime;
    m_dMaxRiderArea = maxRiderArea;
    m_dMaxWidth = maxWidth;
    m_dMinHeight = minHeight;
    m_dMinArea = minArea;
    m_dStartTime = startTime;

    const CLattice& signal = *m_pSignal;
    const int n = signal.GetSize();
    const double o = signal.GetOrigin(), s = signal.GetStep();
    if (!(s > 0.0)) return;
    auto t = [&](int i) { return signal.GetTime(i); };
    // The trace lines are only made when someone reads them.
    const bool tracing = wxLog::IsAllowedTraceMask(kTraceMask);

    const int iFrom = peakindex::Ceil((from - o) / s), iTo = peakindex::Ceil((to - o) / s);
    const int hw = peakindex::Trunc(width / s / 2.0);
    if (hw < 1) return;
    int iStart = peakindex::Ceil((startTime - o) / s);
    iStart = std::max(iStart, 0);
    iStart = std::max(iStart, iFrom);
    const int iEnd = std::min(n - hw, iTo);
    if (n < iStart + hw) return;

    // 2. Detection: a scan in steps of half a peak width, each step with the
    //    peak width there (grown linearly with the index so that it has
    //    doubled at the doubling time) and what the events before it set.
    struct Step {
        int E, w, h;
        bool neg, changed;
        double width, maxSeparation, maxRiderArea;
        float J;  // the chord area of the window E - h .. E + h, turned over for negative peaks
    };
    // The work arrays of the thread, kept from one marking to the next (a
    // marking asks the system for no memory), named by references, which
    // the parts on other threads see (a thread-local name is each thread's).
    thread_local std::vector<Step> stepsOfThread;
    std::vector<Step>& steps = stepsOfThread;
    steps.clear();
    {
        int w = 0;
        bool neg = false, changed = false;
        steps.reserve(static_cast<size_t>(std::max(0, iEnd - iStart) / hw + 1));
        for (int E = iStart + 1; E < iEnd - 1; E += hw) {
            if (m_dDoublingTime == 0.0)
                w = peakindex::Trunc(m_dWidth / s);
            else
                w = peakindex::Trunc(m_dWidth / s * (static_cast<double>(E) / m_dDoublingTime * s + 1.0));
            const double tE = t(E);
            for (const auto& [key, e] : m_events) {
                if (!(e.m_dTime < tE)) continue;
                switch (e.m_nKind) {
                    case evMaxSeparation: m_dMaxSeparation = e.m_dValue; break;
                    case evWidth: m_dWidth = e.m_dValue; break;
                    case evMaxRiderArea: m_dMaxRiderArea = e.m_dValue; break;
                    case evWidthDoubling: m_dDoublingTime = e.m_dValue; break;
                    case evNegativeOn:
                        changed = !neg;
                        neg = true;
                        break;
                    case evNegativeOff:
                        changed = neg;
                        neg = false;
                        break;
                    default: break;
                }
            }
            const int h = w / 2;
            if (E < h + 1 || E > iEnd - h - 1) continue;
            steps.push_back({E, w, h, neg, changed, m_dWidth, m_dMaxSeparation, m_dMaxRiderArea, 0.0f});
        }
    }

    ChordSumsScope sums(*this);
    MeasureScope measures(*this);

    // Retention times of the peaks in the table, to discard a candidate too
    // close to one of them.
    std::multiset<double> times;
    for (const cmpeek& p : *this) times.insert(p.m_dTime);
    auto tooClose = [&](double rt, double distance) {
        const auto above = times.lower_bound(rt);
        if (above != times.end() && std::fabs(*above - rt) < distance) return true;
        return above != times.begin() && std::fabs(*std::prev(above) - rt) < distance;
    };
    // True when every time from a to b lies closer than distance to a peak
    // in the table, with a margin far above the rounding of tooClose: then
    // a peak with its apex anywhere from a to b is too close.
    auto allTooClose = [&](double a, double b, double distance) {
        const double d = distance - 1e-9 * (1.0 + std::fabs(distance));
        double uncovered = a;  // the first time not known to be close
        for (auto it = times.upper_bound(a - d); it != times.end(); ++it) {
            if (!(*it - d < uncovered)) return false;
            uncovered = std::max(uncovered, *it + d);
            if (uncovered > b) return true;
        }
        return false;
    };

    float K = kLowest;
    int m = 0;
    double last = 0.0;  // retention time of the last accepted peak that is not a rider
    // True when the candidate at m is to be examined at the step; otherwise
    // the step may become the candidate.
    auto due = [&](const Step& step) {
        if (step.J > 0 && step.J > K) {
            K = step.J;
            m = step.E;
            return false;
        }
        return K > 0 && (step.E >= iEnd - step.h - 2 || step.E - m > step.w || step.J < 0 || step.changed);
    };

    // What the expansion of the candidate at m made of it.
    struct Expansion {
        bool allowed = false;
        int lo = 0, hi = 0;
        float area = 0.0f;
    };
    // The measures of a peak's bounds taken ahead (they depend on the bounds
    // only): what MeasurePeak and the width at half height would find.
    struct Measured {
        double baseStart = 0.0, baseEnd = 0.0, height = 0.0, area = 0.0, time = 0.0, asymmetry = 0.0;
        double halfWidth = 0.0;
        bool asymmetryMeasured = false;
    };
    // The candidate at m after its expansion at the step: kept when its area
    // is large enough and it is not too close to a peak found before.
    // measured, when given, holds the measures of its bounds.
    auto settle = [&](const Step& step, const Expansion& x, const Measured* measured) {
        const bool accepted = x.allowed && std::fabs(x.area) > m_dMinArea;
        if (tracing)
            Trace(FormatC(accepted ? "\nAutoPeek: EXPAN (%.3f-%.3f-%.3f) Smax:%.5f Width:%.5f"
                                   : "\nAutoPeek: ===== DO'NT EXPAN (%.3f-%.3f-%.3f) Smax:%.5f Width:%.5f",
                          t(x.lo), t(m), t(x.hi), static_cast<double>(x.area), (x.hi - x.lo) * s));
        if (!accepted) return;
        // The apex of a peak lies within its bounds: one that would be
        // dropped as too close wherever its apex lies is not measured (the
        // trace tells of it as of any other).
        if (!tracing && m_chordSums.prefix && allTooClose(t(x.lo), t(x.hi), step.w * s)) return;

        cmpeek candidate(t(x.lo), t(x.hi), GetCount(), -1, -1);
        if (measured && m_measures.cache) {
            // MeasurePeak finds them.
            const Measured& a = *measured;
            const double start = candidate.m_dStart, end = candidate.m_dEnd;
            m_measures.cache->properties.try_emplace(MeasureCache::MakeKey(start, end, a.baseStart, a.baseEnd),
                                                     MeasureCache::Properties{a.height, a.area, a.time, a.asymmetry,
                                                                              a.asymmetryMeasured});
            m_measures.cache->halfWidths.try_emplace(MeasureCache::MakeKey(start, end, a.time, a.height), a.halfWidth);
        }
        MeasurePeak(candidate);
        candidate.SetRiderFlag(step.maxRiderArea);
        if (tracing && candidate.IsRider())
            Trace(FormatC("\n  ") + wxString::FromUTF8("НАЕЗДНИК") + FormatC(" %d", GetCount()));
        if (tooClose(candidate.m_dTime, step.w * s)) {
            if (tracing) Trace(wxString::FromUTF8("\n  Отбрасываем (слишком близко с предыдущим)"));
            return;
        }
        int flags = candidate.IsRider() ? cmpeek::FlagRider : 0;
        const double distance = candidate.m_dTime - last;
        if (step.maxSeparation > distance) {
            flags |= cmpeek::FlagGrouped;
            if (tracing)
                Trace(FormatC("\n  ") + wxString::FromUTF8("В ГРУППУ") +
                      FormatC(" time=%f dt=%f<%f", candidate.m_dTime, distance, step.maxSeparation));
        } else if (tracing) {
            Trace(FormatC("\n  ") + wxString::FromUTF8("Отдельный") +
                  FormatC(" time=%f dt=%f>%f", candidate.m_dTime, distance, step.maxSeparation));
        }
        // The candidate was measured just as AddPeak would measure it.
        candidate.m_nFlags = flags;
        push_back(candidate);
        times.insert(candidate.m_dTime);
        if (!candidate.IsRider()) last = candidate.m_dTime;
    };

    const int parts = g_parts > 0 ? g_parts.load() : parallel::Parts();
    if (!tracing && parts > 1 && n >= g_partsFrom && m_chordSums.prefix && m_chordSums.prefix->Exact()) {
        // The scan and the expansions shared among the processors. The sums
        // are exact: a window's sum has the same bits in any order of adding,
        // and sums a part makes from its own first sample give every chord
        // area the bits the whole signal's sums give it.
        const float* v = signal.GetData();
        const float sf = static_cast<float>(s);
        // job(first, end) for each of perPart stretches of items 0 .. count -
        // 1 per part (several, so that a part that ends early takes another).
        auto share = [&](size_t count, int perPart, auto&& job) {
            const size_t stretches = static_cast<size_t>(parts) * static_cast<size_t>(perPart);
            parallel::For(static_cast<int>(stretches), [&](int stretch) {
                const size_t first = count * static_cast<size_t>(stretch) / stretches;
                const size_t end = count * static_cast<size_t>(stretch + 1) / stretches;
                if (first < end) job(first, end);
            });
        };
        // The chord areas of the steps' windows ...
        share(steps.size(), 1, [&](size_t first, size_t end) {
            for (size_t k = first; k < end; ++k) {
                Step& step = steps[k];
                const int a = std::max(step.E - step.h, 0), b = std::min(step.E + step.h, n - 1);
                const float J = a > b ? 0.0f : ChordArea(ExactSum(v + a, b - a + 1), v[a], v[b], b - a, sf);
                step.J = step.neg ? -J : J;
            }
        });
        // ... the candidates they give, each with the step that examines it ...
        struct Candidate {
            int m;
            const Step* step;
        };
        thread_local std::vector<Candidate> candidatesOfThread;
        std::vector<Candidate>& candidates = candidatesOfThread;
        candidates.clear();
        for (const Step& step : steps) {
            if (!due(step)) continue;
            candidates.push_back({m, &step});
            K = kLowest;
            m = step.E + step.h;
        }
        // ... their expansions, and the measures of those large enough ...
        struct Found {
            Expansion x;
            bool large = false;
            Measured measured;
        };
        thread_local std::vector<Found> foundOfThread;
        std::vector<Found>& found = foundOfThread;
        found.assign(candidates.size(), Found{});
        const int64_t mw = peakindex::Trunc(m_dMaxWidth / sf);
        share(candidates.size(), 4, [&](size_t first, size_t end) {
            // The stretch's sums start a little before its first window; an
            // expansion that reaches further back is made again on sums
            // starting further back, at the latest where no expansion of its
            // window can reach (its end less the max width).
            thread_local CRunningSums own;
            ChordSums chord;
            chord.prefix = &own;
            chord.active = true;
            auto startAt = [&](int64_t origin) {
                origin = std::clamp<int64_t>(origin, 0, n - 1);
                own.ResetExact(v + origin, static_cast<size_t>(n - origin));
                chord.origin = static_cast<size_t>(origin);
            };
            startAt(int64_t{candidates[first].m} - 5 * int64_t{candidates[first].step->h});
            const Found* previous = nullptr;
            for (size_t k = first; k < end; ++k) {
                const int cm = candidates[k].m;
                const Step& step = *candidates[k].step;
                Found& f = found[k];
                f.x = {IsMarkingAllowed(t(cm - step.h), t(cm + step.h)), cm - step.h, cm + step.h};
                if (!f.x.allowed) continue;
                f.x.area = ExpandWindowOn(chord, step.width, f.x.lo, f.x.hi, step.neg);
                const int64_t farthest = std::min<int64_t>(int64_t{cm} - step.h, int64_t{cm} + step.h - mw - 1);
                for (int64_t margin = 8 * int64_t{step.h}; chord.missed; margin *= 4) {
                    startAt(std::max(farthest, static_cast<int64_t>(chord.wanted) - margin));
                    chord.missed = false;
                    chord.wanted = SIZE_MAX;
                    f.x.lo = cm - step.h;
                    f.x.hi = cm + step.h;
                    f.x.area = ExpandWindowOn(chord, step.width, f.x.lo, f.x.hi, step.neg);
                }
                f.large = std::fabs(f.x.area) > m_dMinArea;
                if (!f.large) continue;
                if (previous && previous->x.lo == f.x.lo && previous->x.hi == f.x.hi) {
                    f.measured = previous->measured;
                    continue;
                }
                cmpeek p(t(f.x.lo), t(f.x.hi), 0, -1, -1);
                p.SetBaselinesFromSignal(signal);
                f.measured.asymmetryMeasured = p.Measure(signal);
                f.measured.halfWidth = p.HalfWidthOn(signal);
                f.measured.baseStart = p.m_dBaseStart;
                f.measured.baseEnd = p.m_dBaseEnd;
                f.measured.height = p.m_dHeight;
                f.measured.area = p.m_dArea;
                f.measured.time = p.m_dTime;
                f.measured.asymmetry = p.m_dAsymmetry;
                previous = &f;
            }
        });
        // ... and, in the order of the scan, the peaks kept.
        for (size_t k = 0; k < candidates.size(); ++k) {
            m = candidates[k].m;
            settle(*candidates[k].step, found[k].x, found[k].large ? &found[k].measured : nullptr);
        }
    } else {
        for (Step& step : steps) {
            const float J = AreaAboveChord(step.E - step.h, step.E + step.h);
            step.J = step.neg ? -J : J;
            if (!due(step)) continue;
            const int h = step.h;
            const bool allowed = IsMarkingAllowed(t(m - h), t(m + h));
            if (tracing) {
                Trace(FormatC("\nAutoPeek: FIND  (%.3f-%.3f-%.3f) Width:%.5f Smax:%f", t(m - h), t(m), t(m + h),
                              step.w * s, K));
                if (!allowed) Trace(FormatC("\nAutoPeek: ") + wxString::FromUTF8("ЗАПРЕЩЕНО") + FormatC(" time=%f", t(m)));
            }
            Expansion x{allowed, m - h, m + h};
            if (allowed) x.area = ExpandWindowOn(m_chordSums, step.width, x.lo, x.hi, step.neg);
            settle(step, x, nullptr);
            K = kLowest;
            m = step.E + h;
        }
    }
    RecalcAndSort();

    // 3. Size filter. The value of a kind-4 event (max width) is in minutes,
    //    like the page's max width and every other width of the method.
    Deletions sizeFilter(*this);
    for (int i = 0; i < GetCount(); ++i) {
        cmpeek& p = (*this)[static_cast<size_t>(i)];
        if (!(from <= p.m_dTime && p.m_dTime <= to)) continue;
        for (const auto& [key, e] : m_events) {
            if (!(e.m_dTime < p.m_dStart)) continue;
            if (e.m_nKind == evMaxWidth) m_dMaxWidth = e.m_dValue;
            else if (e.m_nKind == evMinHeight) m_dMinHeight = e.m_dValue;
            else if (e.m_nKind == evMinArea) m_dMinArea = e.m_dValue;
        }
        if (m_dMinHeight > p.m_dHeight || m_dMinArea > std::fabs(p.m_dArea)) sizeFilter.Delete(i, false);
    }
    sizeFilter.Finish();
    RecalcAndSort();

    // 4. Forbidden zones: peaks starting inside one go, their neighbours keep
    //    their bounds.
    bool forbid = false;
    Deletions forbidden(*this);
    for (int i = 0; i < GetCount(); ++i) {
        const cmpeek& p = (*this)[static_cast<size_t>(i)];
        if (!(from <= p.m_dTime && p.m_dTime <= to)) continue;
        for (const auto& [key, e] : m_events) {
            if (!(e.m_dTime < p.m_dStart)) continue;
            if (e.m_nKind == evForbidMarking) forbid = true;
            else if (e.m_nKind == evAllowMarking) forbid = false;
        }
        if (forbid) forbidden.Delete(i, true);
    }
    forbidden.Finish();
    RecalcAndSort();

    // 5. Joining: the peaks of a joining zone merge into its first peak.
    bool join = false;
    int head = -1, previous = -1;
    Deletions joined(*this);
    for (int k = 0; k < GetCount(); ++k) {
        cmpeek& p = (*this)[static_cast<size_t>(k)];
        if (!(from <= p.m_dTime && p.m_dTime <= to)) {
            previous = k;
            continue;
        }
        double closed = 0.0;
        for (const auto& [key, e] : m_events) {
            if (!(e.m_dTime < p.m_dTime)) continue;
            if (e.m_nKind == evJoinPeaks) {
                join = true;
            } else if (e.m_nKind == evEndJoin) {
                join = false;
                closed = e.m_dTime;
            }
        }
        if (!join) {
            head = -1;
            previous = k;
            continue;
        }
        // A joining zone closed between the two peaks starts a new head.
        if (previous >= 0 && closed > (*this)[static_cast<size_t>(previous)].m_dTime) head = -1;
        if (head == -1) {
            head = k;
            previous = k;
            continue;
        }
        if (p.m_nLeft == -1) p.m_nLeft = head;
        joined.Delete(k, false);
    }
    joined.Finish();

    // 6. Groups on common baselines, 7. the final measures.
    ResolveGroups(from, to);
    Recalculate();
}
