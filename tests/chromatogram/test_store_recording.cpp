// Storing a finished recording: processing by the method, the folder
// schemes, the file-name template with its counter, de-duplicated names and
// the automatic save with the analysis in the journal.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "ChromatogramFixture.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"

namespace {

// 2024-03-05 09:07:02 local time.
int64_t AnalysisTime(int year = 2024) {
    return static_cast<int64_t>(wxDateTime(5, wxDateTime::Mar, year, 9, 7, 2).GetTicks());
}

void SetFileCounter(uint32_t value) {
    CRegKey key;
    ASSERT_TRUE(key.Create(CSettingsStore::User(), kTalveroKey));
    RegWriteDword(key, "FileCounter", value);
}

uint32_t FileCounter() {
    CRegKey key;
    EXPECT_TRUE(key.Create(CSettingsStore::User(), kTalveroKey));
    return RegReadDword(key, "FileCounter", 12345);
}

class StoreRecording : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        m_savedTemplate = o.GetFilenameTemplate();
        m_savedInts = {o.GetSavePeak(), o.GetSaveFolderType(), o.GetAutoSave()};
        o.SetFilenameTemplate("{method}");
        o.SetSavePeak(0);
        o.SetSaveFolderType(0);
        o.SetAutoSave(0);
    }
    void TearDown() override {
        ProgrammSetup& o = GetProgrammSetup();
        o.SetFilenameTemplate(m_savedTemplate);
        o.SetSavePeak(m_savedInts[0]);
        o.SetSaveFolderType(m_savedInts[1]);
        o.SetAutoSave(m_savedInts[2]);
        ChromatogramTest::TearDown();
    }

    // The method "Нефть": components Метан (2 min), Этан (5 min) and Пропан
    // (11 min, never found), simple normalization.
    static void WriteOilMethod() {
        CMethodSheet m;
        for (auto [name, time] : {std::pair{"Метан", 2.0}, std::pair{"Этан", 5.0}, std::pair{"Пропан", 11.0}}) {
            CComponent k;
            k.m_strName = U(name);
            k.m_dRetTime = time;
            k.m_dWindow = 5.0;
            m.m_calcPage.m_components.push_back(k);
        }
        m.m_calcPage.m_nCalcMethod = CalcNormSimple;
        WriteMethod(U("Нефть"), m);
    }

    // A fresh recording of the method: peaks at 2, 5 and 8 min on a baseline
    // of 1 mV, 1000 samples of 0.01 min.
    static void Record(CChromatogram& c, const char* method = "Нефть") {
        SyntheticSignal g;
        g.offset = 1.0;
        g.peaks = {{2.0, 20.0, 0.05}, {5.0, 10.0, 0.05}, {8.0, 5.0, 0.05}};
        c.m_lattice = g.Make();
        c.m_passport.m_strMethod = U(method);
        c.m_passport.m_timeAnalysis = AnalysisTime();
        c.m_passport.m_timeSampling = AnalysisTime();
    }

    wxString OpenFolder() const { return m_dir.File("open"); }

private:
    wxString m_savedTemplate;
    std::vector<int> m_savedInts;
};

