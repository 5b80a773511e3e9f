// The chromatogram open dialog's model on a folder of chromatograms written
// through the model and one damaged file: the list, its order, kinds and
// filters, joint selection, the order of the chosen files, the folder and
// file operations with their checks, the journal loop and the settings.
#include <filesystem>
#include <fstream>

#include <wx/filefn.h>

#include "base/SettingsStore.h"
#include "chromatogram/ChromatogramFixture.h"
#include "helpers/ChromatogramFolder.h"
#include "helpers/FakeDocuments.h"
#include "helpers/TestLog.h"
#include "views/OpenChrmModel.h"

namespace fs = std::filesystem;

namespace {

// Times in these tests are offsets from this second: a1 lies at T, a2 at T + 9, c1 at T + 10 and
// the damaged file at T - 100.
constexpr int64_t T = kFixtureTime;

// Keeps the order of the indices, so a comparison checks the order of a filter result as well as
// its members. The indices refer to the entries of the last Scan.
std::vector<wxString> Names(const COpenChrmModel& m, const std::vector<int>& indices) {
    std::vector<wxString> names;
    for (int i : indices) names.push_back(m.Entries()[static_cast<size_t>(i)].name);
    return names;
}

std::vector<wxString> Names(const COpenChrmModel& m) {
    std::vector<wxString> names;
    for (const COpenChrmEntry& e : m.Entries()) names.push_back(e.name);
    return names;
}

// googletest builds a new fixture object for each test, so the model starts from its default
// members every time.
class OpenChrmModelTest : public ChromatogramTest {
protected:
    // A failed ASSERT in SetUp makes googletest skip the test body. Scan is left to the tests,
    // because most of them first change what it depends on or do not need the list.
    void SetUp() override {
        ChromatogramTest::SetUp();
        ASSERT_TRUE(WriteChromatogramFolder(m_dir.Path() / "open" / "data"));
        m.m_strFolder = Data();
    }
    wxString Open() const { return m_dir.File("open"); }
    // Without a name this is the folder itself, with no slash at the end; tests that need the
    // slash add it themselves.
    wxString Data(const std::string& name = std::string()) const {
        return name.empty() ? m_dir.File("open/data") : m_dir.File("open/data/" + name);
    }
    // This is a reference to the live record, so later prompts show up in it and Clear empties it.
    const std::vector<CScriptedPrompt::Asked>& Asked() const { return m_prompts.Prompts(); }

    COpenChrmModel m;
};

}  // namespace

TEST_F(OpenChrmModelTest, EmptyOrMissingFolderGivesOnlyTheNoFilterItems) {
    EXPECT_EQ(m.m_strAllMethods, U("* (любой)"));
    EXPECT_EQ(m.m_strAllPoints, U("* (любой)"));
    EXPECT_EQ(m.m_strAllSpots, U("* (любая)"));
    fs::create_directories(m_dir.Path() / "empty");
    // The folder "missing" is never created, so a scan of it must end like that of an empty
    // folder, without failing.
    for (const char* folder : {"empty", "missing"}) {
        m.m_strFolder = m_dir.File(folder);
        m.Scan();
        EXPECT_TRUE(m.Entries().empty());
        const COpenChrmModel::CFilterLists lists = m.FilterLists();
        EXPECT_EQ(lists.methods, std::vector<wxString>{m.m_strAllMethods});
        EXPECT_EQ(lists.points, std::vector<wxString>{m.m_strAllPoints});
        EXPECT_EQ(lists.spots, std::vector<wxString>{m.m_strAllSpots});
    }
}

