// Saves cut short by the end of the program. A child program
// (helpers/SaveChild.cpp) saves a new chromatogram with its results, saves it
// again with another concentration, and kills itself at one moment of its
// work with the journal: every moment in turn, a chromatogram of its own
// each time. After each kill the next start stores what the save left out:
// every saved chromatogram then has its analysis with the results of its
// file, no two files share a key and no file has two analyses; and before
// it, no file carries a key the journal has not committed for it. A journal
// that another program holds at the start leaves the file named in the work
// log, and opening the file stores its results.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <wx/filefn.h>

#include "ChromatogramFixture.h"
#include "base/Archive.h"
#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/SettingsStore.h"
#include "base/NumberFormat.h"
#include "chromatogram/PendingResults.h"
#include "chromatogram/StgFile.h"
#include "helpers/EnvScope.h"
#include "helpers/TestLog.h"

namespace {

class InterruptedSaves : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        std::filesystem::create_directories(m_dir.Path() / "open");
        CMethodSheet method;
        for (const char* name : {"Метан", "Бу'тан", "Этан"}) {
            CComponent k;
            k.m_strName = U(name);
            method.m_calcPage.m_components.push_back(k);
        }
        WriteMethod(U("Газ"), method);
        m_journal = std::make_unique<CSharedJournal>(m_db);
        GetLogger().Start();
        m_logStart = ReadText(GetLogger().GetPath()).size();
    }
    void TearDown() override {
        GetLogger().Stop();
        m_journal.reset();
        ChromatogramTest::TearDown();
    }

    // Runs the child for a run and a moment: minus the signal that ended it,
    // or its exit code (its output in *out).
    int Child(int run, unsigned moment, std::string* out = nullptr) {
        int fd = -1;
        const pid_t pid =
            StartProcess({TALVERO_SAVE_CHILD, m_dir.Path().string(), std::to_string(run), std::to_string(moment)}, &fd);
        std::string text;
        char buf[256];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        if (fd >= 0) close(fd);
        if (pid < 0) return -1000;
        int status = 0;
        waitpid(pid, &status, 0);
        if (out) *out = text;
        return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    }
    std::string Log() const {
        return cp1251::Decode(ReadText(GetLogger().GetPath()).substr(m_logStart)).utf8_string();
    }
    // The rows of a query on the program's connection, "a|b" a line.
    static std::string Rows(const std::string& sql) {
        std::string text;
        CDbStatement st(GetSharedDatabase().Handle(), CSqlQuery{wxString::FromUTF8(sql), {}});
        while (st.Step()) {
            for (int i = 0; i < st.ColumnCount(); ++i) {
                const CDbValue v = st.Column(i);
                if (i) text += "|";
                if (const auto* t = std::get_if<wxString>(&v)) text += t->utf8_string();
                if (const auto* n = std::get_if<int64_t>(&v)) text += std::to_string(*n);
            }
            text += "\n";
        }
        return text;
    }
    // The records, in their folder and in the one of earlier versions.
    static size_t Records() {
        size_t n = 0;
        for (const wxString& folder : {CPendingResults::Folder(), CPendingResults::OldFolder()}) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(folder.utf8_string(), ec))
                n += e.path().extension() == ".pending";
        }
        return n;
    }
    // The folders a folder tree shows in the user's data folder.
    static std::vector<std::string> DataSubfolders() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(GetUserDataFolder(false).utf8_string(), ec))
            if (e.is_directory()) names.push_back(e.path().filename().string());
        return names;
    }
    // Puts the records where an earlier version of the program left them.
    static void MoveRecordsToTheOldFolder() {
        const std::filesystem::path old = CPendingResults::OldFolder().utf8_string();
        std::filesystem::create_directories(old);
        for (const auto& e : std::filesystem::directory_iterator(CPendingResults::Folder().utf8_string()))
            std::filesystem::rename(e.path(), old / e.path().filename());
    }

    // The chromatograms of "open".
    std::vector<wxString> Files() const {
        std::vector<wxString> files;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / "open"))
            if (e.path().extension() == ".stg") files.push_back(wxString::FromUTF8(e.path().string()));
        return files;
    }
    // The analysis key written in a file, as it is there (not checked).
    static int32_t KeyInFile(const wxString& path) {
        CStgReader reader;
        std::vector<uint8_t> bytes;
        if (!reader.Open(path) || !reader.ReadStream(CPassport::kStreamName, bytes)) return -1;
        CArchive ar(bytes);
        CPassport p;
        p.ReadArchive(ar);
        return p.m_nAnalysisKey;
    }
    // Whatever moment the program ended at, a file carries no key but one
    // the journal has committed for it: no key the journal could hand out
    // again, none of another file.
    void ExpectOnlyCommittedKeysInFiles() {
        std::set<int32_t> keys;
        for (const wxString& path : Files()) {
            const int32_t key = KeyInFile(path);
            ASSERT_GE(key, 0) << path;
            if (key == 0) continue;
            EXPECT_TRUE(keys.insert(key).second) << "the key " << key << " is in two files";
            EXPECT_EQ(Rows(FormatCStd("SELECT FileName FROM Analyses WHERE KeyAnalys = %d", key)), path.utf8_string() + "\n")
                << "the key " << key << " of " << path;
        }
    }

    // Every chromatogram of "open" has its analysis, which names the file
    // and holds the results of the file's peaks; no key is in two files and
    // no analysis is there without its file; no save is left to finish.
    void ExpectEveryFileStored() {
        std::set<int32_t> keys;
        const std::vector<wxString> files = Files();
        for (const wxString& path : files) {
            CChromatogram c;
            ASSERT_TRUE(c.ReadStg(path)) << path;
            const int32_t key = c.GetPassport().m_nAnalysisKey;
            ASSERT_GT(key, 0) << path << "\n" << Log();
            EXPECT_TRUE(keys.insert(key).second) << "the key " << key << " is in two files";
            EXPECT_EQ(Rows(FormatCStd("SELECT FileName, (SELECT group_concat(Parametr || '=' || printf('%%.1f', Value), "
                                      "';') FROM (SELECT * FROM Results WHERE Analys = %d ORDER BY Parametr)) "
                                      "FROM Analyses WHERE KeyAnalys = %d",
                                      key, key)),
                      path.utf8_string() + FormatCStd("|Бу'тан=0.0;Метан=%.1f;Этан=0.0\n", c.m_peaks[0].m_dConc));
        }
        EXPECT_EQ(Rows("SELECT count(*) FROM Analyses"), std::to_string(files.size()) + "\n");
        EXPECT_EQ(Records(), 0u);
    }

    const wxString m_db = m_dir.File("Talvero.db");
    // The records of the saves lie with the test's files.
    CEnvScope m_data{"XDG_DATA_HOME", (m_dir.Path() / "data").c_str()};
    CEnvScope m_state{"XDG_STATE_HOME", (m_dir.Path() / "state").c_str()};
    std::unique_ptr<CSharedJournal> m_journal;
    size_t m_logStart = 0;
};