TEST_F(StoreRecording, FileNameTemplate) {
    struct Case {
        const char* pattern;
        int year;
        const char* expected;
    };
    const Case cases[] = {
        {"{method}_{day}{month}{year}_{hour}{minute}{second}", 2024, "Нефть_050324_090702"},
        {"{year}", 2005, "5"},
        {"{abc}x", 2024, "x"},
        {"a{b", 2024, "a"},
        {"{station}-{place}-{operator}-{type}-{sample}", 2024, "Ст-Точка-Иванов-анализ-Проба"},
    };
    wxString name;
    for (const Case& k : cases) {
        CChromatogram::ExpandFileNameTemplate(name, U(k.pattern), AnalysisTime(k.year), U("Ст"), U("Точка"),
                                              U("Иванов"), U("Нефть"), U("анализ"), U("Проба"));
        EXPECT_EQ(name, U(k.expected)) << k.pattern;
    }
    CChromatogram::ExpandFileNameTemplate(name, "{time}", AnalysisTime(), "", "", "", "", "", "");
    EXPECT_EQ(name, FormatC("%d", static_cast<int32_t>(AnalysisTime())));

    // Texts from outside cannot reach another folder or name a device, and
    // the name never begins with a dot.
    CChromatogram::ExpandFileNameTemplate(name, "{sample}|{station}|{method}", 0, U("a/b\\c"), "", "", U(".."),
                                          "", U("../x:y*?\"<>\t"));
    EXPECT_EQ(name, U("___x_y______|a_b_c|._"));
    CChromatogram::ExpandFileNameTemplate(name, "{station}{place}", 0, U(".."), U(".."), "", "", "", "");
    EXPECT_EQ(name, U("__._"));

    // Every {count} takes the next value of the counter; the name stops at
    // 1022 characters.
    SetFileCounter(0);
    CChromatogram::ExpandFileNameTemplate(name, "{count}-{count}", 0, "", "", "", "", "", "");
    EXPECT_EQ(name, "0001-0002");
    EXPECT_EQ(FileCounter(), 2u);
    CChromatogram::ExpandFileNameTemplate(name, "{sample}{count}", 0, "", "", "", "", "", wxString('x', 2000));
    EXPECT_EQ(name, wxString('x', 1022));
    EXPECT_EQ(FileCounter(), 2u);
}

TEST_F(StoreRecording, AnAnalysisIsMarkedIdentifiedQuantifiedAndSaved) {
    WriteOilMethod();
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    SetFileCounter(7);

    CChromatogram c;
    Record(c);
    c.StoreRecordedChromatogram(0);

    // The folder was created (the counter starts again) and the file written.
    EXPECT_EQ(FileCounter(), 0u);
    const wxString path = OpenFolder() + U("/Нефть.stg");
    EXPECT_EQ(c.GetPathName(), path);
    EXPECT_EQ(c.m_szName, U("Нефть"));
    EXPECT_TRUE(wxFileExists(path));
    EXPECT_FALSE(c.IsModifiedFlag());
    EXPECT_DOUBLE_EQ(c.m_passport.m_dDuration, 9.99);
    EXPECT_DOUBLE_EQ(c.m_dStoredStep, 0.01);
    EXPECT_EQ(c.GetTitleText(), U("Нефть; Метод: Нефть"));

    ASSERT_EQ(c.m_peaks.GetCount(), 3);
    EXPECT_EQ(c.m_peaks[0].m_strName, U("Метан"));
    EXPECT_EQ(c.m_peaks[1].m_strName, U("Этан"));
    EXPECT_EQ(c.m_peaks[2].m_strName, wxString());
    double sum = 0.0;
    for (const cmpeek& p : c.m_peaks) sum += p.m_dConc;
    EXPECT_NEAR(sum, 100.0, 1e-9);
    EXPECT_GT(c.m_peaks[1].m_dConc, 0.0);

    // The file as another program reads it.
    const std::string streams = Python(R"(
import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
print(*['/'.join(e) + ':' + str(ole.get_size('/'.join(e))) for e in sorted(ole.listdir())])
)",
                                       {path.utf8_string()});
    EXPECT_EQ(streams.rfind("Passport:", 0), 0u) << streams;
    EXPECT_NE(streams.find("Raw_data:4000 Table:"), std::string::npos) << streams;
    EXPECT_NE(streams.find("Time:12"), std::string::npos) << streams;

    // The analysis and its three results (Пропан not found: 0).
    const int32_t key = c.m_passport.m_nAnalysisKey;
    ASSERT_GT(key, 0);
    const std::string row = Sqlite(m_dir.File("Talvero.db"),
                                   "SELECT KeyAnalys, Method, Station, Place, \"Date\", AnDate, FileName FROM Analyses");
    EXPECT_EQ(row, FormatCStd("%d|Нефть|-нет-|-нет-|2024-03-05 09:07:02|2024-03-05 09:07:02|%s\n", key,
                              path.utf8_string().c_str()));
    const std::string results = Sqlite(m_dir.File("Talvero.db"),
                                       "SELECT Analys, Parametr, Value > 0 FROM Results ORDER BY Parametr");
    EXPECT_EQ(results, FormatCStd("%d|Метан|1\n%d|Пропан|0\n%d|Этан|1\n", key, key, key));

    // The file carries the key.
    CPassport stored;
    ASSERT_TRUE(stored.LoadFromChromatogramFile(path));
    EXPECT_EQ(stored.m_nAnalysisKey, key);

    // Saving again updates the same row and its results.
    c.m_passport.m_strComment = U("повторно");
    c.m_peaks[0].m_dConc = 42.5;
    ASSERT_TRUE(c.SaveFile(path));
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, key);
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*), Comment, \"Date\" FROM Analyses"),
              "1|повторно|2024-03-05 09:07:02\n");
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*), max(Value) FROM Results"), "3|42.5\n");

    // A second run of the same name gets a number and a row of its own.
    CChromatogram second;
    Record(second);
    second.StoreRecordedChromatogram(1);
    EXPECT_EQ(second.GetPathName(), OpenFolder() + U("/Нефть 1.stg"));
    EXPECT_EQ(second.m_szName, U("Нефть 1.stg"));
    EXPECT_EQ(FileCounter(), 0u);  // the folder existed
    EXPECT_GT(second.m_passport.m_nAnalysisKey, key);
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*) FROM Results"), "6\n");
}

