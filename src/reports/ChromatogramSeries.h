// What the report windows that gather a series of chromatogram files share
// (the statistics and the verification): the order of their paths, reading
// a file through the program's documents, adding paths to a series, and the
// means and relative standard deviations of the named components.
#pragma once
#include <memory>
#include <vector>

#include <wx/string.h>

#include "chromatogram/Peek.h"

class CChromatogram;
class IChromatogramDocuments;

// Paths in their plain order: by their code page 1251 bytes.
struct CChrmPathLess {
    bool operator()(const wxString& a, const wxString& b) const;
};

// The chromatogram of path, ready to be read: an open document after its
// own save to path (read from memory), else a new document (owned by
// created) with the file opened into it. Null when the save or the opening
// fails, or (after the framework's message) when no document can be made.
CChromatogram* OpenForReading(const wxString& path, IChromatogramDocuments& docs,
                              std::unique_ptr<CChromatogram>& created);

// Adds each path in order: a new one when load(path, record) succeeds; one
// already in the series is loaded again and leaves it when that fails.
template <class Series, class Load>
void AddToSeries(Series& series, const std::vector<wxString>& paths, Load load) {
    for (const wxString& path : paths) {
        const auto it = series.find(path);
        if (it == series.end()) {
            typename Series::mapped_type record;
            if (load(path, record)) series.emplace(path, std::move(record));
        } else if (!load(path, it->second)) {
            series.erase(it);
        }
    }
}

// One named component over a series: means and relative standard deviations
// in % (while they are summed, sums and sums of squares).
struct CComponentMeans {
    wxString Name;
    double MeanHeight = 0.0;
    double OskoHeight = 0.0;
    double MeanArea = 0.0;
    double OskoArea = 0.0;
    double MeanConc = 0.0;
    double OskoConc = 0.0;
    double MeanTime = 0.0;
    double OskoTime = 0.0;
    bool operator<(const CComponentMeans& other) const { return MeanTime < other.MeanTime; }
};

// The relative standard deviation in % from a sum of squares, its divisor
// and the mean; 0 for a mean of 0, which has none.
double RelativeDeviation(double squares, double divisor, double mean);

// The means of retention time, height, area and concentration of every
// named peak of the series (the series' records hold a peak table, Peaks),
// divided by the number of chromatograms, also those without the
// component; then the squared deviations of the same peaks from them, in
// the Osko fields. record(name) gives the record of a name, made when new;
// records holds every record.
template <class Series, class Records, class Record>
void SumMeansAndSquares(const Series& series, Records& records, Record record) {
    for (const auto& entry : series) {
        for (const cmpeek& peak : entry.second.Peaks) {
            if (peak.m_strName.empty()) continue;
            CComponentMeans& c = record(peak.m_strName);
            c.MeanTime += peak.m_dTime;
            c.MeanHeight += peak.m_dHeight;
            c.MeanArea += peak.m_dArea;
            c.MeanConc += peak.m_dConc;
        }
    }
    if (const double n = static_cast<double>(series.size()); n > 0) {
        for (CComponentMeans& c : records) {
            c.MeanTime /= n;
            c.MeanHeight /= n;
            c.MeanArea /= n;
            c.MeanConc /= n;
        }
    }
    for (const auto& entry : series) {
        for (const cmpeek& peak : entry.second.Peaks) {
            if (peak.m_strName.empty()) continue;
            CComponentMeans& c = record(peak.m_strName);
            c.OskoTime += (peak.m_dTime - c.MeanTime) * (peak.m_dTime - c.MeanTime);
            c.OskoHeight += (peak.m_dHeight - c.MeanHeight) * (peak.m_dHeight - c.MeanHeight);
            c.OskoArea += (peak.m_dArea - c.MeanArea) * (peak.m_dArea - c.MeanArea);
            c.OskoConc += (peak.m_dConc - c.MeanConc) * (peak.m_dConc - c.MeanConc);
        }
    }
}
