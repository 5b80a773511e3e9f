// Statistics fixtures: peaks with a retention index, in-memory records of
// chromatograms, three chromatograms with known means and deviations (their
// grid exported is tests/data/statistics_export.csv) and the decimals of the
// options that the expected texts use.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "helpers/SampleChromatogram.h"
#include "reports/statistics/StatisticsModel.h"

namespace statistics_fixture {

using Model = CStatisticsModel;

inline cmpeek Peak(const char* name, double time, double height, double area, double conc, const char* index = nullptr) {
    cmpeek p = NamedPeak(name, time, area, height, conc);
    if (index) p.SetDopParam(U("Индекс"), index);
    return p;
}

inline Model::CChrmInfo Info(std::vector<cmpeek> peaks, const char* display = "", const char* sample = "") {
    Model::CChrmInfo info;
    for (cmpeek& p : peaks) info.Peaks.push_back(std::move(p));
    info.DisplayPath = U(display);
    info.Sample = U(sample);
    return info;
}

// The decimals of the options for one test: 4 for concentrations, 2 for
// heights, 3 for areas and times, fixed notation.
class DecimalsScope {
public:
    DecimalsScope() {
        ProgrammSetup& o = GetProgrammSetup();
        m_kept = {o.GetNumZnakovC(), o.GetNumZnakovH(), o.GetNumZnakovS(), o.GetNumZnakovT(), o.GetFloatType(),
                  o.DetType};
        o.SetNumZnakovC(4);
        o.SetNumZnakovH(2);
        o.SetNumZnakovS(3);
        o.SetNumZnakovT(3);
        o.SetFloatType(1);
        o.DetType = 0;
    }
    ~DecimalsScope() {
        ProgrammSetup& o = GetProgrammSetup();
        o.SetNumZnakovC(m_kept[0]);
        o.SetNumZnakovH(m_kept[1]);
        o.SetNumZnakovS(m_kept[2]);
        o.SetNumZnakovT(m_kept[3]);
        o.SetFloatType(m_kept[4]);
        o.DetType = m_kept[5];
    }

private:
    std::vector<int> m_kept;
};

// Three chromatograms, in path order c, a, b: "Этан" in all, "Метан"
// missing from the second (a), "Пропан" only in the first (c), an unnamed
// peak in a.
inline void FillThree(Model& m) {
    m.SetChromatogram("/p/Data/a.stg", Info({Peak("Этан", 2.0, 90, 10.5, 1, "1000"), Peak("", 0.5, 1, 1, 0)}, "a.stg",
                                            "Проба 1"));
    m.SetChromatogram("/p/Data/s/b.stg", Info({Peak("Этан", 2.1, 100, 11.5, 2, "1010"), Peak("Метан", 1.0, 100, 5, 0.5)},
                                              "s/b.stg", "Проба 2"));
    m.SetChromatogram("/other/c.stg", Info({Peak("Пропан", 3.0, 50, 2, 3), Peak("Этан", 2.2, 110, 12.5, 3, "1020"),
                                            Peak("Метан", 1.1, 200, 6, 0.7)},
                                           "/other/c.stg", "Проба 3"));
}

// A chromatogram file of the sample signal (helpers/SampleChromatogram.h)
// in folder: "Метан" at 3 min with that concentration and the retention
// index conc * 100, the reference peak at 6 min named when other is given
// (time, area and height follow from the signal when the file is read).
inline wxString WriteSampleFile(const std::filesystem::path& folder, const std::string& name, double conc,
                                const char* sample, const char* other = nullptr) {
    CChromatogram c;
    FillSampleChromatogram(c);
    c.m_peaks[0].m_dConc = conc;
    c.m_peaks[0].SetDopParam(U("Индекс"), FormatC("%g", conc * 100));
    if (other) c.m_peaks[1].m_strName = U(other);
    c.m_passport.m_strSample = U(sample);
    const std::filesystem::path file = folder / name;
    std::filesystem::create_directories(file.parent_path());
    const wxString path = wxString::FromUTF8(file.string());
    return c.WriteStg(path) ? path : wxString();
}

}  // namespace statistics_fixture
