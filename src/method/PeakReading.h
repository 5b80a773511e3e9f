// What a method reads of a marked peak: calibration levels, components taken
// from a chromatogram and the rows of the unit table are made of these values.
// A chromatogram's peak table gives them (CPeeksTable::Readings).
#pragma once
#include <vector>

#include <wx/string.h>

struct CPeakReading {
    wxString m_strName;      // component name, empty = not identified
    double m_dTime = 0.0;    // retention time, min
    double m_dHeight = 0.0;  // mV
    double m_dArea = 0.0;    // mV*min
    double m_dConc = 0.0;    // result of quantitation
    double m_dIndex = 0.0;   // retention index stored with the peak, 0 = none
    int m_nReference = 0;    // 1 for a reference peak
};
using CPeakReadings = std::vector<CPeakReading>;
