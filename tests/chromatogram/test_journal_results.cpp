// The chromatogram's analysis in the journal: the row and its results, the
// key in the file, the shared-journal file name, and failures that leave
// nothing half-written.
#include <wx/utils.h>

#include "ChromatogramFixture.h"
#include "base/NumberFormat.h"
#include "db/DbStrings.h"

namespace {

class JournalResults : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        m_journal = std::make_unique<CSharedJournal>(m_db);
        FillSample(c);
        c.m_peaks[1].m_nReference = 0;
        c.m_passport.m_strMethod = U("Газ");
        c.m_passport.m_timeSampling = 1700000000;
        c.m_passport.m_timeAnalysis = 1700003600;
        c.m_bMethodLoaded = true;
        for (const char* name : {"Метан", "Бу'тан", "Этан"}) {
            CComponent k;
            k.m_strName = U(name);
            c.m_method.m_calcPage.m_components.push_back(k);
        }
        c.SetPathName(m_path);
    }
    void TearDown() override {
        m_journal.reset();
        ChromatogramTest::TearDown();
    }

    std::string Sql(const std::string& sql) { return Sqlite(m_db, sql); }
    int32_t KeyInFile() {
        CPassport p;
        EXPECT_TRUE(p.LoadFromChromatogramFile(m_path));
        return p.m_nAnalysisKey;
    }
    void Execute(const char* sql) { GetSharedDatabase().Execute(wxString::FromUTF8(sql)); }

    const wxString m_db = m_dir.File("Talvero.db");
    const wxString m_path = m_dir.File("Газ.stg");
    std::unique_ptr<CSharedJournal> m_journal;
    CChromatogram c;
};