TEST_F(OpenChrmModelTest, ListsPassportsNewestFirstAndTheDamagedFileByItsFileTime) {
    m.Scan();
    // Newest first by the offsets: T + 10, T + 9, T, T - 100.
    ASSERT_EQ(Names(m), (std::vector<wxString>{"c1", "a2", "a1", "broken"}));
    const COpenChrmEntry& a2 = m.Entries()[1];
    EXPECT_EQ(a2.sample, U("Проба 2"));
    EXPECT_EQ(a2.method, U("метан"));
    EXPECT_EQ(a2.point, U("цех-1"));
    EXPECT_EQ(a2.spot, U("Кран Б"));
    EXPECT_EQ(a2.time, T + 9);
    EXPECT_EQ(m.PathOf(1), Data("a2.STG"));  // the extension as it is on disk
    // A file that cannot be read stays in the list with a placeholder sample. It has no passport
    // to take a time from, so its place in the order comes from the file itself.
    const COpenChrmEntry& broken = m.Entries()[3];
    EXPECT_FALSE(broken.readable);
    EXPECT_EQ(broken.sample, "????");
    EXPECT_TRUE(broken.method.empty() && broken.point.empty() && broken.spot.empty());
    EXPECT_EQ(broken.time, T - 100);

    // Order and kind take effect in Scan, so a change of either needs a new scan before Entries
    // shows it. The oldest-first order set here also holds for the two kind checks below.
    m.m_bOldestFirst = true;
    m.Scan();
    EXPECT_EQ(Names(m), (std::vector<wxString>{"broken", "a1", "a2", "c1"}));
    EXPECT_TRUE(m.Entries()[0].oldestFirst);

    // The damaged file counts as an analysis.
    m.m_nKind = COpenChrmModel::KindCalibration;
    m.Scan();
    EXPECT_EQ(Names(m), (std::vector<wxString>{"c1"}));
    m.m_nKind = COpenChrmModel::KindAnalysis;
    m.Scan();
    EXPECT_EQ(Names(m), (std::vector<wxString>{"broken", "a1", "a2"}));

    // The last second of a local day shows a conversion through UTC: in a zone behind UTC the date
    // would come out as the 6th.
    EXPECT_EQ(COpenChrmModel::DateText(LocalTimeOf(2024, 3, 5, 23, 59, 59)), "05.03.24");
}

TEST_F(OpenChrmModelTest, FilterListsHoldEachValueOnceAndFiltersIgnoreCase) {
    m.Scan();
    const COpenChrmModel::CFilterLists lists = m.FilterLists();
    // Methods run upwards, points and spots downwards, so the no-filter item is first in one list
    // and last in the other two. Spellings that differ in case stay separate items, and the empty
    // fields of the damaged file add none.
    EXPECT_EQ(lists.methods, (std::vector<wxString>{U("* (любой)"), U("метан"), U("Метан"), U("Этан")}));
    EXPECT_EQ(lists.points, (std::vector<wxString>{U("Цех-2"), U("цех-1"), U("Цех-1"), U("* (любой)")}));
    EXPECT_EQ(lists.spots, (std::vector<wxString>{U("Кран Б"), U("Кран А"), U("* (любая)")}));

    const wxString all = m.m_strAllMethods, allSpots = m.m_strAllSpots;
    // The no-filter texts let through even the damaged file, whose fields are empty.
    EXPECT_EQ(Names(m, m.Filter(all, all, allSpots)), (std::vector<wxString>{"c1", "a2", "a1", "broken"}));
    EXPECT_EQ(Names(m, m.Filter(U("МЕТАН"), all, allSpots)), (std::vector<wxString>{"a2", "a1"}));
    // The filters must hold together: the point alone would also match a2, and the spot then
    // leaves a1.
    EXPECT_EQ(Names(m, m.Filter(all, U("ЦЕХ-1"), U("кран а"))), (std::vector<wxString>{"a1"}));
    EXPECT_TRUE(m.Filter(U("Пропан"), all, allSpots).empty());
}

TEST_F(OpenChrmModelTest, JointSelectionTakesRowsLessThanTenSecondsApart) {
    m.Scan();
    // Empty filter texts pass everything, like the no-filter items. The rows therefore equal the
    // entry indices 0 to 3 here.
    const std::vector<int> rows = m.Filter(wxString(), wxString(), wxString());  // c1, a2, a1, broken
    EXPECT_EQ(m.JointRows(rows, 2), std::vector<int>{1});          // a1: a2 9 s later, c1 10 s later
    // Joining is not passed on from row to row: a2 takes in both c1 and a1, although those two are
    // 10 s apart and do not take in each other. The row asked about is not part of the result.
    EXPECT_EQ(m.JointRows(rows, 1), (std::vector<int>{0, 2}));     // a2: c1 1 s, a1 9 s
    EXPECT_TRUE(m.JointRows(rows, 3).empty());

    // The first argument leads and the remaining rows follow in ascending order. It is not
    // repeated when the selection also holds it, -1 means there is no leading row, and a leading
    // row counts even with an empty selection.
    EXPECT_EQ(COpenChrmModel::SelectionOrder(2, {3, 0}), (std::vector<int>{2, 0, 3}));
    EXPECT_EQ(COpenChrmModel::SelectionOrder(2, {0, 2, 3}), (std::vector<int>{2, 0, 3}));
    EXPECT_EQ(COpenChrmModel::SelectionOrder(-1, {3, 1}), (std::vector<int>{1, 3}));
    EXPECT_EQ(COpenChrmModel::SelectionOrder(1, {}), std::vector<int>{1});
}

