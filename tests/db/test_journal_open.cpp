// Opening the journal at start-up, its repair and its compaction.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/JournalFixture.h"
#include "db/RecordSets.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const wxString& path) {
    std::vector<uint8_t> b;
    ReadFileBytes(path, b);
    return b;
}

// ASSERT_TRUE needs a function returning void and leaves only this helper. On failure the test is
// marked as failed, but the caller carries on.
void WriteBytes(const wxString& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
}

// Files of the folder whose name begins with the prefix.
std::vector<fs::path> FilesStarting(const TempDir& dir, const std::string& prefix) {
    std::vector<fs::path> out;
    // rfind with start position 0 can match only at the beginning of the name, which makes it a
    // prefix test. The order of the entries is unspecified, so callers should rely on the number
    // of files or on a single one.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
    return out;
}

}  // namespace

class JournalOpen : public JournalTest {
protected:
    // The base class has to run first, since it prepares the journal. Closing it leaves a sound
    // file at m_path and lets each test decide how it is opened or damaged.
    void SetUp() override {
        JournalTest::SetUp();
        m_db.Close();
    }
    // The repair keeps a replaced journal next to the new one under this prefix. An empty list
    // therefore means that no file was set aside.
    std::vector<fs::path> Aside() const { return FilesStarting(m_dir, "Talvero.damaged-"); }
    std::vector<uint8_t> DamagedJournal(int n);
    bool Asked(const wxString& text) const {
        for (const auto& p : m_prompts.Prompts())
            if (p.text == text) return true;
        return false;
    }
};

TEST_F(JournalOpen, FirstStartCreatesTheJournalInTheDatabaseFolder) {
    const wxString folder = m_dir.File("DataBase");
    // The folder does not exist yet; opening creates it with the journal inside, and without a
    // single message.
    ASSERT_TRUE(OpenDatabase(m_db, folder));
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_EQ(m_db.GetName(), folder + "/Talvero.db");
    EXPECT_TRUE(m_prompts.Prompts().empty());

    // The next start opens the same file with its rows.
    m_db.Execute(L"INSERT INTO Stations (Station) VALUES ('Пункт')");
    m_db.Close();
    ASSERT_TRUE(OpenDatabase(m_db, folder));
    CStationSet set(&m_db);
    set.Open();
    EXPECT_EQ(set.m_Station, L"Пункт");
}

// A missing index is restored by opening the journal; the count in sqlite_master shows that it
// exists again.
TEST_F(JournalOpen, AJournalWithoutTheStationIndexGetsItAtOpen) {
    const wxString folder = m_dir.File("DataBase");
    ASSERT_TRUE(OpenDatabase(m_db, folder));
    m_db.Execute(wxString("DROP INDEX AnalysesByStation"));
    m_db.Close();
    ASSERT_TRUE(OpenDatabase(m_db, folder));
    CDbStatement st(m_db.Handle(), CSqlQuery{"SELECT count(*) FROM sqlite_master WHERE name = 'AnalysesByStation'", {}});
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(std::get<int64_t>(st.Column(0)), 1);
}

