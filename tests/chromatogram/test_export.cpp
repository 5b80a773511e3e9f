// The text export: the exact bytes of a fixture chromatogram against a
// checked-in file, and where the file goes.
#include <stdlib.h>
#include <time.h>

#include <wx/datetime.h>
#include <wx/init.h>

#include <wx/filefn.h>

#include "ChromatogramFixture.h"
#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Language.h"
#include "helpers/EnvScope.h"

namespace {

class CExportChromatogram : public CChromatogram {
public:
    wxString m_chosen;  // what the file dialog answers; empty: Cancel
    wxString m_offeredFolder, m_offeredName;

protected:
    bool ChooseExportPath(const wxString& folder, wxString& path) override {
        m_offeredFolder = folder;
        m_offeredName = path;
        if (m_chosen.empty()) return false;
        path = m_chosen;
        return true;
    }
};

// An analysis with a named, an unnamed and an external peak, a method that
// lists the components not found and has two groups, and six samples.
void FillFixture(CChromatogram& c) {
    CPassport& p = c.m_passport;
    p.m_strSample = U("Газ природный");
    p.m_strFileName = U("/data/Нефть_050324_090702.stg");
    p.m_timeAnalysis = 1709629622;  // 2024-03-05 09:07:02 UTC
    p.m_timeSampling = 1709596800;  // 2024-03-05 00:00:00 UTC
    p.m_strPlace = U("Скважина 12");
    p.m_strStation = U("УКПГ-1");
    p.m_dNoise = 0.0123456;
    p.m_dDrift = 1.5;
    p.m_strMethod = U("Нефть");
    p.m_strEluent = U("He 30 мл/мин");
    p.m_strReagent = U("50-250 °C");

    c.m_lattice.Samples() = {0.0f, 1.5f, 12.25f, -0.125f, 3.0f, 1e-7f};
    c.m_lattice.SetTimeScale(0.05, 0.25);
    const auto peak = [&](const char* name, double time, double height, double area, double conc) {
        c.m_peaks.push_back(NamedPeak(name, time, area, height, conc));
    };
    peak("Метан", 0.35, 12.25, 0.456789, 85.125);
    peak("", 0.4, 3.0, 0.1, 0.0);
    peak("Азот", 0.0, 0.0, 0.0, 4.5);

    CMethodSheet& m = c.m_method;
    m.m_dopCalcPage.m_bShowNotFound = 1;
    bool found = false;
    for (const char* name : {"Метан", "Этан", "Азот", "Пропан"}) m.m_calcPage.FindOrAddComponent(U(name), found);
    m.m_peekGroupPage.AddPair(U("Метан"), U("Углеводороды"));
    m.m_peekGroupPage.AddPair(U("Этан"), U("Углеводороды"));
    m.m_peekGroupPage.AddPair(U("Азот"), U("Инертные"));
    m.m_peekGroupPage.AddPair(U("Гелий"), U("Пустая"));
}

using Export = ChromatogramTest;

// The same bytes, numbers with ".", also while the program speaks Russian.
TEST_F(Export, MatchesTheCheckedInFile) {
    CTimeZoneScope utc("UTC");
    const wxInitializer wx;  // the catalogues are looked up through the application's paths
    for (bool russian : {false, true}) {
        CProgramLanguage language;
        if (russian) ASSERT_TRUE(language.Start().empty());
        CExportChromatogram c;
        FillFixture(c);
        c.m_szName = U("Нефть_050324_090702");
        c.SetPathName(m_dir.File("Нефть_050324_090702.stg"));
        ASSERT_TRUE(c.ExportToText(false));
        std::vector<uint8_t> written, golden;
        ASSERT_TRUE(ReadFileBytes(m_dir.File("Нефть_050324_090702_export.txt"), written));
        ASSERT_TRUE(ReadFileBytes(TALVERO_TEST_DATA_DIR "/chromatogram_export.txt", golden));
        EXPECT_EQ(std::string(written.begin(), written.end()), std::string(golden.begin(), golden.end())) << russian;
    }
}

// A name the code page lacks: the same text, whole, in UTF-8 after its
// byte-order mark, which tells every reader what the file is.
TEST_F(Export, NamesBeyondTheCodePageGoOutWholeInUtf8) {
    CTimeZoneScope utc("UTC");
    CExportChromatogram c;
    FillFixture(c);
    c.m_passport.m_strSample = U("Газ природный, α-пинен");
    std::vector<uint8_t> golden;
    ASSERT_TRUE(ReadFileBytes(TALVERO_TEST_DATA_DIR "/chromatogram_export.txt", golden));
    wxString expected = cp1251::Decode(std::string(golden.begin(), golden.end()));
    ASSERT_EQ(expected.Replace(U("Sample=Газ природный\r\n"), U("Sample=Газ природный, α-пинен\r\n")), 1u);
    EXPECT_EQ(c.BuildExportText(), "\xEF\xBB\xBF" + expected.utf8_string());
}

TEST_F(Export, EmptySectionsAndCalibration) {
    CTimeZoneScope utc("UTC");
    CExportChromatogram c;
    FillFixture(c);
    c.m_peaks.clear();
    c.m_method.m_peekGroupPage.m_list.clear();
    c.m_passport.m_bCalibration = 1;  // no list of components not found
    const std::string text = c.BuildExportText();
    EXPECT_NE(text.find("\r\n\r\n[Peaks]\r\n\r\n[Groups]\r\n\r\n[Data]\r\nt0=0.25\r\ndt=0.05\r\nDataLen=6\r\n"),
              std::string::npos)
        << text;
}

TEST_F(Export, WhereTheFileGoes) {
    CExportChromatogram c;
    c.m_lattice.Samples() = {1.0f};
    std::filesystem::create_directories(m_dir.Path() / "open");
    std::filesystem::create_directories(m_dir.Path() / "data");

    // Without a file: the chromatogram folder of the options.
    c.m_szName = U("Проба 1.stg");
    ASSERT_TRUE(c.ExportToText(false));
    EXPECT_TRUE(wxFileExists(m_dir.File("open/Проба 1_export.txt")));

    // Next to its file, never in the current folder.
    c.SetPathName(m_dir.File("data/Проба 1.stg"));
    c.m_szName = U("Проба 1");
    ASSERT_TRUE(c.ExportToText(false));
    EXPECT_TRUE(wxFileExists(m_dir.File("data/Проба 1_export.txt")));

    // A name with a folder in it stays a name.
    c.m_szName = U("../../escape");
    ASSERT_TRUE(c.ExportToText(false));
    EXPECT_TRUE(wxFileExists(m_dir.File("data/escape_export.txt")));

    // Asking: the dialog starts in the chromatogram folder with the name.
    c.m_szName = U("Проба 1");
    EXPECT_FALSE(c.ExportToText(true));
    EXPECT_EQ(c.m_offeredFolder, m_dir.File("open"));
    EXPECT_EQ(c.m_offeredName, U("Проба 1_export.txt"));
    c.m_chosen = m_dir.File("chosen.txt");
    ASSERT_TRUE(c.ExportToText(true));
    EXPECT_TRUE(wxFileExists(m_dir.File("chosen.txt")));
    EXPECT_TRUE(m_prompts.Prompts().empty());

    // A folder that cannot take the file.
    c.m_chosen = m_dir.File("missing/x.txt");
    EXPECT_FALSE(c.ExportToText(true));
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, "Export: Can not open export file");
}

}  // namespace
