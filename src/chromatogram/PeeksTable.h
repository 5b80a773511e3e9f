// The peak table of a chromatogram: its peaks (cmpeek, in table order), the
// working parameters of automatic marking and the timed integration events
// that steer it. Stored as the stream "Table" of the chromatogram file.
//
// Links: a peak's left and right links hold the indices of its neighbours on a
// common baseline (-1 none); each peak's number holds its index as of the last
// relinking, so that links survive inserting, removing and sorting peaks.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "chromatogram/Peek.h"

class CLattice;
class CRunningSums;
class WEvents;

class CPeeksTable : public std::vector<cmpeek> {
public:
    // A timed integration event as marking uses it (kinds: CompEventKind).
    struct CompEvent {
        int m_nKind = 0;
        double m_dTime = 0.0;   // min
        double m_dValue = 0.0;
    };
    // Keys 0 .. n-1 in ascending time.
    using EventMap = std::map<int, CompEvent>;

    static constexpr uint32_t kSignature1 = 0x125FFE11;
    static constexpr uint32_t kSignature2 = 0xA2D28C45;
    static constexpr int kLegacyBlockSize = 112;

    CPeeksTable() = default;
    CPeeksTable(const CPeeksTable&) = default;
    CPeeksTable& operator=(const CPeeksTable&) = default;
    virtual ~CPeeksTable() = default;

    // The signal the peaks belong to (not owned).
    CLattice* m_pSignal = nullptr;

    // Working parameters of marking: set from the arguments of AutoPeek and
    // changed by timed events during the run.
    double m_dWidth = 0.0;          // min
    double m_dMaxSeparation = 0.0;  // min between retention times on one common baseline
    double m_dDoublingTime = 1.0;   // min at which the width has doubled, 0 = constant
    double m_dMinHeight = 0.0;      // mV
    double m_dMinArea = 0.0;        // mV*min
    double m_dStartTime = 0.0;      // min
    double m_dMaxWidth = 0.0;       // min
    double m_dMaxRiderArea = 0.0;   // mV*min; a smaller peak is a rider

    cmpeek::DopParamList m_tableParams;  // read with the table and written back unchanged
    EventMap m_events;

    void SetSignal(CLattice* signal) { m_pSignal = signal; }
    CLattice* GetSignal() const { return m_pSignal; }
    int GetCount() const { return static_cast<int>(size()); }
    // Replaces the events by kind, time and value of the method's events, in
    // key order.
    void CopyEventsFrom(const WEvents& events);

    // ---- Stream "Table" -----------------------------------------------------
    // Reads the table from the bytes of the stream and recalculates it on the
    // signal. Throws CArchiveException on a damaged stream (the peaks read
    // before the error stay). Links that lead out of the table, to the peak
    // itself, to a peak already claimed or round in a circle are cut.
    void LoadFromStream(const std::vector<uint8_t>& bytes);
    // Takes the peaks and the table's parameters of a table loaded elsewhere
    // (LoadFromStream on the same samples), keeping this table's signal.
    void TakeLoaded(CPeeksTable&& loaded) {
        std::vector<cmpeek>::operator=(std::move(loaded));
        m_tableParams = std::move(loaded.m_tableParams);
    }
    // Version 4 when a peak or the table has extra parameters, else version 2.
    std::vector<uint8_t> SaveToStream() const;

    // ---- Editing ------------------------------------------------------------
    void Recalculate();
    // Recalculate, sort by retention time, relink.
    void RecalcAndSort();
    // Resolves links by the peaks' numbers, then numbers := indices. A link
    // whose peak no longer exists becomes -1.
    void RelinkPeaks();
    // Adds a peak between two times; with sort, sorts, relinks and recalculates.
    bool AddPeak(double start, double end, bool sort, int flags);
    // Removes a peak. Unless keepBounds, a linked neighbour takes over its span.
    void DeletePeak(int index, bool recalculate, bool keepBounds);
    // mode 1: a new linked peak from time to the start of peak index; mode 2:
    // from its end to time; modes 3 and 4: after the last main peak.
    bool AddAdjacentPeak(int index, double time, int mode);
    bool SetPeakBounds(int index, double start, double end);
    // Removes the peaks whose retention time lies strictly between from and
    // to; the chains they belonged to are cut where they were.
    void ClearRange(double from, double to);
    CPeeksTable& CopyPeaksFrom(const CPeeksTable& source);
    // Index of the first named peak whose name equals name ignoring case; -1.
    int FindPeakByName(const wxString& name) const;
    // Index of the first peak with start < time of the sample < end; -1.
    int PeakAtSample(int sample) const;
    bool AnyPeakDopParams() const;
    // What a method reads of the peaks, in table order.
    CPeakReadings Readings() const;