TEST_F(JournalOpen, GarbageFileLeadsToTheRepairAndTheDamagedFileIsKept) {
    // The bytes do not begin with the SQLite header, so the file is reported as not being a
    // database.
    const std::vector<uint8_t> garbage(8192, 0x5A);
    WriteBytes(m_path, garbage);
    // Answers are used in the order of the prompts, so these three lines follow the course of the
    // dialogue.
    m_prompts.Queue(IDOK);   // the error
    m_prompts.Queue(IDYES);  // repair?
    m_prompts.Queue(IDOK);   // done

    ASSERT_TRUE(OpenDatabase(m_db, m_dir.Str()));
    ASSERT_EQ(m_prompts.Prompts().size(), 3u);
    // The messages are searched for their known part rather than compared whole, because they can
    // carry more text; the last one must also name the file set aside.
    EXPECT_NE(m_prompts.Prompts()[0].text.Find(FormatMessageStr(IDS_DB_NOT_A_DATABASE, m_path)), wxNOT_FOUND);
    EXPECT_EQ(m_prompts.Prompts()[1].text, LoadStr(IDS_DB_ASK_REPAIR));
    EXPECT_EQ(m_prompts.Prompts()[1].style, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_TRUE(m_prompts.Prompts()[2].text.StartsWith(LoadStr(IDS_DB_REPAIR_DONE)));
    EXPECT_EQ(m_prompts.Prompts()[2].style & MB_ICONMASK, unsigned(MB_ICONINFORMATION));

    EXPECT_TRUE(m_db.IsOpen());
    // Repairing pure garbage yields no rows, but the new journal must still have all its tables,
    // views and other objects.
    EXPECT_TRUE(FindMissingJournalObject(m_db).empty());
    const auto aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Bytes(wxString::FromUTF8(aside[0].string())), garbage);
    EXPECT_NE(m_prompts.Prompts()[2].text.Find(wxString::FromUTF8(aside[0].string())), wxNOT_FOUND);

    // The work log has the repair, its result and where the damaged file went.
    const auto logged = [&](const wxString& line) { return std::find(m_log.begin(), m_log.end(), line) != m_log.end(); };
    EXPECT_TRUE(logged(L". Реставрация базы данных " + m_path));
    EXPECT_TRUE(logged(L". Реставрация базы данных завершена, повреждённый файл сохранён как " +
                       wxString::FromUTF8(aside[0].string())));
}

// The answer no must leave the file byte for byte as it was, with no copy beside it and the
// database closed.
TEST_F(JournalOpen, DeclinedRepairEndsTheStartAndTouchesNothing) {
    const std::vector<uint8_t> garbage(5000, 0x33);
    WriteBytes(m_path, garbage);
    m_prompts.Queue(IDOK);
    m_prompts.Queue(IDNO);
    EXPECT_FALSE(OpenDatabase(m_db, m_path));
    EXPECT_FALSE(m_db.IsOpen());
    EXPECT_EQ(m_prompts.Prompts().size(), 2u);
    EXPECT_EQ(Bytes(m_path), garbage);
    EXPECT_TRUE(Aside().empty());
}

TEST_F(JournalOpen, ReadOnlyFileGivesAClearErrorAndNoRepair) {
    const auto before = Bytes(m_path);
    ASSERT_EQ(chmod(m_path.fn_str(), 0444), 0);
    EXPECT_FALSE(OpenDatabase(m_db, m_path));
    EXPECT_FALSE(m_db.IsOpen());
    // One prompt means that no repair was offered: a file that cannot be written is not treated as
    // damaged.
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, FormatMessageStr(IDS_DB_FILE_READ_ONLY, m_path));
    EXPECT_EQ(Bytes(m_path), before);
    EXPECT_TRUE(Aside().empty());
    ASSERT_FALSE(m_log.empty());
    EXPECT_TRUE(m_log.back().StartsWith("! "));

    // The repair command refuses it the same way.
    m_prompts.Clear();
    EXPECT_FALSE(RepairDatabase(m_db));
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(Bytes(m_path), before);
    EXPECT_EQ(m_log.back(), L"! Реставрация базы данных не удалась");
    chmod(m_path.fn_str(), 0644);
}

TEST_F(JournalOpen, JournalWithoutAStoredQueryIsRebuiltWithItsRows) {
    // Opens the file directly and not through OpenDatabase, so that the view can be dropped
    // without the checks made at start-up.
    ASSERT_NO_THROW(m_db.Open(m_path));
    m_db.Execute(L"INSERT INTO Stations (Station) VALUES ('Пункт')");
    m_db.Execute("DROP VIEW CritValuesQuery1");
    m_db.Close();
    // The masked style leaves only the kind of buttons, without icon and default button. Every
    // yes/no question is answered with yes and every other message with OK, however many appear.
    m_prompts.SetFallback([](unsigned style) { return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK; });

    ASSERT_TRUE(OpenDatabase(m_db, m_path));
    EXPECT_NE(m_prompts.Prompts()[0].text.Find("CritValuesQuery1"), wxNOT_FOUND);
    EXPECT_TRUE(FindMissingJournalObject(m_db).empty());
    CStationSet set(&m_db);
    set.Open();
    EXPECT_EQ(set.m_Station, L"Пункт");
    // All rows could be read, but the journal was rebuilt into a new file, so the old one is still
    // kept aside.
    EXPECT_EQ(Aside().size(), 1u);
}