TEST_F(StoreRecording, NamesFromLongOrDottedFieldsFitTheFileSystem) {
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetFilenameTemplate("{station}_{method}");
    const wxString station(wxUniChar(0x0421), 300);  // "С": 2 bytes each
    for (const char* expectedTail : {".stg", " 1.stg"}) {
        CChromatogram c;
        Record(c, "");
        c.m_passport.m_strStation = station;
        c.StoreRecordedChromatogram(5);
        const wxFileName file(c.GetPathName());
        const std::string name = file.GetFullName().utf8_string();
        EXPECT_LE(name.size(), 255u) << expectedTail;
        EXPECT_GE(name.size(), 250u) << expectedTail;
        EXPECT_TRUE(name.ends_with(expectedTail)) << name;
        EXPECT_TRUE(wxString::FromUTF8(name).StartsWith(wxString(wxUniChar(0x0421), 120)));
        EXPECT_TRUE(wxFileExists(c.GetPathName())) << expectedTail;
        EXPECT_FALSE(c.IsModifiedFlag());
    }

    // Fields of dots make no hidden file; neither does an empty name.
    for (const char* pattern : {"{station}{place}", "{sample}"}) {
        GetProgrammSetup().SetFilenameTemplate(pattern);
        CChromatogram c;
        Record(c, "");
        c.m_passport.m_strStation = "..";
        c.m_passport.m_strPlace = "..";
        c.StoreRecordedChromatogram(5);
        EXPECT_TRUE(wxFileExists(c.GetPathName())) << pattern;
    }
    for (const auto& e : std::filesystem::directory_iterator(OpenFolder().utf8_string()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(StoreRecording, ChannelsFromFourOnAreNamedButNotMarked) {
    WriteOilMethod();
    for (int channel : {3, 4, 7}) {
        CChromatogram c;
        Record(c);
        c.StoreRecordedChromatogram(channel);
        EXPECT_EQ(c.m_peaks.GetCount(), channel < 4 ? 3 : 0) << channel;
        EXPECT_FALSE(c.GetPathName().empty()) << channel;
        EXPECT_TRUE(c.IsModifiedFlag()) << channel;  // AutoSave is off
        EXPECT_FALSE(wxFileExists(c.GetPathName()));
    }
}

TEST_F(StoreRecording, ACalibrationIsIdentifiedOnlyAndPeaksOfTheRunStay) {
    WriteOilMethod();
    GetProgrammSetup().SetSavePeak(1);
    CChromatogram c;
    Record(c);
    c.m_passport.m_bCalibration = 1;
    // A peak found while recording, with bounds that marking would not choose.
    c.m_peaks.AddPeak(1.7, 2.3, true, 0);
    c.StoreRecordedChromatogram(0);
    ASSERT_EQ(c.m_peaks.GetCount(), 3);
    EXPECT_DOUBLE_EQ(c.m_peaks[0].m_dStart, 1.7);
    EXPECT_DOUBLE_EQ(c.m_peaks[0].m_dEnd, 2.3);
    // Identified from the end of that peak on, no concentrations.
    EXPECT_EQ(c.m_peaks[0].m_strName, wxString());
    EXPECT_EQ(c.m_peaks[1].m_strName, U("Этан"));
    for (const cmpeek& p : c.m_peaks) EXPECT_EQ(p.m_dConc, 0.0);

    // Without a method the recording is named after the program and stored
    // unprocessed.
    CChromatogram none;
    Record(none, "");
    none.StoreRecordedChromatogram(0);
    EXPECT_EQ(none.m_szName, "Talvero");
    EXPECT_EQ(none.m_peaks.GetCount(), 0);
}

TEST_F(StoreRecording, FoldersAndTheCounter) {
    CChromatogram c;
    Record(c);
    c.m_method.m_strName = U("Нефть");
    const wxDateTime now = wxDateTime::Now();
    static const char* const months[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                         "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    const wxString month = FormatC("%02d-", now.GetMonth() + 1) + U(months[now.GetMonth()]);
    const wxString year = FormatC("%d", now.GetYear());
    const wxString root = OpenFolder();
    const wxString expected[] = {root, root + "/" + year + "/" + month, root + U("/Нефть"),
                                 root + U("/Нефть/") + year + "/" + month, root + "/" + year};
    for (int type = 0; type <= 4; ++type) {
        GetProgrammSetup().SetSaveFolderType(type);
        wxString folder;
        c.GetStorageFolder(folder);
        EXPECT_EQ(folder, expected[type]) << type;
    }

    // The first {count} of a new folder is 0001.
    GetProgrammSetup().SetSaveFolderType(3);
    GetProgrammSetup().SetFilenameTemplate("{count}");
    SetFileCounter(41);
    c.StoreRecordedChromatogram(5);
    EXPECT_EQ(c.GetPathName(), expected[3] + "/0001.stg");
    c.StoreRecordedChromatogram(5);
    EXPECT_EQ(c.m_szName, "0002");

    // The method's own folder (one trailing separator dropped).
    c.m_method.m_capturePage.m_bUseSaveFolder = 1;
    c.m_method.m_capturePage.m_strSaveFolder = m_dir.File("own/");
    c.StoreRecordedChromatogram(5);
    EXPECT_EQ(c.GetPathName(), m_dir.File("own") + "/0001.stg");

    // A folder that cannot be made: reported with the reason, the recording
    // stays unnamed and modified, to be saved elsewhere.
    std::ofstream(m_dir.Path() / "plain").put('x');
    c.m_method.m_capturePage.m_strSaveFolder = m_dir.File("plain/sub");
    CChromatogram unnamed;
    Record(unnamed, "");
    unnamed.m_method.m_capturePage = c.m_method.m_capturePage;
    unnamed.StoreRecordedChromatogram(5);
    EXPECT_TRUE(unnamed.GetPathName().empty());
    ASSERT_FALSE(m_prompts.Prompts().empty());
    EXPECT_EQ(m_prompts.Prompts().back().text,
              U("Не могу создать папку ") + m_dir.File("plain") + ": " + wxString::FromUTF8(std::strerror(EEXIST)));
    EXPECT_TRUE(unnamed.IsModifiedFlag());

    // A method written on Windows names a drive: its chromatograms go to the
    // user's data folder.
    c.m_method.m_capturePage.m_strSaveFolder = "C:\\";
    c.StoreRecordedChromatogram(5);
    EXPECT_EQ(wxPathOnly(c.GetPathName()), GetUserDataFolder(false));
}

}  // namespace
