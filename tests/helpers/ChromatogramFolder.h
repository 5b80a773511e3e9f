// A folder of chromatograms for the open dialog's tests, written through the
// model: two analyses 9 s apart and a calibration 10 s after the first (so
// c1, a2, a1 newest first; a2's extension in capitals), a damaged "broken.stg"
// whose file time is older than all, a text file and a folder named like a
// chromatogram.
#pragma once
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "helpers/SampleChromatogram.h"

struct CChromatogramFixture {
    const char* file;
    const char* sample;
    const char* method;
    const char* point;  // sampling point
    const char* spot;   // sampling spot
    bool calibration;
    int64_t time;       // analysis time
};

inline constexpr int64_t kFixtureTime = 1700000000;

inline const CChromatogramFixture kChromatogramFixtures[] = {
    {"a1.stg", "Проба 1", "Метан", "Цех-1", "Кран А", false, kFixtureTime},
    {"a2.STG", "Проба 2", "метан", "цех-1", "Кран Б", false, kFixtureTime + 9},
    {"c1.stg", "Градуировка", "Этан", "Цех-2", "", true, kFixtureTime + 10},
};

// Writes the fixtures into folder (created when missing); false when a file
// could not be written.
inline bool WriteChromatogramFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "folder.stg");
    for (const CChromatogramFixture& f : kChromatogramFixtures) {
        CChromatogram c;
        FillSampleChromatogram(c);
        CPassport& p = c.m_passport;
        p.m_strSample = U(f.sample);
        p.m_strMethod = U(f.method);
        p.m_strStation = U(f.point);
        p.m_strPlace = U(f.spot);
        p.m_bCalibration = f.calibration ? 1 : 0;
        p.m_timeAnalysis = f.time;
        if (!c.WriteStg(wxString::FromUTF8((folder / f.file).string()), false)) return false;
    }
    std::ofstream(folder / "broken.stg") << "not a chromatogram";
    const struct utimbuf old {static_cast<time_t>(kFixtureTime - 100), static_cast<time_t>(kFixtureTime - 100)};
    std::ofstream(folder / "notes.txt") << "text";
    return ::utime((folder / "broken.stg").c_str(), &old) == 0;
}