// A journal of n analyses ("MARK-00001" ...) whose page that holds analysis
// 1500 is overwritten with garbage; analyses 1490 to 1510 have two results
// each. Returns the damaged bytes.
std::vector<uint8_t> JournalOpen::DamagedJournal(int n) {
    m_db.Open(m_path);
    // One transaction for all inserts; thousands of separate commits would make the test slow.
    m_db.Execute("BEGIN");
    for (int i = 1; i <= n; ++i)
        m_db.Execute(CSqlQuery{"INSERT INTO Analyses (Sample, \"Date\") VALUES (?, '2024-01-01 10:00:00')",
                               {CDbValue{FormatC("MARK-%05d", i)}}});
    // 21 analyses with two results each give 42 results, the number that later checks count on.
    for (int i = 1490; i <= 1510; ++i)
        for (const wchar_t* name : {L"Метан", L"Этан"})
            m_db.Execute(CSqlQuery{"INSERT INTO Results (Analys, Parametr, Value) VALUES (?, ?, 1.5)",
                                   {CDbValue{int64_t{i}}, CDbValue{wxString(name)}}});
    m_db.Execute(L"INSERT INTO Parametres (Parametr) VALUES ('Бензол')");
    m_db.Execute("DELETE FROM Parametres");  // its key must stay used after the repair
    m_db.Execute("COMMIT");
    // The journal has to be closed before its bytes are read and overwritten behind its back.
    m_db.Close();

    std::vector<uint8_t> bytes = Bytes(m_path);
    const std::string mark = "MARK-01500";
    const auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
    EXPECT_NE(at, bytes.end());
    // Turns the position of the mark into a zero-based page number, for pages of 4096 bytes:
    // position 10000 is on page 2, which covers bytes 8192 to 12287. The whole page is filled,
    // including its header, so none of its rows can be read.
    const size_t page = static_cast<size_t>(at - bytes.begin()) / 4096;
    std::fill(bytes.begin() + static_cast<long>(page * 4096), bytes.begin() + static_cast<long>((page + 1) * 4096), 0xFF);
    WriteBytes(m_path, bytes);
    return bytes;
}

TEST_F(JournalOpen, RepairSalvagesTheRowsAroundADamagedPage) {
    const int n = 3000;
    const std::vector<uint8_t> bytes = DamagedJournal(n);

    // A plain Open succeeds in spite of the damaged page; finding such damage is left to
    // OpenDatabase or to the repair.
    ASSERT_NO_THROW(m_db.Open(m_path));
    CRepairReport report;
    ASSERT_TRUE(RepairDatabase(m_db, &report));
    EXPECT_TRUE(report.rowsLost);
    ASSERT_FALSE(report.keptAside.empty());
    EXPECT_EQ(Bytes(report.keptAside), bytes);

    CAnalysSet set(&m_db);
    set.Open(CDaoRecordset::dbOpenSnapshot);
    // The loss must stay local: more than 2800 of the 3000 rows survive, but not all of them.
    EXPECT_GT(set.GetRecordCount(), n - 200);
    EXPECT_LT(set.GetRecordCount(), n);
    EXPECT_TRUE(set.FindFirst("KeyAnalys", 1));
    EXPECT_TRUE(set.FindFirst("KeyAnalys", n));  // read back from the end
    // A failed search leaves the current record where it was, so the sample and date checked next
    // belong to the last analysis, found just before.
    EXPECT_FALSE(set.FindFirst("KeyAnalys", 1500));
    EXPECT_EQ(set.m_Sample, "MARK-03000");
    EXPECT_EQ(set.m_Date, wxDateTime(1, wxDateTime::Jan, 2024, 10));

    CParametrSet dict(&m_db);
    dict.Open();
    dict.AddNew();
    dict.m_Parametr = L"Толуол";
    dict.Update();
    // After AddNew and Update the new record is not the current one; the bookmark moves to it so
    // that its key can be read. Key 1 belonged to the deleted component, so the new one must get
    // 2.
    dict.SetBookmark(dict.GetLastModifiedBookmark());
    EXPECT_EQ(dict.m_KeyParametr, 2);
}

