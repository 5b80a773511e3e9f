// Identification of the peaks after the method's components: by retention
// time, with reference peaks that scale the time axis, or by linear or
// logarithmic retention indices between reference peaks.
#include <cmath>

#include "base/StringTable.h"
#include "base/NumberFormat.h"
#include "chromatogram/Chromatogram.h"

namespace {

// Sums and differences below this count as zero.
constexpr double kTiny = 1e-50;



// Setting and removing the parameter both go through this one name, so they cannot drift apart.
const wxString& IndexParam() {
    static const wxString name = U("Индекс");
    return name;
}

bool InRange(double time, double from, double to) { return from <= time && time <= to; }

// The time lies within window percent of the expected time (the edge included).
bool InTimeWindow(double expected, double time, double windowPercent) {
    // The window is relative: at an expected time of 10 and 5 percent, peaks from 9.5 to 10.5 are
    // accepted.
    return std::fabs(expected - time) <= expected * windowPercent / 100.0;
}

// A peak that identification may name: measured (not external), in the
// range and not named yet.
bool IsFree(const cmpeek& p, double from, double to) {
    // The test for an empty name makes a peak go to one component only, and it relies on the old
    // names having been cleared first.
    return !p.IsEmpty() && p.m_strName.empty() && InRange(p.m_dTime, from, to);
}

// Among the peaks that accept takes, the one of the smallest distance (the
// first of equal distances); nullptr when there is none.
template <class Accept, class Distance>
cmpeek* NearestPeak(CPeeksTable& peaks, Accept accept, Distance distance) {
    // The pointer leads into the table itself, so the caller names the peak through it. It must be
    // used before peaks are added or deleted.
    cmpeek* best = nullptr;
    double bestDistance = 0.0;
    for (cmpeek& p : peaks) {
        if (!accept(p)) continue;
        const double d = distance(p);
        if (!best || d < bestDistance) {
            best = &p;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

// Without a method, or with a way of identification not listed here, the names stay as they are.
void CChromatogram::Identify(double from, double to) {
    if (!m_bMethodLoaded) return;
    switch (m_method.m_calcPage.m_nIdentBy) {
        case IdentByTime: IdentifyByTime(from, to); break;
        case IdentByLinearIndex:
        case IdentByLogIndex: IdentifyByIndex(from, to); break;
        default: break;
    }
}

// Works in three steps: clear the names in the range, let the reference components claim peaks and
// set the time scale, then give the other components the nearest free peak. Components are served
// in method order, so when two want the same peak, the earlier one gets it.
void CChromatogram::IdentifyByTime(double from, double to) {
    if (!m_bMethodLoaded) return;
    for (cmpeek& p : m_peaks)
        if (!p.IsEmpty() && InRange(p.m_dTime, from, to)) p.m_strName.clear();
    // The reference pass takes no range: it looks at the whole chromatogram and may name peaks
    // outside from and to.
    IdentifyReferencePeaks();

    const CMtdComponents& calc = m_method.m_calcPage;
    const double tm = calc.m_dDeadTime;
    for (const CComponent& c : calc.m_components) {
        if (c.m_bReference) continue;
        // Only the time after the dead time is stretched. With a dead time of 1, a retention time
        // of 5 and a scale of 1.1, the peak is expected at 4 * 1.1 + 1 = 5.4.
        const double expected = (c.m_dRetTime - tm) * m_dTimeScale + tm;
        cmpeek* best = NearestPeak(
            m_peaks,
            [&](const cmpeek& p) { return IsFree(p, from, to) && InTimeWindow(expected, p.m_dTime, c.m_dWindow); },
            [&](const cmpeek& p) { return std::fabs(expected - p.m_dTime); });
        if (best) {
            best->m_strName = c.m_strName;
            best->m_nReference = 0;
        }
    }
}

void CChromatogram::IdentifyReferencePeaks() {
    // A scale of 1 leaves the method's times unchanged, and it stays so when no reference peak is
    // found.
    m_dTimeScale = 1.0;
    if (!m_bMethodLoaded) return;
    const CMtdComponents& calc = m_method.m_calcPage;
    const double tm = calc.m_dDeadTime;
    double peakOffsets = 0.0, componentOffsets = 0.0;
    for (int k = 0; k < calc.GetComponentCount(); ++k) {
        const CComponent& c = *calc.GetComponent(k);
        if (!c.m_bReference) continue;
        int chosen = -1;
        if (calc.m_nRefIdentBy == RefByNumber) {
            // The component's place in the method is taken as the peak's index: component 2 gets
            // peak 2. The time window is not checked here.
            if (k < m_peaks.GetCount() && !m_peaks[static_cast<size_t>(k)].IsEmpty()) chosen = k;
        } else if (calc.m_nRefIdentBy >= RefByHeight && calc.m_nRefIdentBy <= RefByTime) {
            // The first of equally good peaks wins.
            double bestScore = 0.0;
            for (int i = 0; i < m_peaks.GetCount(); ++i) {
                const cmpeek& p = m_peaks[static_cast<size_t>(i)];
                if (p.IsEmpty() || !InTimeWindow(c.m_dRetTime, p.m_dTime, c.m_dWindow)) continue;
                // The larger score wins in all three ways. The distance is negated for this, so
                // 0.1 (score -0.1) beats 0.3 (score -0.3). The test chosen < 0 lets the first
                // candidate in although its score may lie below the starting 0.
                const double score = calc.m_nRefIdentBy == RefByHeight ? p.m_dHeight
                                     : calc.m_nRefIdentBy == RefByArea ? p.m_dArea
                                                                       : -std::fabs(c.m_dRetTime - p.m_dTime);
                if (chosen < 0 || score > bestScore) {
                    chosen = i;
                    bestScore = score;
                }
            }
        }
        // A reference without a peak adds to neither sum, so the two sums cover the same
        // components.
        if (chosen < 0) continue;
        cmpeek& p = m_peaks[static_cast<size_t>(chosen)];
        p.m_strName = c.m_strName;
        p.m_nReference = 1;
        // The scale is the ratio of the sums. With a dead time of 1, references at 5 and 9 and
        // their peaks at 5.4 and 9.8, it is (4.4 + 8.8) / (4 + 8) = 1.1.
        peakOffsets += p.m_dTime - tm;
        componentOffsets += c.m_dRetTime - tm;
    }
    // Reference components placed at the dead time give no scale.
    if (std::fabs(peakOffsets) >= kTiny && std::fabs(componentOffsets) >= kTiny)
        m_dTimeScale = peakOffsets / componentOffsets;
}

// The order of the passes matters: reference peaks are named by time first, the indices of the
// other peaks are then computed from them, and only then can the remaining components be matched
// by index.
void CChromatogram::IdentifyByIndex(double from, double to) {
    if (!m_bMethodLoaded) return;
    for (cmpeek& p : m_peaks) {
        if (p.IsEmpty() || !InRange(p.m_dTime, from, to)) continue;
        p.m_strName.clear();
        p.m_dIndex = 0.0;
        p.RemoveDopParam(IndexParam());
        p.m_nReference = 0;
    }

    const CMtdComponents& calc = m_method.m_calcPage;
    for (const CComponent& c : calc.m_components) {
        if (!c.m_bReference) continue;
        // The method's own retention times are used here; m_dTimeScale plays no part in this way
        // of identification.
        cmpeek* best = NearestPeak(
            m_peaks,
            [&](const cmpeek& p) { return IsFree(p, from, to) && InTimeWindow(c.m_dRetTime, p.m_dTime, c.m_dWindow); },
            [&](const cmpeek& p) { return std::fabs(c.m_dRetTime - p.m_dTime); });
        if (!best) continue;
        best->m_strName = c.m_strName;
        best->m_nReference = 1;
        best->SetDopParam(IndexParam(), FormatC("%g", c.m_dIndex));
        // A reference peak takes its index from the method. ComputeRetentionIndices passes over
        // it, so this value stays.
        best->m_dIndex = c.m_dIndex;
    }

    ComputeRetentionIndices(from, to);

    for (const CComponent& c : calc.m_components) {
        if (c.m_bReference) continue;
        cmpeek* best = NearestPeak(
            m_peaks,
            [&](const cmpeek& p) {
                // Here the window is in index units, not in percent: an index of 700 with a window
                // of 5 takes 695 to 705. An index of 0 means that none could be computed.
                return IsFree(p, from, to) && p.m_dIndex != 0.0 && std::fabs(c.m_dIndex - p.m_dIndex) <= c.m_dWindow;
            },
            [&](const cmpeek& p) { return std::fabs(c.m_dIndex - p.m_dIndex); });
        if (best) {
            best->m_strName = c.m_strName;
            best->m_nReference = 0;
        }
    }
}

// Gives each unnamed or ordinary peak in the range an index interpolated between a reference
// before it and one after it. The result is kept as a number for matching and as a text parameter,
// which holds the reason when there is no index.
void CChromatogram::ComputeRetentionIndices(double from, double to) {
    if (!m_bMethodLoaded) return;
    const CMtdComponents& calc = m_method.m_calcPage;
    const bool logarithmic = calc.m_nIdentBy == IdentByLogIndex;
    const double tm = calc.m_dDeadTime;
    for (cmpeek& p : m_peaks) {
        if (p.IsEmpty() || p.m_nReference || !InRange(p.m_dTime, from, to)) continue;
        double t = p.m_dTime;

        // The nearest named reference peaks before and after it.
        const cmpeek* left = nullptr;
        const cmpeek* right = nullptr;
        // All peaks are searched, so a reference outside the range can still serve as a neighbour.
        // One at exactly the time t counts for neither side.
        for (const cmpeek& r : m_peaks) {
            if (r.IsEmpty() || !r.m_nReference || r.m_strName.empty()) continue;
            if (r.m_dTime < t && (!left || r.m_dTime > left->m_dTime)) left = &r;
            if (r.m_dTime > t && (!right || r.m_dTime < right->m_dTime)) right = &r;
        }
        const CComponent* leftComponent = left ? calc.FindComponent(left->m_strName) : nullptr;
        const CComponent* rightComponent = right ? calc.FindComponent(right->m_strName) : nullptr;
        double tL = left ? left->m_dTime : 0.0, tR = right ? right->m_dTime : 0.0;
        double iL = leftComponent ? leftComponent->m_dIndex : 0.0;
        double iR = rightComponent ? rightComponent->m_dIndex : 0.0;

        // A reference component of the method nearer by its own time takes
        // the place of the peak found.
        const CComponent* methodLeft = nullptr;
        const CComponent* methodRight = nullptr;
        for (const CComponent& c : calc.m_components) {
            if (!c.m_bReference) continue;
            if (c.m_dRetTime < t && (!methodLeft || c.m_dRetTime > methodLeft->m_dRetTime)) methodLeft = &c;
            if (c.m_dRetTime > t && (!methodRight || c.m_dRetTime < methodRight->m_dRetTime)) methodRight = &c;
        }
        // This also covers a reference that has no peak: its time and index from the method stand
        // in. When the peak found belongs to this same component, its measured time is kept.
        if (methodLeft && methodLeft != leftComponent) {
            tL = methodLeft->m_dRetTime;
            iL = methodLeft->m_dIndex;
        }
        if (methodRight && methodRight != rightComponent) {
            tR = methodRight->m_dRetTime;
            iR = methodRight->m_dIndex;
        }

        // An index of 0 stands for a missing neighbour, so a reference component needs an index
        // other than 0 to be used. The parameter then says on which side the reference is lacking.
        if (iL == 0.0 || iR == 0.0) {
            p.SetDopParam(IndexParam(), iL != 0.0   ? U("нет репера справа")
                                        : iR != 0.0 ? U("нет репера слева")
                                                    : U("нет репера слева и справа"));
            p.m_dIndex = 0.0;
            continue;
        }
        if (logarithmic) {
            // The logarithm needs every time after the dead time.
            if (t <= tm || tL <= tm) {
                p.SetDopParam(IndexParam(), U("неправильно указано мёртвое время"));
                p.m_dIndex = 0.0;
                continue;
            }
            t = std::log(t - tm);
            tL = std::log(tL - tm);
            tR = std::log(tR - tm);
        }
        // Since tL < t < tR, the divisor is not zero. Linear: 600 at 4 and 700 at 6 give 650 at 5.
        // Logarithmic, with a dead time of 1: 600 at 2 and 700 at 5 give 650 at 3, as 2 lies
        // midway between 1 and 4 on the log scale.
        const double index = (iR - iL) * (t - tL) / (tR - tL) + iL;
        p.SetDopParam(IndexParam(), FormatC("%.2f", index));
        p.m_dIndex = index;
    }
}

// Unlike AfterPeakEdit, this names the peaks of a calibration too and leaves out only the
// concentrations.
void CChromatogram::IdentifyAndCalculate() {
    Identify(kWholeFrom, kWholeTo);
    if (!IsCalibration()) CalculateConcentrations();
    SetModifiedFlag();
    UpdateAllViews();
}

// Turns the interpolation of ComputeRetentionIndices round, from an index to times. True means
// that both neighbouring references were found as peaks. False can still come with a usable
// window, built from the method's times; without neighbours or with times not after the dead time,
// both ends are 0.
bool CChromatogram::RetentionIndexToTimeWindow(double index, double halfWidth, double& from, double& to) const {
    from = 0.0;
    to = 0.0;
    if (!m_bMethodLoaded) return false;
    const CMtdComponents& calc = m_method.m_calcPage;
    const CComponent* below = nullptr;
    const CComponent* above = nullptr;
    for (const CComponent& c : calc.m_components) {
        if (!c.m_bReference) continue;
        // A reference whose index equals the one asked for is passed over on both sides, so span
        // below is greater than 0.
        if (c.m_dIndex < index && (!below || c.m_dIndex > below->m_dIndex)) below = &c;
        if (c.m_dIndex > index && (!above || c.m_dIndex < above->m_dIndex)) above = &c;
    }
    if (!below || !above) return false;

    // The last peak of each name (written exactly so).
    const cmpeek* peakBelow = nullptr;
    const cmpeek* peakAbove = nullptr;
    for (const cmpeek& p : m_peaks) {
        if (p.m_strName == below->m_strName) peakBelow = &p;
        if (p.m_strName == above->m_strName) peakAbove = &p;
    }
    const bool found = peakBelow && peakAbove;
    // Measured times are used only as a pair. One measured and one method time together would
    // distort the scale between them.
    double fS = found ? peakBelow->m_dTime : below->m_dRetTime;
    double fR = found ? peakAbove->m_dTime : above->m_dRetTime;

    const bool logarithmic = calc.m_nIdentBy == IdentByLogIndex;
    const double tm = calc.m_dDeadTime;
    if (logarithmic) {
        if (fS <= tm || fR <= tm) return false;
        fS = std::log(fS - tm);
        fR = std::log(fR - tm);
    }
    const double span = above->m_dIndex - below->m_dIndex;
    // With 600 at 4 and 700 at 6, index 650 and half width 10 give 2 * 40 / 100 + 4 = 4.8 and 2 *
    // 60 / 100 + 4 = 5.2.
    double a = (fR - fS) * (index - halfWidth - below->m_dIndex) / span + fS;
    double b = (fR - fS) * (index + halfWidth - below->m_dIndex) / span + fS;
    if (logarithmic) {
        a = std::exp(a) + tm;
        b = std::exp(b) + tm;
    }
    // Catches ends in the wrong order, as when the reference of higher index comes out earlier,
    // and also values that are not numbers.
    if (!(a <= b)) a = b = 0.0;
    from = a;
    to = b;
    return found;
}