TEST_F(OpenChrmModelTest, PreviewShowsTheSummaryOrTheReadError) {
    wxString text;
    EXPECT_TRUE(COpenChrmModel::Preview(Data("a1.stg"), text));
    EXPECT_TRUE(text.StartsWith(U("ПРОБА: \tПроба 1\r\n"))) << text;
    // The text is filled on failure too, so a caller can show it whatever the result.
    EXPECT_FALSE(COpenChrmModel::Preview(Data("broken.stg"), text));
    EXPECT_EQ(text, U("Ошибка чтения !!!"));
}

TEST_F(OpenChrmModelTest, FolderNamesThatCouldLeaveTheFolderAreRefused) {
    // Dots are refused only when they make up the whole name as "." or "..", so "a..b" and
    // ".hidden" pass.
    for (const char* name : {"Новая папка", "a..b", ".hidden"}) EXPECT_TRUE(COpenChrmModel::IsValidFolderName(U(name))) << name;
    for (const char* name : {"", ".", "..", "../up", "a/b", "a\\b", "x\ty", "a:b", "a*b", "a?b"})
        EXPECT_FALSE(COpenChrmModel::IsValidFolderName(U(name))) << name;
}

TEST_F(OpenChrmModelTest, CreatingAndRenamingStayInsideTheChromatogramFolder) {
    // The whole file system shown: neither is allowed.
    m.m_bWholeFileSystem = true;
    wxString name;
    EXPECT_FALSE(m.MayCreateFolder());
    EXPECT_FALSE(m.MayRenameFolder(name));
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_EQ(Asked()[0].text, U("Запрещается создавать папки вне папки программы талверо!"));
    EXPECT_EQ(Asked()[1].text, U("Запрещается переименовывать папки вне папки программы талверо!"));
    m.m_bWholeFileSystem = false;

    // The chromatogram folder itself keeps its name; a folder outside it is
    // treated as the whole file system.
    m.m_strFolder = Open() + "/";
    // The slash at the end must not make the chromatogram folder look like a different one.
    EXPECT_FALSE(m.MayRenameFolder(name));
    EXPECT_EQ(Asked().back().text, U("Запрещается переименовывать эту папку!"));
    m.m_strFolder = m_dir.File("methods");
    EXPECT_FALSE(m.MayCreateFolder());
    EXPECT_EQ(Asked().back().text, U("Запрещается создавать папки вне папки программы талверо!"));

    // Names that would leave the folder, or an existing folder, change nothing.
    m.m_strFolder = Data();
    EXPECT_TRUE(m.MayCreateFolder());
    fs::create_directories(m_dir.Path() / "open" / "taken");
    // The prompts are cleared in each round so that the count of one belongs to CreateFolder
    // alone.
    for (const char* bad : {"..", "../escape", "a/b", "bad\x01name", ""}) {
        m_prompts.Clear();
        EXPECT_FALSE(m.CreateFolder(U(bad))) << bad;
        ASSERT_EQ(Asked().size(), 1u);
        EXPECT_EQ(Asked()[0].text, U("Невозможно создать папку!"));
        // This fills in the present name of the folder. That it is still "data" in every round
        // shows that the failed rename before it left the model's folder alone.
        EXPECT_TRUE(m.MayRenameFolder(name));
        EXPECT_EQ(name, "data");
        EXPECT_FALSE(m.RenameFolder(U(bad))) << bad;
        EXPECT_EQ(Asked().back().text, U("Невозможно переименовать папку!"));
    }
    EXPECT_FALSE(m.RenameFolder("taken"));
    // The two operations start from different folders: creating "../escape" in open/data would
    // give open/escape, while renaming open/data to it would land one level higher, beside open.
    EXPECT_FALSE(fs::exists(m_dir.Path() / "escape"));
    EXPECT_FALSE(fs::exists(m_dir.Path() / "open" / "escape"));
    EXPECT_TRUE(fs::exists(m_dir.Path() / "open" / "data" / "a1.stg"));

    EXPECT_TRUE(m.CreateFolder(U("Новая")));
    EXPECT_TRUE(wxDirExists(Data("Новая")));
    EXPECT_EQ(m.m_strLastPath2, Data("Новая"));
    // Set again so that the second creation aims at the same parent, whatever folder the first one
    // left in the model.
    m.m_strFolder = Data();
    EXPECT_FALSE(m.CreateFolder(U("Новая")));  // exists already

    // The files move along with the folder, and both stored paths must follow. From here on Data()
    // names a path that no longer exists.
    ASSERT_TRUE(m.RenameFolder(U("Хроматограммы")));
    EXPECT_TRUE(wxFileExists(m_dir.File("open/Хроматограммы/a1.stg")));
    EXPECT_EQ(m.m_strLastPath2, m_dir.File("open/Хроматограммы"));
    EXPECT_EQ(m.m_strFolder, m_dir.File("open/Хроматограммы"));
}