TEST_F(InterruptedSaves, AfterTheNextStartEverySavedChromatogramHasItsAnalysis) {
    // A whole run first: how many moments there are.
    std::string out;
    ASSERT_EQ(Child(0, 0, &out), 0) << out;
    const unsigned moments = static_cast<unsigned>(std::stoul(out));
    ASSERT_GE(moments, 10u);
    ExpectEveryFileStored();
    for (unsigned k = 1; k <= moments; ++k) {
        SCOPED_TRACE(FormatCStd("killed at moment %u of %u", k, moments));
        ASSERT_EQ(Child(static_cast<int>(k), k), -SIGKILL) << "the save ended before its moment";
        ExpectOnlyCommittedKeysInFiles();
        StoreInterruptedResults();  // the next start
        ExpectEveryFileStored();
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

TEST_F(InterruptedSaves, AFileTheStartCannotStoreIsNamedInTheLogAndStoredWhenOpened) {
    ASSERT_EQ(Child(1, 1), -SIGKILL);  // the file is written, the journal not touched yet
    const wxString path = m_dir.File("open/1.stg");
    ASSERT_TRUE(wxFileExists(path));
    CDaoDatabase& db = GetSharedDatabase();
    CDaoDatabase other;
    other.Open(m_db);
    other.Execute("BEGIN EXCLUSIVE");

    // The start neither waits for the journal nor forgets the file.
    int64_t waited = db.GetLockWaitMs();
    StoreInterruptedResults();
    EXPECT_LE(db.GetLockWaitMs() - waited, 2 * CDbQuickScope::kQuickMs);
    EXPECT_NE(Log().find("! Результаты хроматограммы " + path.utf8_string() + " не записаны в журнал анализов"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Records(), 1u);
    // Opened while the journal is still held: no key yet; the next save
    // would store the results.
    {
        waited = db.GetLockWaitMs();
        CChromatogram held;
        ASSERT_TRUE(held.OpenFile(path));
        EXPECT_LE(db.GetLockWaitMs() - waited, 2 * CDbQuickScope::kQuickMs);
        EXPECT_EQ(held.GetPassport().m_nAnalysisKey, 0);
        EXPECT_EQ(held.m_bResultsPending, 1);
    }
    EXPECT_EQ(Records(), 1u);

    // Opened once the journal is free: stored.
    other.Execute("COMMIT");
    other.Close();
    CChromatogram opened;
    ASSERT_TRUE(opened.OpenFile(path));
    EXPECT_GT(opened.GetPassport().m_nAnalysisKey, 0);
    EXPECT_EQ(opened.m_bResultsPending, 0);
    ExpectEveryFileStored();
    EXPECT_NE(Log().find(". Результаты хроматограммы " + path.utf8_string() + " записаны в журнал анализов"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

// A chromatogram whose results the journal refused stays open while another
// copy of the program starts and stores them from the left-over record: its
// next store finds that row by its file instead of adding a second.
TEST_F(InterruptedSaves, ResultsStoredMeanwhileByAnotherStartAreNotStoredTwice) {
    ASSERT_EQ(Child(1, 1), -SIGKILL);  // the file is written, the journal not touched yet
    const wxString path = m_dir.File("open/1.stg");
    CDaoDatabase other;
    other.Open(m_db);
    other.Execute("BEGIN EXCLUSIVE");
    CChromatogram held;
    ASSERT_TRUE(held.OpenFile(path));
    ASSERT_EQ(held.m_bResultsPending, 1);
    other.Execute("COMMIT");
    other.Close();

    StoreInterruptedResults();  // the other copy's start
    ASSERT_EQ(Rows("SELECT count(*) FROM Analyses"), "1\n");
    EXPECT_TRUE(held.SaveResultsToDatabase());
    EXPECT_EQ(Rows("SELECT count(*) FROM Analyses"), "1\n");
    EXPECT_EQ(held.GetPassport().m_nAnalysisKey, KeyInFile(path));
    ExpectEveryFileStored();
}

// The records of saves are the program's own: none shows among the user's
// chromatograms, in the data folder's tree. Records that an earlier version
// left in the data folder are read at the start and by the opening of their
// file, and move to where the records are now; the old folder goes once it
// is empty.
TEST_F(InterruptedSaves, RecordsStayOutOfTheDataFolderAndOldOnesAreStillRead) {
    std::filesystem::create_directories(GetUserDataFolder(false).utf8_string());
    ASSERT_EQ(Child(1, 1), -SIGKILL);  // the file is written, the journal not touched yet
    ASSERT_EQ(Child(2, 1), -SIGKILL);
    EXPECT_EQ(Records(), 2u);
    EXPECT_EQ(DataSubfolders(), std::vector<std::string>{});
    MoveRecordsToTheOldFolder();

    // The opening of one file stores its results; the start the other's.
    CChromatogram opened;
    ASSERT_TRUE(opened.OpenFile(m_dir.File("open/2.stg")));
    EXPECT_GT(opened.GetPassport().m_nAnalysisKey, 0);
    EXPECT_EQ(Records(), 1u);
    StoreInterruptedResults();
    ExpectEveryFileStored();
    EXPECT_EQ(DataSubfolders(), std::vector<std::string>{});

    // A record moved over and kept (its file unreadable just now) is read
    // again from the folder of the records.
    CPendingResults kept;
    ASSERT_TRUE(kept.Mark("/proc/self/clear_refs"));
    kept.Keep();
    MoveRecordsToTheOldFolder();
    StoreInterruptedResults();
    EXPECT_EQ(DataSubfolders(), std::vector<std::string>{});
    ASSERT_EQ(Records(), 1u);
    CPendingResults again;
    ASSERT_TRUE(again.Mark("/proc/self/clear_refs"));
    EXPECT_TRUE(again.WasLeftOver());
    again.Clear();
    EXPECT_EQ(Records(), 0u);
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

// Records of saves that wrote no file: one cut before it was complete names
// nothing and goes; one whose file was never written goes with a line in the
// log; one that a running program holds (its save goes on) stays. A new save
// of a file takes over the record left for it.
TEST_F(InterruptedSaves, RecordsOfSavesThatWroteNoFileGo) {
    const wxString never = m_dir.File("open/never.stg");
    const wxString busy = m_dir.File("open/busy.stg");
    {
        CPendingResults left;
        ASSERT_TRUE(left.Mark(never));
        EXPECT_FALSE(left.WasLeftOver());
        left.Keep();
    }
    std::ofstream((CPendingResults::Folder() + "/cut.pending").utf8_string()) << never.utf8_string();
    CPendingResults running;
    ASSERT_TRUE(running.Mark(busy));
    EXPECT_EQ(Records(), 3u);

    StoreInterruptedResults();
    EXPECT_EQ(Records(), 1u);
    EXPECT_NE(Log().find("* Сохранение хроматограммы " + never.utf8_string() + " прервалось до записи файла"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find(busy.utf8_string()), std::string::npos) << Log();

    // The running save ends without storing its results; the next save of
    // the file takes its record over, and clears it when it is done.
    running.Keep();
    CPendingResults again;
    ASSERT_TRUE(again.Mark(busy));
    EXPECT_TRUE(again.WasLeftOver());
    EXPECT_EQ(Records(), 1u);
    again.Clear();
    EXPECT_EQ(Records(), 0u);
}

// Records whose file cannot be read: one whose file the system cannot reach
// (a loop of links in its path) or refuses to read through (a file of the
// kernel's that takes no reading, whoever reads it) stays with the system's
// reason in the log, to be stored once the file can be read; one whose file
// holds no chromatogram goes, with a line naming the file.
TEST_F(InterruptedSaves, ARecordWhoseFileCannotBeReadJustNowStays) {
    const std::filesystem::path loop = m_dir.Path() / "open" / "loop";
    std::filesystem::create_symlink("loop", loop);
    const std::filesystem::path junk = m_dir.Path() / "open" / "junk.stg";
    std::ofstream(junk) << "no chromatogram";
    struct Case {
        wxString file;
        bool stays;
        std::string line;  // its beginning
    };
    const Case cases[] = {
        {wxString::FromUTF8((loop / "x.stg").string()), true,
         "! Хроматограмма " + (loop / "x.stg").string() + " недоступна: " + std::strerror(ELOOP) +
             ". Её результаты не записаны в журнал анализов; они будут записаны при её открытии"},
        {"/proc/self/clear_refs", true, "! Хроматограмма /proc/self/clear_refs недоступна: "},
        {wxString::FromUTF8(junk.string()), false,
         "! Хроматограмма " + junk.string() + " не читается: файл повреждён или это не файл хроматограммы"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file.utf8_string());
        const size_t logged = Log().size();
        CPendingResults left;
        ASSERT_TRUE(left.Mark(k.file));
        left.Keep();
        StoreInterruptedResults();
        EXPECT_EQ(Records(), k.stays ? 1u : 0u);
        const std::string log = Log().substr(logged);
        EXPECT_NE(log.find(k.line), std::string::npos) << log;
        // The next start finds the record again, and no other.
        std::error_code ec;
        std::filesystem::remove_all(CPendingResults::Folder().utf8_string(), ec);
    }
}

}  // namespace
