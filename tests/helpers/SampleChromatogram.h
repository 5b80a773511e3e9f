// A small chromatogram with known peaks, for the tests and the fuzz corpus.
#pragma once
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "helpers/SyntheticSignal.h"

// 1000 samples of 0.01 min from 0.5 min on a sloped baseline, Gaussian peaks
// at 3 and 6 min, both marked; the first is named "Метан", the second is a
// reference peak without a name.
inline void FillSampleChromatogram(CChromatogram& c) {
    SyntheticSignal g;
    g.samples = 1000;
    g.origin = 0.5;
    g.offset = 1.0;
    g.slope = 0.2;
    g.peaks = {{3.0, 40.0, 0.08}, {6.0, 15.0, 0.1}};
    c.m_lattice = g.Make();
    c.m_peaks.AddPeak(2.5, 3.5, true, 0);
    c.m_peaks.AddPeak(5.4, 6.6, true, 0);
    c.m_peaks[0].m_strName = U("Метан");
    c.m_peaks[0].m_dConc = 12.5;
    c.m_peaks[1].m_nReference = 1;
    c.m_peaks.Recalculate();
    c.SaveRawSignal();
    c.m_dStoredStep = g.step;
}

// A peak of a peak table that no signal backs: its name and the values that
// the marking would otherwise compute.
inline cmpeek NamedPeak(const char* name, double time, double area, double height, double conc) {
    cmpeek p;
    p.m_strName = U(name);
    p.m_dTime = time;
    p.m_dArea = area;
    p.m_dHeight = height;
    p.m_dConc = conc;
    return p;
}
