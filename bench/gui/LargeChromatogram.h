// A large chromatogram for the benchmarks that open one.
#pragma once
#include <wx/string.h>

#include "chromatogram/Chromatogram.h"
#include "helpers/SyntheticSignal.h"

// A chromatogram of that many samples with 200 marked peaks, written to path.
inline void WriteLarge(const wxString& path, int samples) {
    const SyntheticSignal g = SyntheticSignal::SpreadPeaks(samples, 200);
    CChromatogram c;
    c.m_lattice = g.Make();
    const double span = g.step * samples;
    for (int i = 0; i < 200; ++i) {
        const double t = (i + 0.5) * span / 200;
        c.m_peaks.AddPeak(t - 0.3 * span / 200, t + 0.3 * span / 200, false, 0);
    }
    c.m_peaks.RecalcAndSort();
    c.m_dStoredStep = g.step;
    c.WriteStg(path);
}
