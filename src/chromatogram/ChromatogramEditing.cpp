// Editing the peaks by hand: adding, deleting and moving peaks, the range
// search under the mouse, timed events over a dragged range, cutting the
// chromatogram and changing a peak's component.
#include <algorithm>
#include <cmath>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"

// ---- Peaks -------------------------------------------------------------------------------

void CChromatogram::AfterPeakEdit() {
    // Identification goes before the calculation, so the concentrations are worked out on peaks
    // that already carry their new names. The whole time range is identified again, because one
    // changed peak can free a component for another peak or take it away. A calibration gets only
    // the flag and the redraw.
    if (!IsCalibration()) {
        Identify(kWholeFrom, kWholeTo);
        CalculateConcentrations();
    }
    SetModifiedFlag();
    UpdateAllViews();
}

bool CChromatogram::AddPeak(double t1, double t2) {
    m_peaks.AddPeak(t1, t2, true, 0);
    AfterPeakEdit();
    return true;
}

// A refusal by the peak table returns before AfterPeakEdit, so the chromatogram is neither marked
// as modified nor redrawn. SetPeakBounds keeps the same rule.
bool CChromatogram::AddAdjacentPeak(int index, double time, int mode) {
    if (!m_peaks.AddAdjacentPeak(index, time, mode)) return false;
    AfterPeakEdit();
    return true;
}

void CChromatogram::DeletePeak(int index) {
    if (index >= 0 && index < m_peaks.GetCount()) {
        m_peaks.DeletePeak(index, true, false);
        if (!IsCalibration()) {
            Identify(kWholeFrom, kWholeTo);
            CalculateConcentrations();
        }
    }
    SetModifiedFlag();
    UpdateAllViews();
}

bool CChromatogram::SetPeakBounds(int index, double start, double end) {
    if (!m_peaks.SetPeakBounds(index, start, end)) return false;
    AfterPeakEdit();
    return true;
}

// ---- Range search --------------------------------------------------------------------------

int CChromatogram::FindPeakFrom(int first, double t1, double t2) {
    // Returns the first overlapping peak at or after first and leaves the cursor just behind it; a
    // negative first counts as 0. With peaks 2 and 5 in the range, FindPeakInRange gives 2 (cursor
    // 3), then FindNextPeakInRange gives 5 (cursor 6), then -1. A search without a hit leaves the
    // cursor where it was.
    for (int i = std::max(first, 0); i < m_peaks.GetCount(); ++i) {
        if (m_peaks[static_cast<size_t>(i)].Overlaps(t1, t2)) {
            m_nSearchCursor = i + 1;
            return i;
        }
    }
    return -1;
}

int CChromatogram::FindPeakInRange(double t1, double t2) { return FindPeakFrom(0, t1, t2); }

// The cursor is a bare index into the peak table, so a series of calls should start with
// FindPeakInRange and not add or delete peaks on the way.
int CChromatogram::FindNextPeakInRange(double t1, double t2) { return FindPeakFrom(m_nSearchCursor, t1, t2); }

int CChromatogram::HitPeakBoundary(int index, double t1, double t2) const {
    if (index < 0 || index >= m_peaks.GetCount()) return 0;
    return m_peaks[static_cast<size_t>(index)].EdgeInside(t1, t2);
}

// ---- Timed events over a range ----------------------------------------------------------------

namespace {

// The marking-page value that a parameter event of that kind overrides.
double PageValue(const CMtdPeeksPg& page, int kind) {
    // A kind without a field on the page gives 0.0, which then becomes the value of the closing
    // event.
    switch (kind) {
        case evMaxWidth: return page.m_fMaxWidth;
        case evMaxSeparation: return page.m_fMaxBaseDist;
        case evWidth: return page.m_fWidth;
        case evMinHeight: return page.m_fMinHeight;
        case evMaxRiderArea: return page.m_fMaxRiderArea;
        case evMinArea: return page.m_fMinArea;
        case evWidthDoubling: return page.m_fWidthDoubling;
        default: return 0.0;
    }
}

CompEvent RangeEvent(int kind, double time, double value, bool hasValue) {
    CompEvent e;
    e.m_nKind = kind;
    e.m_dTime = time;
    e.m_dValue = value;
    e.m_bValue = hasValue;
    e.m_strText = WEvents::GetListText(kind);
    return e;
}

}  // namespace