    // ---- Automatic marking --------------------------------------------------
    // Finds the peaks in [from, to] and replaces those the table held there.
    void AutoPeek(double width, double maxSeparation, double doublingTime, double maxRiderArea, double maxWidth,
                  double minHeight, double minArea, double startTime, double from, double to);
    // Grows the window [lo, hi] outward while the area above its chord grows;
    // 0 (lo, hi unchanged) when the window would exceed the max width.
    float ExpandWindow(int& lo, int& hi, bool negative);
    // Area (mV*min) of the samples a .. b above the chord joining v[a] and v[b].
    float AreaAboveChord(int a, int b) const;
    // False when x1 or x2 lies in a zone where marking is forbidden.
    bool IsMarkingAllowed(double x1, double x2) const;
    // True when x lies in a zone of negative-peak marking.
    bool IsNegativeAt(double x) const;

    // ---- Groups, noise and drift ---------------------------------------------
    void ResolveGroups(double from, double to);
    void ResolveGroup(int first, int last);
    // Noise (mV) and drift (mV/h) of the whole signal; both 0 when the table has peaks.
    void CalcNoiseDrift(double& noise, double& drift) const;
    void CalcNoiseDriftInRange(double from, double to, double& noise, double& drift) const;
    static void NoiseAndDrift(const CLattice& signal, double& noise, double& drift);
    // Every extra-parameter name used by a peak, in order of first appearance,
    // with the value of the last peak that has it.
    void CollectDopParams(cmpeek::DopParamList& params) const;

private:
    class Deletions;
    friend class Deletions;
    class ChordSumsScope;
    class MeasureScope;
    struct MeasureCache;

    bool HasSignal() const;
    // Cuts links out of range or to the peak itself, rebuilds the left links
    // from the right links (of two peaks naming the same right neighbour the
    // later keeps it) and breaks circles at their lowest index.
    void RepairLinks();
    void ResolveOneGroup(int a, int b, std::vector<std::pair<int, int>>& pending);
    bool JoiningAt(double t) const;
    void Trace(const wxString& line) const;
    struct ChordSums;
    // AreaAboveChord and ExpandWindow on the given sums, with the given peak
    // width for the expansion's steps.
    float AreaAboveChordOn(const ChordSums& sums, int a, int b) const;
    float ExpandWindowOn(const ChordSums& sums, double width, int& lo, int& hi, bool negative) const;
    // ExpandWindow where no zone begins or ends within the window's reach.
    float ExpandWithoutZones(const ChordSums& sums, int& lo, int& hi, bool negative, int hx, int mw) const;
public:
    // Markings of signals of at least this many samples share their scan and
    // expansions among the processors (parts as given, 0 for as many as
    // there are); for the tests, which compare both ways.
    static constexpr int kPartsFrom = 1 << 16;
    static void SetPartsFrom(int samples, int parts = 0);

private:
    // The single-peak step and the plates and width at half height of a peak;
    // while marking, a peak whose bounds and baselines were measured before
    // takes the measures it had then.
    void MeasurePeak(cmpeek& peak) const;
    void MeasureShape(cmpeek& peak) const;

    // Running sums of the signal while marking, so that a chord area costs the
    // same whatever the window; not copied with the table.
    struct ChordSums {
        CRunningSums* prefix = nullptr;  // null for a signal with a sample that is no number
        bool active = false;
        size_t origin = 0;  // the sample the sums start at: sum k is the prefix's sum k - origin
        mutable bool missed = false;          // a sum before the origin was asked for (and given as 0) ...
        mutable size_t wanted = SIZE_MAX;     // ... the first of them
        ChordSums() = default;
        ChordSums(const ChordSums&) {}
        ChordSums& operator=(const ChordSums&) { return *this; }
    };
    mutable ChordSums m_chordSums;
    // The measures taken during one marking; not copied with the table.
    struct MeasureCacheRef {
        MeasureCache* cache = nullptr;
        MeasureCacheRef() = default;
        MeasureCacheRef(const MeasureCacheRef&) {}
        MeasureCacheRef& operator=(const MeasureCacheRef&) { return *this; }
    };
    mutable MeasureCacheRef m_measures;
};
