/*
 * Orders chromatogram paths, obtains a chromatogram for reading from an open or a new document,
 * and computes relative deviations.
 */
#include "reports/ChromatogramSeries.h"

#include <cmath>
#include <string>

#include "base/Cp1251.h"
#include "chromatogram/Chromatogram.h"
#include "views/OpenChrmModel.h"

bool CChrmPathLess::operator()(const wxString& a, const wxString& b) const {
    const std::string ba = cp1251::Encode(a);
    const std::string bb = cp1251::Encode(b);
    // std::string compares its chars as unsigned bytes.
    if (ba != bb) return ba < bb;
    // Paths with characters outside the code page stay apart.
    return a < b;
}

CChromatogram* OpenForReading(const wxString& path, IChromatogramDocuments& docs,
                              std::unique_ptr<CChromatogram>& created) {
    CChromatogram* source = DocumentForFile(path, docs, created);
    if (!source) return nullptr;
    // A set "created" means a new document, which still needs the file read into it.
    if (created && !docs.Open(*created, path)) return nullptr;
    return source;
}

double RelativeDeviation(double squares, double divisor, double mean) {
    // Squares 8, divisor 2 and mean 50 give 2 * 100 / 50 = 4 %.
    return mean != 0.0 ? std::sqrt(squares / divisor) * 100.0 / mean : 0.0;
}