TEST_F(JournalResults, OneRowPerComponentOrPerNamedPeak) {
    // An analysis with its method: every component, 0 when not found, a name
    // with a quote as it is.
    ASSERT_TRUE(c.SaveToDatabase());
    const int32_t key = c.m_passport.m_nAnalysisKey;
    ASSERT_GT(key, 0);
    EXPECT_EQ(KeyInFile(), key);
    EXPECT_FALSE(c.IsModifiedFlag());
    EXPECT_EQ(Sql("SELECT Parametr, Value FROM Results ORDER BY Parametr"), "Бу'тан|0.0\nМетан|12.5\nЭтан|0.0\n");

    // A calibration, or a chromatogram without its method: the named peaks.
    struct Case {
        bool calibration;
        bool method;
    };
    c.m_peaks[1].m_strName = U("Х");
    c.m_peaks[1].m_dConc = 3.0;
    for (const Case& k : {Case{true, true}, Case{false, false}}) {
        c.m_passport.m_nAnalysisKey = 0;
        c.m_passport.m_bCalibration = k.calibration ? 1 : 0;
        c.m_bMethodLoaded = k.method;
        ASSERT_TRUE(c.SaveToDatabase());
        EXPECT_EQ(Sql(FormatCStd("SELECT Parametr, Value FROM Results WHERE Analys = %d ORDER BY Parametr",
                                 c.m_passport.m_nAnalysisKey)),
                  "Метан|12.5\nХ|3.0\n")
            << k.calibration;
    }
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

TEST_F(JournalResults, AVanishedKeyMakesANewRow) {
    ASSERT_TRUE(c.SaveToDatabase());
    const int32_t first = c.m_passport.m_nAnalysisKey;
    Execute("DELETE FROM Analyses");
    c.m_passport.m_strStation = U("Станция 1");
    ASSERT_TRUE(c.SaveToDatabase());
    const int32_t second = c.m_passport.m_nAnalysisKey;
    EXPECT_GT(second, first);
    EXPECT_EQ(KeyInFile(), second);
    EXPECT_EQ(Sql("SELECT KeyAnalys, Station, Place FROM Analyses"), FormatCStd("%d|Станция 1|-нет-\n", second));
    EXPECT_EQ(Sql("SELECT count(*) FROM Results WHERE Analys = " + std::to_string(second)), "3\n");
}

TEST_F(JournalResults, ASharedJournalNamesTheFileThroughThisComputer) {
    GetProgrammSetup().SetPathSaveDb("\\\\SERVER\\share\\base");
    c.m_bStoreResults = 1;
    ASSERT_TRUE(c.WriteStg(m_path));
    wxString rest = m_path;
    rest.erase(1, 1);
    EXPECT_EQ(Sql("SELECT FileName FROM Analyses"), ("\\\\" + wxGetHostName() + "\\" + rest).utf8_string() + "\n");
}

TEST_F(JournalResults, AFailingWriteLeavesNothingHalfWritten) {
    // A new analysis whose results are refused.
    Execute("CREATE TRIGGER RefuseEthane BEFORE INSERT ON Results WHEN NEW.Parametr = 'Этан' "
            "BEGIN SELECT RAISE(ABORT, 'запрещено'); END");
    c.SaveToDatabase();
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, 0);
    EXPECT_EQ(KeyInFile(), 0);
    EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM Analyses), (SELECT count(*) FROM Results)"), "0|0\n");
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_NE(m_prompts.Prompts()[0].text.Find(U("запрещено")), wxNOT_FOUND) << m_prompts.Prompts()[0].text;

    // An analysis already stored whose new results are refused keeps its row
    // and results as they were.
    Execute("DROP TRIGGER RefuseEthane");
    ASSERT_TRUE(c.SaveToDatabase());
    const int32_t key = c.m_passport.m_nAnalysisKey;
    Execute("CREATE TRIGGER RefuseChange BEFORE UPDATE ON Results BEGIN SELECT RAISE(ABORT, 'запрещено'); END");
    c.m_passport.m_strComment = U("изменено");
    c.m_peaks[0].m_dConc = 99.0;
    c.SaveToDatabase();
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, key);
    EXPECT_EQ(Sql("SELECT Comment FROM Analyses"), "\n");
    EXPECT_EQ(Sql("SELECT max(Value) FROM Results"), "12.5\n");

    // A key that cannot be put into the file: the row is not kept either.
    Execute("DELETE FROM Analyses");
    ASSERT_TRUE(wxRemoveFile(m_path));
    c.m_passport.m_nAnalysisKey = 0;
    c.SaveResultsToDatabase();
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, 0);
    EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM Analyses), (SELECT count(*) FROM Results)"), "0|0\n");

    // A read-only journal.
    GetSharedDatabase().Open(m_db, true);
    const size_t before = m_prompts.Prompts().size();
    c.SaveToDatabase();
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, 0);
    EXPECT_EQ(KeyInFile(), 0);
    EXPECT_EQ(m_prompts.Prompts().size(), before + 1);
    EXPECT_EQ(Sql("SELECT count(*) FROM Analyses"), "0\n");
}

TEST_F(JournalResults, ResultsRefusedByABusyJournalAreStoredByTheNextSave) {
    CDaoDatabase& db = GetSharedDatabase();
    const int timeout = db.GetBusyTimeout();
    db.SetBusyTimeout(50);
    CDaoDatabase other;
    other.Open(m_db);
    other.Execute("BEGIN EXCLUSIVE");

    // The file is written; the document stays modified and says why.
    EXPECT_FALSE(c.SaveToDatabase());
    EXPECT_TRUE(wxFileExists(m_path));
    EXPECT_TRUE(c.IsModifiedFlag());
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, 0);
    EXPECT_EQ(KeyInFile(), 0);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    const wxString text = m_prompts.Prompts()[0].text;
    EXPECT_NE(text.Find(U("сохранена, но её результаты не записаны в журнал")), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find(U("при следующем сохранении")), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find(LoadStr(IDS_DB_BUSY)), wxNOT_FOUND) << text;

    // The next plain save, once the journal is free, stores them, once.
    other.Execute("COMMIT");
    other.Close();
    ASSERT_TRUE(c.SaveFile(m_path));
    EXPECT_FALSE(c.IsModifiedFlag());
    const int32_t key = c.m_passport.m_nAnalysisKey;
    ASSERT_GT(key, 0);
    EXPECT_EQ(KeyInFile(), key);
    ASSERT_TRUE(c.SaveFile(m_path));
    EXPECT_EQ(Sql("SELECT count(*) FROM Analyses"), "1\n");
    EXPECT_EQ(Sql("SELECT count(*), min(Analys) FROM Results"), FormatCStd("3|%d\n", key));
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
    db.SetBusyTimeout(timeout);
}