// Nothing is lost, so the file is not replaced. The message is compared whole, as it has no path
// or loss to add.
TEST_F(JournalOpen, RepairOfASoundJournalKeepsItInPlace) {
    ASSERT_NO_THROW(m_db.Open(m_path));
    m_db.Execute(L"INSERT INTO Stations (Station) VALUES ('Пункт')");
    m_prompts.Queue(IDOK);
    OnRepairDatabase(m_db);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, LoadStr(IDS_DB_REPAIR_DONE));
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_TRUE(Aside().empty());
    CStationSet set(&m_db);
    set.Open();
    EXPECT_EQ(set.GetRecordCount(), 1);
}

TEST_F(JournalOpen, CompactionShrinksTheFileAndKeepsTheRows) {
    ASSERT_NO_THROW(m_db.Open(m_path));
    m_db.Execute("BEGIN");
    // About a million bytes of comments, of which only ten rows with some 5000 bytes remain.
    // Deleting rows does not by itself shrink the file, so the size taken below is still the large
    // one.
    for (int i = 0; i < 2000; ++i)
        m_db.Execute(CSqlQuery{"INSERT INTO Analyses (Comment) VALUES (?)", {CDbValue{wxString('x', 500)}}});
    m_db.Execute("DELETE FROM Analyses WHERE KeyAnalys > 10");
    m_db.Execute("COMMIT");
    const auto before = fs::file_size(m_path.ToStdString());

    OnCompactDatabase(m_db);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, LoadStr(IDS_DB_COMPACT_DONE));
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_LT(fs::file_size(m_path.ToStdString()), before / 4);
    CAnalysSet set(&m_db);
    set.Open();
    EXPECT_EQ(set.GetRecordCount(), 10);
    EXPECT_TRUE(FilesStarting(m_dir, kTempFilePrefix).empty());

    // A closed database that cannot be opened: the error, no success message.
    m_db.Close();
    // Not a SQLite file, so opening it again must fail. How many messages follow is left open;
    // what counts is that none of them reports success.
    WriteBytes(m_path, std::vector<uint8_t>(4096, 1));
    m_prompts.Clear();
    OnCompactDatabase(m_db);
    ASSERT_GE(m_prompts.Prompts().size(), 1u);
    for (const auto& p : m_prompts.Prompts()) EXPECT_NE(p.text, LoadStr(IDS_DB_COMPACT_DONE));
    EXPECT_FALSE(m_db.IsOpen());
}

TEST_F(JournalOpen, ADamagedTablePageIsFoundAtOpenAndRepaired) {
    const int n = 3000;
    const std::vector<uint8_t> bytes = DamagedJournal(n);
    m_prompts.SetFallback([](unsigned style) { return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK; });

    // Here the start-up check finds the damaged page itself, which leads to three prompts: the
    // failed check, the repair question and the report.
    ASSERT_TRUE(OpenDatabase(m_db, m_dir.Str()));
    ASSERT_EQ(m_prompts.Prompts().size(), 3u);
    EXPECT_TRUE(m_prompts.Prompts()[0].text.StartsWith(FormatMessageStr(IDS_DB_CHECK_FAILED, m_path)));
    EXPECT_EQ(m_prompts.Prompts()[1].text, LoadStr(IDS_DB_ASK_REPAIR));
    const auto aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Bytes(wxString::FromUTF8(aside[0].string())), bytes);

    // What was lost, counted, in the report and in the work log; the results
    // of the lost analyses stay.
    const int64_t lost = n - Count("SELECT count(*) FROM Analyses");
    const int64_t orphans = Count("SELECT count(*) FROM Results WHERE Analys NOT IN (SELECT KeyAnalys FROM Analyses)");
    ASSERT_GT(lost, 0);
    // Each lost analysis between 1490 and 1510 leaves its two results behind: if 16 of the 21
    // survive, 5 are lost and 10 results have no analysis.
    EXPECT_EQ(orphans, 2 * (21 - Count("SELECT count(*) FROM Analyses WHERE KeyAnalys BETWEEN 1490 AND 1510")));
    EXPECT_GT(orphans, 0);
    EXPECT_EQ(Count("SELECT count(*) FROM Results"), 42);
    const wxString done = m_prompts.Prompts()[2].text;
    // The cast makes the argument match %lld on platforms where int64_t is long.
    EXPECT_NE(done.Find(FormatMessageStr(IDS_DB_ROWS_NOT_CARRIED, FormatC("анализы — %lld", (long long)lost))),
              wxNOT_FOUND) << done;
    EXPECT_NE(done.Find(FormatMessageStr(IDS_DB_ORPHAN_RESULTS, FormatC("%lld", (long long)orphans))), wxNOT_FOUND)
        << done;
    wxString line;
    // Takes the last matching line of the log, should there be several. It must list every table,
    // including those that lost nothing.
    for (const wxString& l : m_log)
        if (l.StartsWith(U("* Реставрация"))) line = l;
    EXPECT_NE(line.Find(FormatC("не перенесено: анализы — %lld, результаты — 0, компоненты — 0, "
                                "пункты отбора — 0, точки отбора — 0, критические значения — 0",
                                (long long)lost)),
              wxNOT_FOUND) << line;
    EXPECT_NE(line.Find(FormatC("результатов без анализа: %lld", (long long)orphans)), wxNOT_FOUND) << line;

    // The next start opens the repaired journal without a word.
    m_db.Close();
    m_prompts.Clear();
    ASSERT_TRUE(OpenDatabase(m_db, m_dir.Str()));
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

