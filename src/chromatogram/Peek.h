// One peak of a chromatogram. Only its bounds, concentration, name, right link,
// reference flag and extra parameters are stored; everything it measures is
// recomputed from the signal (see CPeeksTable::Recalculate).
#pragma once
#include <vector>
#include <wx/string.h>

#include "method/PeakReading.h"

class CLattice;

class cmpeek {
public:
    // A named extra parameter (for example "Индекс", the retention index as text).
    class TwinsDopParam {
    public:
        TwinsDopParam() : m_strName("noname"), m_strValue("novalue") {}
        TwinsDopParam(const wxString& name, const wxString& value) : m_strName(name), m_strValue(value) {}
        TwinsDopParam(const TwinsDopParam&) = default;
        TwinsDopParam& operator=(const TwinsDopParam&) = default;
        virtual ~TwinsDopParam() = default;

        wxString m_strName;
        wxString m_strValue;
    };
    using DopParamList = std::vector<TwinsDopParam>;

    // Bits of m_nFlags.
    enum : int {
        FlagRider = 1,     // lies inside a larger peak, its area is subtracted from the host's
        FlagGrouped = 2,   // follows the previous peak on a common baseline, or begins a resolved group
        FlagNegative = 4,  // its area was negative and was made positive
    };

    cmpeek() = default;
    // A new peak between two times (the earlier becomes the start).
    cmpeek(double a, double b, int number, int left, int right);

    double m_dTime = 0.0;       // retention time, min
    double m_dArea = 0.0;       // mV*min above the baseline
    double m_dHeight = 0.0;     // mV
    double m_dConc = 0.0;       // result of quantitation
    wxString m_strName;         // component name, empty = not identified
    int m_nNumber = 0;          // index as of the last relinking
    int m_nReference = 0;       // 1 for a reference peak
    int m_nFlags = 0;           // FlagRider | FlagGrouped | FlagNegative
    int m_nLeft = -1;           // previous peak on the same common baseline
    int m_nRight = -1;          // next peak on the same common baseline
    double m_dBaseStart = 0.0;  // baseline level at the start time, mV
    double m_dBaseEnd = 0.0;    // baseline level at the end time, mV
    double m_dStart = 0.0;      // left bound, min
    double m_dEnd = 0.0;        // right bound, min
    DopParamList m_dopParams;   // in insertion order
    double m_dIndex = 0.0;      // working retention index, 0 = none
    double m_dAsymmetry = 0.0;  // tail / front half-width at 10 % of the height
    double m_dPlates = 0.0;     // theoretical plates
    double m_dHalfWidth = 0.0;  // width at half height, min

    bool operator<(const cmpeek& other) const { return m_dTime < other.m_dTime; }

    double GetWidth() const { return m_dEnd - m_dStart; }
    // An external peak: a component entered by hand, with retention time, area
    // and height all exactly 0.
    bool IsEmpty() const { return m_dTime == 0.0 && m_dArea == 0.0 && m_dHeight == 0.0; }
    // True when a or b lies within the bounds or a bound lies within [a, b].
    bool Overlaps(double a, double b) const;
    // 1 when the start lies in [a, b], else 2 when the end does, else 0.
    int EdgeInside(double a, double b) const;

    // Extra parameters (names compared case-sensitively).
    void SetDopParam(const wxString& name, const wxString& value);
    wxString GetDopParam(const wxString& name) const;
    wxString GetDopParamValue(const wxString& name) const { return GetDopParam(name); }
    bool ContainsDopParam(const wxString& name) const;
    void RemoveDopParam(const wxString& name);
    // The retention index stored as "Индекс"; 0 when absent or not a number.
    double GetIndex() const;
    // The values a method reads of the peak.
    CPeakReading Reading() const;

    void SetRiderFlag(double maxRiderArea);
    bool IsRider() const { return (m_nFlags & FlagRider) != 0; }
    bool IsGrouped() const { return (m_nFlags & FlagGrouped) != 0; }
    bool IsNegative() const { return (m_nFlags & FlagNegative) != 0; }

    double GetAsymmetry() const { return m_dAsymmetry; }
    double GetTheoreticalPlates() const { return m_dPlates; }
    double GetHalfHeightWidth() const { return m_dHalfWidth; }

    // The single-peak step: an unlinked peak takes its baselines from the
    // signal at its bounds (a linked one keeps those of its chain); then the
    // retention time, area and height from the quantitation library and the
    // asymmetry. Does nothing on a signal of fewer than two samples.
    void CalcProperties(const CLattice& signal);
    // Baselines := the signal at the bounds.
    void SetBaselinesFromSignal(const CLattice& signal);
    // Retention time, area and height over the baselines as they are, then the
    // asymmetry; false when the bounds leave no room to measure the asymmetry
    // (it keeps its value). Needs two samples.
    bool Measure(const CLattice& signal);
    // Baselines on the straight line through (c, V(c)) and (d, V(d)).
    void SetBaselineFromLine(double c, double d, const CLattice& signal);
    // Theoretical plates and width at half height (after the areas are final).
    void CalcPlatesAndHalfWidth(const CLattice& signal);
    void CalcPlates();
    // Width at half height on the signal: 0 when a bound or the apex lies
    // outside it.
    double HalfWidthOn(const CLattice& signal) const;
};