TEST_F(OpenChrmModelTest, CopyAsksBeforeReplacingAndMoveKeepsSourcesThatFailed) {
    const fs::path target = m_dir.Path() / "target";
    fs::create_directories(target / "a2.STG");  // a folder where the copy of a2 would go
    std::ofstream(target / "a1.stg") << "older copy";
    const wxString targetText = wxString::FromUTF8(target.string()) + "/";

    // The current folder is no target.
    EXPECT_FALSE(m.TransferFiles({Data("a1.stg")}, Data() + "/", true));
    EXPECT_TRUE(Asked().empty());

    // No keeps both files.
    m_prompts.Queue(IDNO);
    // Declining a replacement is not a failure, so the result is still true.
    EXPECT_TRUE(m.TransferFiles({Data("a1.stg")}, targetText, false));
    ASSERT_EQ(Asked().size(), 1u);
    // The second button is the default, so a hasty Enter answers No and keeps the existing file.
    EXPECT_EQ(Asked()[0].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_NE(Asked()[0].text.Find("a1.stg"), wxNOT_FOUND);
    EXPECT_EQ(ReadText(target / "a1.stg"), "older copy");

    // Yes replaces it with the same bytes and write time.
    m_prompts.Clear();
    m_prompts.Queue(IDYES);
    EXPECT_TRUE(m.TransferFiles({Data("a1.stg")}, targetText, false));
    EXPECT_EQ(ReadText(target / "a1.stg"), ReadText(Data("a1.stg")));
    // The list dates a damaged file by its file time, so a copy that lost the write time could
    // sort elsewhere.
    EXPECT_EQ(wxFileModificationTime(wxString::FromUTF8((target / "a1.stg").string())),
              wxFileModificationTime(Data("a1.stg")));
    EXPECT_TRUE(wxFileExists(Data("a1.stg")));

    // A move whose copy fails keeps its source and names it; the others move.
    m_prompts.Clear();
    m_prompts.Queue(IDYES);
    // The one queued Yes is for a2.STG, whose name is taken in the target; c1.stg meets nothing
    // there and raises no question. The two prompts are thus that question and the final error,
    // and the result is true although one file failed.
    EXPECT_TRUE(m.TransferFiles({Data("a2.STG"), Data("c1.stg")}, targetText, true));
    EXPECT_TRUE(wxFileExists(Data("a2.STG")));
    EXPECT_FALSE(wxFileExists(Data("c1.stg")));
    EXPECT_TRUE(fs::exists(target / "c1.stg"));
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_EQ(Asked()[1].style & MB_ICONMASK, unsigned(MB_ICONERROR));
    EXPECT_NE(Asked()[1].text.Find(Data("a2.STG")), wxNOT_FOUND);
    EXPECT_EQ(Asked()[1].text.Find("c1.stg"), wxNOT_FOUND);
}

TEST_F(OpenChrmModelTest, DeleteAsksByNameOrByCount) {
    m_prompts.Queue(IDNO);
    m_prompts.Queue(IDYES);
    EXPECT_FALSE(m.ConfirmDelete({Data("a1.stg")}));
    EXPECT_TRUE(m.ConfirmDelete({Data("a1.stg"), Data("a2.STG")}));
    ASSERT_EQ(Asked().size(), 2u);
    // A single file is named without folder and extension; for several the count takes the place
    // of the names.
    EXPECT_EQ(Asked()[0].text, U("Удалить a1 ?"));
    EXPECT_EQ(Asked()[1].text, U("Выделено хроматограмм: 2. Удалить все ?"));
    EXPECT_EQ(Asked()[1].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
}

TEST_F(OpenChrmModelTest, SettingsDefaultToTheChromatogramFolderAndComeBack) {
    {
        CRegKey key;
        // Values left in the user's store would hide the defaults, so they are removed before
        // loading.
        ASSERT_TRUE(key.Create(CSettingsStore::User(), kTalveroKey));
        for (const char* name : {"OpenDirType", "LastOpenPath1", "LastOpenPath2", "MultiSelectMode"})
            CSettingsStore::User().DeleteValue(kTalveroKey, name);
    }
    m.LoadSettings();
    EXPECT_FALSE(m.m_bWholeFileSystem);
    EXPECT_EQ(m.m_strLastPath1, Open());
    EXPECT_EQ(m.m_strLastPath2, Open());

    m.m_bWholeFileSystem = true;
    m.m_bJoint = true;
    m.m_strLastPath1 = "/usr";
    m.m_strLastPath2 = Data();
    ASSERT_TRUE(m.SaveSettings());
    // A second model has nothing from the first, so whatever it shows must have come through the
    // store.
    COpenChrmModel again;
    again.LoadSettings();
    EXPECT_TRUE(again.m_bWholeFileSystem);
    EXPECT_FALSE(again.m_bJoint);  // the joint selection starts off every time
    // With the whole file system shown the dialog starts from the first path; the second one is
    // kept separately for the chromatogram folder.
    EXPECT_EQ(again.StartFolder(), "/usr");
    EXPECT_EQ(again.m_strLastPath2, Data());
    CRegKey key;
    ASSERT_TRUE(key.Open(CSettingsStore::User(), kTalveroKey));
    // The joint flag does reach the store as 1; it is loading that leaves it off.
    EXPECT_EQ(RegReadDword(key, "MultiSelectMode", 0), 1u);
}

TEST_F(OpenChrmModelTest, StoringSavesAnOpenModifiedDocumentFirst) {
    const wxString db = m_dir.File("Talvero.db");
    CSharedJournal journal(db);
    CChromatogram edited;
    ASSERT_TRUE(edited.OpenFile(Data("a1.stg")));
    // The new sample exists only in memory, while the file still says "Проба 1". Finding it later
    // in both file and database proves that the save came before the reading.
    edited.m_passport.m_strSample = U("Изменена");
    edited.SetModifiedFlag(true);

    CFakeDocuments docs;
    docs.open.push_back(&edited);
    EXPECT_TRUE(COpenChrmModel::StoreInDatabase({Data("a1.stg"), Data("a2.STG")}, docs));
    // The document already open for a1 is saved and read again without a "new"; a2 is not open, so
    // an empty document has to be made first.
    EXPECT_EQ(docs.calls, (std::vector<wxString>{"save " + Data("a1.stg"), "open " + Data("a1.stg"), "new",
                                                 "open " + Data("a2.STG")}));
    CPassport stored;
    ASSERT_TRUE(stored.LoadFromChromatogramFile(Data("a1.stg")));
    EXPECT_EQ(stored.m_strSample, U("Изменена"));
    // The key of the database record is written back into the chromatogram file, which is why the
    // passport is read from disk here.
    EXPECT_GT(stored.m_nAnalysisKey, 0);
    EXPECT_EQ(Sqlite(db, "SELECT Sample FROM Analyses ORDER BY KeyAnalys;"), "Изменена\nПроба 2\n");

    // A failed save stops everything; so does a document that cannot be made.
    docs.saveWorks = false;
    docs.calls.clear();
    EXPECT_FALSE(COpenChrmModel::StoreInDatabase({Data("a1.stg"), Data("c1.stg")}, docs));
    // The first file stops the run, so c1.stg leaves no call at all.
    EXPECT_EQ(docs.calls, std::vector<wxString>{"save " + Data("a1.stg")});
    // With no document open, c1.stg needs a new one, which leads to the creation that now fails.
    docs.open.clear();
    docs.canCreate = false;
    m_prompts.Clear();
    EXPECT_FALSE(COpenChrmModel::StoreInDatabase({Data("c1.stg")}, docs));
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Не удалось создать пустой документ."));
    // Still the two rows of the first run: neither failed attempt added a record.
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM Analyses;"), "2\n");
}