TEST_F(JournalOpen, AJournalInUseIsTriedAgainAndNeverRepaired) {
    const auto before = Bytes(m_path);
    // A short wait, so that each attempt on the locked journal gives up after 50 ms.
    m_db.SetBusyTimeout(50);
    CDaoDatabase other;
    other.Open(m_path);
    // The exclusive transaction of a second connection stands in for another program and keeps the
    // journal locked until its COMMIT.
    other.Execute("BEGIN EXCLUSIVE");

    // Declined: the start ends, nothing is touched.
    m_prompts.Queue(IDNO);
    EXPECT_FALSE(OpenDatabase(m_db, m_path));
    EXPECT_FALSE(m_db.IsOpen());
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, FormatMessageStr(IDS_DB_IN_USE, m_path));
    EXPECT_EQ(m_prompts.Prompts()[0].style, unsigned(MB_YESNO | MB_ICONWARNING));

    // Tried again while still held, then again after the other program let go.
    m_prompts.Clear();
    int asked = 0;
    // The first yes leads to another attempt while the lock is still held. The second question
    // releases the lock before answering, so the attempt after it succeeds and exactly two
    // questions are counted.
    m_prompts.SetFallback([&](unsigned) {
        if (++asked == 2) other.Execute("COMMIT");
        return IDYES;
    });
    ASSERT_TRUE(OpenDatabase(m_db, m_path));
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(Asked(LoadStr(IDS_DB_ASK_REPAIR)));
    for (const auto& p : m_prompts.Prompts()) EXPECT_EQ(p.text, FormatMessageStr(IDS_DB_IN_USE, m_path));
    EXPECT_TRUE(Aside().empty());
    // Neither the refused nor the repeated attempts may change the file, and a locked journal must
    // not be taken for a damaged one.
    EXPECT_EQ(Bytes(m_path), before);
}

TEST_F(JournalOpen, AJournalThatCannotBeCreatedIsOneError) {
    const wxString folder = m_dir.File("only-read");
    ASSERT_TRUE(fs::create_directory(folder.utf8_string()));
    // The folder can be read but not written to, so the journal file cannot be created in it.
    ASSERT_EQ(chmod(folder.fn_str(), 0555), 0);
    EXPECT_FALSE(OpenDatabase(m_db, folder));
    EXPECT_FALSE(m_db.IsOpen());
    // The failure to create the file and its cause, the read-only folder, come in a single message
    // with no repair question after it. The folder must stay empty, without a half-made file.
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_TRUE(m_prompts.Prompts()[0].text.StartsWith(FormatMessageStr(IDS_DB_CREATE_FAILED, folder + "/Talvero.db")))
        << m_prompts.Prompts()[0].text;
    EXPECT_NE(m_prompts.Prompts()[0].text.Find(FormatMessageStr(IDS_DB_FOLDER_READ_ONLY, folder)), wxNOT_FOUND);
    EXPECT_TRUE(fs::is_empty(folder.utf8_string()));
}