// A chromatogram with its results in the journal opens while no journal can
// check its key, and keeps the key; the check is made before results are
// stored under it again.
TEST_F(JournalResults, AChromatogramOpensWithItsKeyWhileTheJournalCannotBeAsked) {
    ASSERT_TRUE(c.SaveToDatabase());
    const int32_t key = c.m_passport.m_nAnalysisKey;
    ASSERT_GT(key, 0);
    CDaoDatabase& db = GetSharedDatabase();
    const int timeout = db.GetBusyTimeout();
    db.SetBusyTimeout(50);

    // Held by another connection, then not open at all.
    CDaoDatabase other;
    other.Open(m_db);
    other.Execute("BEGIN EXCLUSIVE");
    CChromatogram locked;
    ASSERT_TRUE(locked.OpenFile(m_path));
    EXPECT_EQ(locked.m_passport.m_nAnalysisKey, key);
    EXPECT_TRUE(locked.m_passport.IsAnalysisKeyUnchecked());
    other.Execute("COMMIT");
    m_journal.reset();
    CChromatogram closed;
    ASSERT_TRUE(closed.OpenFile(m_path));
    EXPECT_EQ(closed.m_passport.m_nAnalysisKey, key);
    EXPECT_TRUE(m_prompts.Prompts().empty());

    // With the journal back: an open checks at once; a key read unchecked is
    // checked when results are stored. Its row is another analysis by now, so
    // the results get a new row instead of taking over the old key.
    m_journal = std::make_unique<CSharedJournal>(m_db);
    CChromatogram open;
    ASSERT_TRUE(open.OpenFile(m_path));
    EXPECT_EQ(open.m_passport.m_nAnalysisKey, key);
    EXPECT_FALSE(open.m_passport.IsAnalysisKeyUnchecked());
    Execute("UPDATE Analyses SET Sample = 'чужой', AnDate = \"Date\"");
    closed.m_bStoreResults = 1;
    ASSERT_TRUE(closed.WriteStg(m_path));
    EXPECT_GT(closed.m_passport.m_nAnalysisKey, key);
    EXPECT_FALSE(closed.m_passport.IsAnalysisKeyUnchecked());
    EXPECT_EQ(Sql("SELECT Sample FROM Analyses WHERE KeyAnalys = " + std::to_string(key)), "чужой\n");
    db.SetBusyTimeout(timeout);
    other.Close();
}

// Ten chromatograms with their analyses open while another program holds the
// journal, with the connection's usual patience of seconds: none waits for the
// journal more than a moment (the waits the connection counts), and each
// keeps its key, unchecked until results are stored under it.
TEST_F(JournalResults, ChromatogramsWithKeysOpenWithoutWaitingForAJournalAnotherProgramHolds) {
    std::vector<wxString> paths;
    for (int i = 0; i < 10; ++i) {
        paths.push_back(m_dir.File(FormatCStd("%d.stg", i)));
        c.m_passport.m_nAnalysisKey = 0;
        c.m_passport.m_timeAnalysis += 60;
        c.m_bStoreResults = 1;
        ASSERT_TRUE(c.WriteStg(paths.back()));
    }
    CDaoDatabase& db = GetSharedDatabase();
    ASSERT_GE(db.GetBusyTimeout(), 5000);
    CDaoDatabase other;
    other.Open(m_db);
    other.Execute("BEGIN EXCLUSIVE");
    for (const wxString& path : paths) {
        const int64_t before = db.GetLockWaitMs();
        CChromatogram opened;
        ASSERT_TRUE(opened.OpenFile(path));
        EXPECT_LE(db.GetLockWaitMs() - before, CDbQuickScope::kQuickMs) << path;
        EXPECT_GT(opened.m_passport.m_nAnalysisKey, 0);
        EXPECT_TRUE(opened.m_passport.IsAnalysisKeyUnchecked());
    }
    other.Execute("COMMIT");
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

}  // namespace