void CChromatogram::AddTimedEventForRange(double t1, double t2) {
    // The edit starts from the settings method's page, and the changed copy goes back through
    // StoreMarkingPage at the end. The early returns below come before any event is changed.
    m_peaksPage.CopyFrom(SettingsMethod().m_peeksPage);
    // The mouse may have been dragged from right to left.
    double a = std::min(t1, t2);
    double b = std::max(t1, t2);
    int entry = 0;
    double value = 0.0;
    if (!AskRangeEvent(a, b, entry, value)) {
        UpdateAllChromatograms();
        return;
    }
    if (entry < 0 || entry >= WEvents::kRangeEntryCount) return;

    WEvents& events = m_peaksPage.m_events;
    WEvents::Map& map = events.GetEvents();
    // The new events go in under the keys n and n + 1, behind the existing ones. This counts on
    // the keys running from 0 to n - 1, as does the search for duplicates below.
    const int n = events.GetCount();
    const bool parameter = entry >= 2 && entry <= 8;
    CompEvent opening;
    CompEvent closing;
    bool addClosing = true;
    // The first two entries are on/off pairs with neighbouring kinds: entry 1 gives kind 2 at a
    // and kind 3 at b.
    if (entry <= 1) {
        opening = RangeEvent(2 * entry, a, value, false);
        closing = RangeEvent(2 * entry + 1, b, 0.0, false);
    } else if (entry == 9) {
        opening = RangeEvent(evNegativeOn, a, value, false);
        closing = RangeEvent(evNegativeOff, b, 0.0, false);
    } else {
        // From here on the kind is the entry plus 2, so the parameter entries 2 to 8 become the
        // kinds 4 to 10. The range is closed by a second event of the same kind that brings back
        // an older value.
        const int kind = entry + 2;
        opening = RangeEvent(kind, a, value, parameter);
        bool found = false;
        // For a range of 2 to 5, an event of value 10 at time 1 gives a closing event of 10 at
        // time 5. An event of value 20 at time 3 is itself moved to time 5, and no closing event
        // is added. Events after b stay untouched. The loop runs to the end, so the last match in
        // map order decides.
        for (auto& [key, e] : map) {
            if (e.m_nKind != kind || e.m_dTime > b) continue;
            found = true;
            if (e.m_dTime <= a) {
                // The parameter goes back to what that earlier event set.
                closing = RangeEvent(kind, b, e.m_dValue, false);
                addClosing = true;
            } else {
                // An event inside the range becomes its end.
                e = RangeEvent(kind, b, e.m_dValue, false);
                addClosing = false;
            }
        }
        if (!found) closing = RangeEvent(kind, b, PageValue(m_peaksPage, kind), true);
    }
    // Stored only after the loop: the opening event lies at a, so the loop would otherwise take it
    // for an earlier event of the same kind.
    map[n] = opening;
    if (addClosing) map[n + 1] = closing;

    // One copy of each event of the same kind and time.
    for (bool again = true; again;) {
        // The scan starts again after each removal, because count was read before it. The copy
        // with the lower key goes, so a new event replaces an old one of the same kind and time.
        // Several events moved to b above also shrink to the last of them here.
        again = false;
        const int count = events.GetCount();
        for (int i = 0; i < count && !again; ++i)
            for (int j = i + 1; j < count && !again; ++j) {
                const CompEvent* ei = events.Lookup(i);
                const CompEvent* ej = events.Lookup(j);
                if (ei && ej && ei->m_nKind == ej->m_nKind && ei->m_dTime == ej->m_dTime) {
                    events.RemoveAt(i);
                    again = true;
                }
            }
    }
    // Sorting has to wait until the duplicates are gone, since the key order tells which copy is
    // the newer one.
    events.SortEvents();

    StoreMarkingPage();
    AutoMark(kWholeFrom, kWholeTo);
    SetModifiedFlag();
    UpdateAllViews();
}

