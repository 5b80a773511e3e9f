// Automatic peak marking: a scan of chord areas in steps of half a peak width,
// window expansion around each candidate, then the size filter, forbidden
// zones, joining and group resolution, all steered by the timed events.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <wx/log.h>

#include "base/NumberFormat.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/PeakIndex.h"
#include "chromatogram/PeeksTable.h"
#include "chromatogram/PeeksTableInternal.h"
#include "method/CompEvent.h"

namespace {

// Trace mask of the marking's diagnostic lines (wxLog::AddTraceMask).
const char* const kTraceMask = "AutoPeek";

constexpr float kLowest = std::numeric_limits<float>::lowest();

}  // namespace

void CPeeksTable::Trace(const wxString& line) const { wxLogTrace(kTraceMask, "%s", line); }

// ---------------------------------------------------------------------------
// Chord areas and zones

float CPeeksTable::AreaAboveChord(int a, int b) const {
    if (!m_pSignal || m_pSignal->IsEmpty()) return 0.0f;
    const int n = m_pSignal->GetSize();
    a = std::max(a, 0);
    b = std::min(b, n - 1);
    if (a > b) return 0.0f;
    const float* v = m_pSignal->GetData();
    float sum;
    if (m_chordSums.active && !m_chordSums.prefix.empty()) {
        sum = static_cast<float>(m_chordSums.prefix[static_cast<size_t>(b) + 1] - m_chordSums.prefix[static_cast<size_t>(a)]);
    } else {
        double total = 0.0;
        for (int i = a; i <= b; ++i) total += v[i];
        sum = static_cast<float>(total);
    }
    const float ends = v[a] + v[b];
    const float step = static_cast<float>(m_pSignal->GetStep());
    // Trapezoid area of the samples minus the trapezoid under the chord.
    const float trapezoid = sum - ends / 2.0f;
    return static_cast<float>((trapezoid - (b - a) * 0.5 * ends) * step);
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
    if (!HasSignal()) return 0.0f;
    const int n = m_pSignal->GetSize();
    const double s = m_pSignal->GetStep();
    const int hx = peakindex::Trunc(m_dWidth / (2.0 * s));
    const float sf = static_cast<float>(s), of = static_cast<float>(m_pSignal->GetOrigin());
    const int mw = peakindex::Trunc(m_dMaxWidth / sf);
    auto area = [&](int a, int b) { return negative ? -AreaAboveChord(a, b) : AreaAboveChord(a, b); };
    auto timeOf = [&](int i) { return static_cast<float>(static_cast<float>(i) * sf + of); };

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

// ---------------------------------------------------------------------------
// Marking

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
    ChordSumsScope sums(*this);

    const int iFrom = peakindex::Ceil((from - o) / s), iTo = peakindex::Ceil((to - o) / s);
    const int hw = peakindex::Trunc(width / s / 2.0);
    if (hw < 1) return;
    int iStart = peakindex::Ceil((startTime - o) / s);
    iStart = std::max(iStart, 0);
    iStart = std::max(iStart, iFrom);
    const int iEnd = std::min(n - hw, iTo);
    if (n < iStart + hw) return;

    // Retention times of the peaks in the table, to discard a candidate too
    // close to one of them.
    std::multiset<double> times;
    for (const cmpeek& p : *this) times.insert(p.m_dTime);
    auto tooClose = [&](double rt, double distance) {
        const auto above = times.lower_bound(rt);
        if (above != times.end() && std::fabs(*above - rt) < distance) return true;
        return above != times.begin() && std::fabs(*std::prev(above) - rt) < distance;
    };

    // 2. Detection.
    float K = kLowest;
    int m = 0, w = 0, h = 0;
    bool neg = false, changed = false;
    double last = 0.0;  // retention time of the last accepted peak that is not a rider

    auto examine = [&]() {
        const bool allowed = IsMarkingAllowed(t(m - h), t(m + h));
        if (wxLog::IsAllowedTraceMask(kTraceMask)) {
            Trace(FormatC("\nAutoPeek: FIND  (%.3f-%.3f-%.3f) Width:%.5f Smax:%f", t(m - h), t(m), t(m + h), w * s, K));
            if (!allowed) Trace(FormatC("\nAutoPeek: ") + wxString::FromUTF8("ЗАПРЕЩЕНО") + FormatC(" time=%f", t(m)));
        }
        int lo = m - h, hi = m + h;
        float S = 0.0f;
        if (allowed) S = ExpandWindow(lo, hi, neg);
        const bool accepted = allowed && std::fabs(S) > m_dMinArea;
        if (wxLog::IsAllowedTraceMask(kTraceMask))
            Trace(FormatC(accepted ? "\nAutoPeek: EXPAN (%.3f-%.3f-%.3f) Smax:%.5f Width:%.5f"
                                   : "\nAutoPeek: ===== DO'NT EXPAN (%.3f-%.3f-%.3f) Smax:%.5f Width:%.5f",
                          t(lo), t(m), t(hi), static_cast<double>(S), (hi - lo) * s));
        if (!accepted) return;

        cmpeek candidate(t(lo), t(hi), GetCount(), -1, -1);
        candidate.CalcProperties(signal);
        candidate.SetRiderFlag(m_dMaxRiderArea);
        if (candidate.IsRider()) Trace(FormatC("\n  ") + wxString::FromUTF8("НАЕЗДНИК") + FormatC(" %d", GetCount()));
        if (tooClose(candidate.m_dTime, w * s)) {
            Trace(wxString::FromUTF8("\n  Отбрасываем (слишком близко с предыдущим)"));
            return;
        }
        int flags = candidate.IsRider() ? cmpeek::FlagRider : 0;
        const double distance = candidate.m_dTime - last;
        if (m_dMaxSeparation > distance) {
            flags |= cmpeek::FlagGrouped;
            Trace(FormatC("\n  ") + wxString::FromUTF8("В ГРУППУ") +
                  FormatC(" time=%f dt=%f<%f", candidate.m_dTime, distance, m_dMaxSeparation));
        } else {
            Trace(FormatC("\n  ") + wxString::FromUTF8("Отдельный") +
                  FormatC(" time=%f dt=%f>%f", candidate.m_dTime, distance, m_dMaxSeparation));
        }
        // The candidate was measured just as AddPeak would measure it.
        candidate.m_nFlags = flags;
        push_back(candidate);
        times.insert(candidate.m_dTime);
        if (!candidate.IsRider()) last = candidate.m_dTime;
    };

    for (int E = iStart + 1; E < iEnd - 1; E += hw) {
        // The peak width grows linearly with the index and has doubled at
        // the doubling time.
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
        h = w / 2;
        if (E < h + 1 || E > iEnd - h - 1) continue;
        float J = AreaAboveChord(E - h, E + h);
        if (neg) J = -J;
        if (J > 0 && J > K) {
            K = J;
            m = E;
            continue;
        }
        if (K > 0 && (E >= iEnd - h - 2 || E - m > w || J < 0 || changed)) {
            examine();
            K = kLowest;
            m = E + h;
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
