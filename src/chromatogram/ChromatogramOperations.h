// The operations of a chromatogram document that the view's editing tools
// call. The tools know only this interface (tests give them a fake that
// records the calls); CChromatogramOperations carries them out on a
// chromatogram, and the document of the window side hands out its own
// (CTalveroDoc::Operations), so its views, modified flag and dialogs take part.
#pragma once
#include <wx/string.h>

#include "chromatogram/Lattice.h"

class CChromatogram;

// What the tools read of one peak: its bounds (min), the baseline level at
// each bound (mV) and its neighbours on a common baseline (-1: none).
struct ChromatogramPeakSpan {
    double start = 0.0;
    double end = 0.0;
    double baseStart = 0.0;
    double baseEnd = 0.0;
    int left = -1;
    int right = -1;
};

class IChromatogramOperations {
public:
    virtual ~IChromatogramOperations() = default;

    // ---- What the tools read -------------------------------------------------
    // The signal (time of sample i = origin + i * step); the tools change its
    // samples only through the invert command.
    virtual CLattice& GetSignal() = 0;
    virtual int GetPeakCount() const = 0;
    // False (span untouched) for an index outside the table.
    virtual bool GetPeakSpan(int peak, ChromatogramPeakSpan& span) const = 0;

    // ---- Peak editing -------------------------------------------------------------
    // Each edit that succeeds marks the document modified and redraws its
    // views itself; false when the peak table refuses (nothing changed).
    virtual bool AddPeak(double t1, double t2) = 0;
    // An unresolved neighbour of the peak at the time: side 1 left, 2 right.
    virtual bool SplitPeak(int peak, double time, int side) = 0;
    virtual void DeletePeak(int peak) = 0;
    // False when start > end or a linked neighbour would be crossed.
    virtual bool SetPeakBounds(int peak, double start, double end) = 0;
    // The first peak overlapping [t1, t2] from the start of the table (and
    // the search cursor after it), or from the search cursor on; -1.
    virtual int FindPeakInRange(double t1, double t2) = 0;
    virtual int FindNextPeakInRange(double t1, double t2) = 0;
    // 1 when the peak's start lies in [t1, t2], 2 when its end does, else 0
    // (also for a bad index).
    virtual int HitPeakBoundary(int peak, double t1, double t2) const = 0;

    // ---- Range operations -----------------------------------------------------------
    // Ask for the event pair in their own dialog.
    virtual void AddTimedEventForRange(double t1, double t2) = 0;
    virtual void CutToRange(double t1, double t2) = 0;
    virtual void AutoMarkRange(double from, double to) = 0;
    // Names the peaks in the range; the caller redraws (UpdateAllViews).
    virtual void Identify(double from, double to) = 0;
    // Noise (mV) and drift (mV/h) of the signal between the two times.
    virtual void GetNoiseAndDriftInRange(double t1, double t2, double& noise, double& drift) const = 0;

    // ---- Whole-document commands ------------------------------------------------------
    // Asks first; true when the file was deleted and the document closed: its
    // views (and the caller) may be gone when this returns.
    virtual bool DeleteChromatogramFile() = 0;
    virtual void ChangePeakComponent(int peak) = 0;
    virtual void SubtractZeroChromatogram(const wxString& path) = 0;
    virtual void SetModifiedFlag() = 0;
    // Redraws every view of the document (no hint).
    virtual void UpdateAllViews() = 0;
};

// The operations carried out on a chromatogram; the window side's hooks of
// the chromatogram (views, modified flag, dialogs) take part through its
// virtual functions.
class CChromatogramOperations : public IChromatogramOperations {
public:
    explicit CChromatogramOperations(CChromatogram& chromatogram) : m_chromatogram(chromatogram) {}

    CLattice& GetSignal() override;
    int GetPeakCount() const override;
    bool GetPeakSpan(int peak, ChromatogramPeakSpan& span) const override;
    bool AddPeak(double t1, double t2) override;
    bool SplitPeak(int peak, double time, int side) override;
    void DeletePeak(int peak) override;
    bool SetPeakBounds(int peak, double start, double end) override;
    int FindPeakInRange(double t1, double t2) override;
    int FindNextPeakInRange(double t1, double t2) override;
    int HitPeakBoundary(int peak, double t1, double t2) const override;
    void AddTimedEventForRange(double t1, double t2) override;
    void CutToRange(double t1, double t2) override;
    void AutoMarkRange(double from, double to) override;
    void Identify(double from, double to) override;
    void GetNoiseAndDriftInRange(double t1, double t2, double& noise, double& drift) const override;
    bool DeleteChromatogramFile() override;
    void ChangePeakComponent(int peak) override;
    void SubtractZeroChromatogram(const wxString& path) override;
    void SetModifiedFlag() override;
    void UpdateAllViews() override;

private:
    CChromatogram& m_chromatogram;
};