// ---- Cutting -------------------------------------------------------------------------------------

void CChromatogram::CutToRange(double t1, double t2) {
    const double a = std::min(t1, t2);
    const double b = std::max(t1, t2);
    const double step = m_lattice.GetStep();
    const double origin = m_lattice.GetOrigin();
    const int total = m_lattice.GetSize();
    // Written as a negation so that a step that is not a number is refused too.
    if (total < 2 || !(step > 0.0)) return;
    // The samples from the one at a on, (b - a) / step of them, clipped to
    // the signal on both sides.
    // (a hair of tolerance, so that 1.5 / 0.01 counts 150 samples, not 149)
    constexpr double kTolerance = 1e-9;
    const double fromSamples = std::floor((a - origin) / step + kTolerance);
    const double count = std::floor((b - a) / step + kTolerance);
    const double first = std::clamp(fromSamples, 0.0, static_cast<double>(total));
    // The count is added before clipping, so a range that begins before the signal is not made
    // longer at its end. With origin 0 and step 0.01, a cut from -0.5 to 1 gives -50 + 150, that
    // is samples 0 to 99.
    const double last = std::clamp(fromSamples + count, 0.0, static_cast<double>(total));
    // A cut that would leave fewer than two samples ends here, before the signal or the peaks are
    // touched.
    if (last - first < 2.0) return;
    const int begin = static_cast<int>(first);
    const int kept = static_cast<int>(last - first);

    // Needed before the signal is emptied, since the kept samples are read from m_rawLattice
    // below.
    SaveRawSignal();
    // The kept samples keep their times: the origin is the time of the first.
    const double newOrigin = origin + begin * step;
    // The time of the last kept sample, not the end of its step: 150 samples from 1.5 at step 0.01
    // end at 2.99.
    const double newEnd = newOrigin + (kept - 1) * step;
    // A deletion moves the next peak to place i, so the index advances only past a peak that
    // stays. A peak that sticks out on either side is dropped whole, not trimmed.
    for (int i = 0; i < m_peaks.GetCount();) {
        const cmpeek& p = m_peaks[static_cast<size_t>(i)];
        if (p.m_dStart < newOrigin || p.m_dEnd > newEnd)
            m_peaks.DeletePeak(i, true, true);
        else
            ++i;
    }
    SampleVector samples(m_rawLattice.begin() + begin, m_rawLattice.begin() + begin + kept);
    m_lattice.RemoveAll();
    m_lattice.Append(samples.data(), samples.size());
    m_lattice.SetTimeScale(step, newOrigin);
    // Sample 0 now lies at the new origin, so the peaks are worked out again once both samples and
    // time scale are in place.
    m_peaks.Recalculate();
    // Undo would put the uncut samples on the cut's time axis.
    m_bFiltered = false;
    SetModifiedFlag();
    UpdateAllViews(kHintSignalReplaced);
}

// ---- Component of a peak ------------------------------------------------------------------------

void CChromatogram::ChangePeakComponent(int index) {
    if (!m_bMethodLoaded) {
        TalveroMessageBox(U("Нет сохраненного метода."), MB_OK);
        return;
    }
    if (index < 0 || index >= m_peaks.GetCount()) return;
    const cmpeek& peak = m_peaks[static_cast<size_t>(index)];
    // The method is saved only when ChangeComponent reports success. All peaks are then identified
    // again, as the changed component may now fit another peak.
    if (!ChangeComponent(peak.m_dTime, peak.GetIndex(), m_method)) return;
    m_method.SaveMethod();
    IdentifyAndCalculate();
}
