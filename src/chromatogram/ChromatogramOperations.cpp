/*
 * Offers outside code a limited set of operations on one chromatogram by handing the calls on to
 * it. The peaks, the signal and the search cursor stay in the chromatogram, so two such objects on
 * the same chromatogram see each other's changes. Peaks are named by their index in the table, and
 * an index taken before a peak was added or deleted may afterwards mean another peak.
 */
#include "chromatogram/ChromatogramOperations.h"

#include "chromatogram/Chromatogram.h"

CLattice& CChromatogramOperations::GetSignal() {
    // The signal may be changed through it: the raw copy keeps what it was.
    m_chromatogram.KeepRawCopy();
    // The caller gets the live signal, not a copy, so a change shows at once in the chromatogram's
    // data.
    return m_chromatogram.m_lattice;
}

int CChromatogramOperations::GetPeakCount() const { return m_chromatogram.m_peaks.GetCount(); }

bool CChromatogramOperations::GetPeakSpan(int peak, ChromatogramPeakSpan& span) const {
    // A bad index leaves span as it was, so the caller must check the result before reading it.
    if (peak < 0 || peak >= GetPeakCount()) return false;
    const cmpeek& p = m_chromatogram.m_peaks[static_cast<size_t>(peak)];
    // The values are assigned by position and must follow the order of the fields in
    // ChromatogramPeakSpan.
    span = {p.m_dStart, p.m_dEnd, p.m_dBaseStart, p.m_dBaseEnd, p.m_nLeft, p.m_nRight};
    return true;
}

bool CChromatogramOperations::AddPeak(double t1, double t2) { return m_chromatogram.AddPeak(t1, t2); }

bool CChromatogramOperations::SplitPeak(int peak, double time, int side) {
    return m_chromatogram.AddAdjacentPeak(peak, time, side);
}

void CChromatogramOperations::DeletePeak(int peak) { m_chromatogram.DeletePeak(peak); }

bool CChromatogramOperations::SetPeakBounds(int peak, double start, double end) {
    return m_chromatogram.SetPeakBounds(peak, start, end);
}

int CChromatogramOperations::FindPeakInRange(double t1, double t2) { return m_chromatogram.FindPeakInRange(t1, t2); }

int CChromatogramOperations::FindNextPeakInRange(double t1, double t2) {
    return m_chromatogram.FindNextPeakInRange(t1, t2);
}

int CChromatogramOperations::HitPeakBoundary(int peak, double t1, double t2) const {
    return m_chromatogram.HitPeakBoundary(peak, t1, t2);
}

void CChromatogramOperations::AddTimedEventForRange(double t1, double t2) {
    m_chromatogram.AddTimedEventForRange(t1, t2);
}

void CChromatogramOperations::CutToRange(double t1, double t2) { m_chromatogram.CutToRange(t1, t2); }

void CChromatogramOperations::AutoMarkRange(double from, double to) { m_chromatogram.AutoMarkRange(from, to); }

// This only names the peaks. Concentrations, the modified flag and the redraw are not part of it,
// unlike after the peak edits above; the last two can be asked for with SetModifiedFlag and
// UpdateAllViews.
void CChromatogramOperations::Identify(double from, double to) { m_chromatogram.Identify(from, to); }

void CChromatogramOperations::GetNoiseAndDriftInRange(double t1, double t2, double& noise, double& drift) const {
    m_chromatogram.GetNoiseAndDriftInRange(t1, t2, noise, drift);
}

bool CChromatogramOperations::DeleteChromatogramFile() { return m_chromatogram.DeleteChromatogramFile(); }

void CChromatogramOperations::ChangePeakComponent(int peak) { m_chromatogram.ChangePeakComponent(peak); }

void CChromatogramOperations::SubtractZeroChromatogram(const wxString& path) {
    m_chromatogram.SubtractZeroChromatogram(path);
}

void CChromatogramOperations::SetModifiedFlag() { m_chromatogram.SetModifiedFlag(true); }

void CChromatogramOperations::UpdateAllViews() { m_chromatogram.UpdateAllViews(); }
