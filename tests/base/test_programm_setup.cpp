/*
 * Checks how ProgrammSetup loads its options from two settings stores, the user's and the
 * machine's, repairs what it reads and writes the result back when the object ends. The fixture
 * keeps each store in a file of a temporary folder, opens it on first use and hands the same store
 * to direct edits and to setup objects. The tests therefore seed values with Put, call Reopen
 * where the files must be read afresh, and let a setup object go out of scope before they look at
 * what it saved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

namespace {

// The two hives of one test in a temporary folder.
class ProgrammSetupTest : public ::testing::Test {
protected:
    // Opened on the first call, so a file that a test writes before that is what gets read. The
    // reference is good only until Reopen.
    CSettingsStore& User() {
        if (!m_user) m_user = std::make_unique<CSettingsStore>(dir.File("user.conf"), true);
        return *m_user;
    }
    CSettingsStore& Machine() {
        if (!m_machine) m_machine = std::make_unique<CSettingsStore>(dir.File("machine.conf"), false);
        return *m_machine;
    }
    // Stores are read once; a test that changes a file starts over with this.
    void Reopen() {
        // The tests end their ProgrammSetup objects before this, since such an object still saves
        // into the user store when it is destroyed.
        m_user.reset();
        m_machine.reset();
    }
    // The subkey is appended as it stands, so it is either empty or starts with a backslash. A
    // failed ASSERT leaves just this helper, not the calling test.
    void Put(CSettingsStore& hive, const wxString& subkey, const wxString& name, uint32_t v) {
        CRegKey key;
        ASSERT_TRUE(key.Create(hive, wxString(kTalveroKey) + subkey));
        RegWriteDword(key, name, v);
    }
    void Put(CSettingsStore& hive, const wxString& name, const wxString& v) {
        CRegKey key;
        ASSERT_TRUE(key.Create(hive, kTalveroKey));
        RegWriteString(key, name, v);
    }
    // The machine hive file written by the installation.
    void InstallMachine(const std::string& values) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the store is dropped and the next Machine() reads it.
        std::ofstream(dir.Path() / "machine.conf") << "[Software/Orvanix/Talvero]\n" << values;
        m_machine.reset();
    }
    // The folder is really created, because a stored path that does not exist is passed over on
    // load.
    wxString Folder(const char* name) {
        std::filesystem::create_directories(dir.Path() / name);
        return dir.File(name);
    }

    TempDir dir;

private:
    std::unique_ptr<CSettingsStore> m_user, m_machine;
};

}  // namespace

TEST_F(ProgrammSetupTest, FirstStartGivesEveryDefault) {
    // Neither hive file exists yet, so both stores are empty.
    ProgrammSetup s(User(), Machine());
    const std::pair<int, int> ints[] = {
        {s.GetConfirmDisconnect(), 1}, {s.GetAutoSave(), 0}, {s.GetAutoClose(), 0}, {s.GetCheckOpenPassport(), 0},
        {s.GetDisconect2(), 1}, {s.GetDriftageCompensation(), 0}, {s.GetNameNumber(), 0}, {s.GetNameName(), 1},
        {s.GetNameTime(), 0}, {s.GetNameIndex(), 0}, {s.GetDirection(), 1}, {s.GetNumZnakovC(), 3},
        {s.GetNumZnakovH(), 3}, {s.GetNumZnakovS(), 3}, {s.GetNumZnakovT(), 3}, {s.GetFloatType(), 0},
        {s.GetProcessor(), 3}, {s.GetSavePeak(), 1}, {s.GetPeekWindow(), 0}, {s.GetViewGroup(), 1},
        {s.GetNoViewGroupCalib(), 0}, {s.GetUseSound(), 0}, {s.GetHideUnrecognized(), 0}, {s.GetHideRepers(), 0},
        {s.GetSaveFolderType(), 0}, {s.GetMarkPeek(), 0}, {s.GetCheckViewNoMethod(), 0},
        {s.GetAutoGenerateMethod(), 0}, {s.GetCheckViewReport(), 1}, {s.GetCheckViewAutoMark(), 1},
        {s.GetCheckSaveDb(), 0}, {s.GetCheckSaveCopy(), 0}, {s.GetDrawRiscRep(), 1}, {s.GetLoadDevSettings(), 1},
        {s.GetNormSec(), 0}, {s.GetAccessLevel(), 1}, {s.GetSpecialVersion(), 0},
        {s.DetType, 0}, {s.DetType2, 0}, {s.UseC0, 0}, {s.UseKK, 0},
    };
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(ints[i].first, ints[i].second) << "option #" << i;
    EXPECT_DOUBLE_EQ(s.C0, 1);
    EXPECT_DOUBLE_EQ(s.V, 1);
    EXPECT_DOUBLE_EQ(s.Qgn, 30);
    EXPECT_DOUBLE_EQ(s.PDoza, 765);
    EXPECT_DOUBLE_EQ(s.TKrana, 25);
    EXPECT_DOUBLE_EQ(s.KK, 40);
    EXPECT_EQ(s.GetFilenameTemplate(), "{method}_{day}{month}{year}_{hour}{minute}{second}");
    // No folder anywhere: everything goes to the per-user data folder.
    const wxString data = GetUserDataFolder();
    EXPECT_TRUE(data.EndsWith("/talvero"));
    EXPECT_TRUE(std::filesystem::is_directory(static_cast<const char*>(data.fn_str())));
    for (const wxString& f : {s.GetLogFolder(), s.GetPathSaveDb(), s.GetPathSaveCopy(), s.GetMethodPath(), s.GetOpenPath()})
        EXPECT_EQ(f, data);
    EXPECT_TRUE(s.GetLogServer().empty());
    // Seven columns of 80 in their natural order.
    EXPECT_EQ(s.GetColumnOrderCount(), 7);
    int order[10] = {};
    EXPECT_EQ(s.GetColumnOrder(order, 10), 7);  // asked for more: only what is stored
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(s.GetColumnWidth(i), 80);
    }
    // A null buffer or a negative count copies nothing and returns 0.
    EXPECT_EQ(s.GetColumnOrder(nullptr, 3), 0);
    EXPECT_EQ(s.GetColumnOrder(order, -1), 0);
    EXPECT_FALSE(s.IsGasTestSubstance());
}

TEST_F(ProgrammSetupTest, FoldersFallBackToTheMachineHive) {
    const wxString db = Folder("db"), methods = Folder("methods"), data = Folder("data");
    // The "logs" folder is not created here, unlike the other two, and is still expected back as
    // the log folder. OpenPath is left out on purpose for the fallback checks.
    InstallMachine("UserFiles=sz:" + dir.Path().string() + "/logs\nPathSaveDb=sz:" + db.ToStdString() +
                   "\nMethodPath=sz:" + methods.ToStdString() + "\nLogServer=sz:http://127.0.0.1:1\n");
    {  // first start: all three folders from the machine hive
        ProgrammSetup s(User(), Machine());
        EXPECT_EQ(s.GetLogFolder(), dir.File("logs"));
        EXPECT_EQ(s.GetPathSaveDb(), db);
        EXPECT_EQ(s.GetMethodPath(), methods);
        EXPECT_EQ(s.GetOpenPath(), GetUserDataFolder());  // missing in the machine hive too
        EXPECT_EQ(s.GetLogServer(), "http://127.0.0.1:1");
    }
    // The folders were saved for the user; "UserFiles" never is.
    {
        CRegKey key;
        ASSERT_TRUE(key.Open(User(), kTalveroKey));
        wxString v;
        // The default "none" tells a value that is absent from one that is stored empty.
        RegReadString(v, key, "PathSaveDb", "none");
        EXPECT_EQ(v, db);
        RegReadString(v, key, "UserFiles", "none");
        EXPECT_EQ(v, "none");
    }

    // An empty per-user PathSaveDb takes MethodPath and OpenPath along from the machine.
    Put(User(), "PathSaveDb", "");
    // Both values name an existing folder, so if they are replaced below, it is the empty
    // PathSaveDb that caused it and not a bad path.
    Put(User(), "MethodPath", data);
    Put(User(), "OpenPath", data);
    Reopen();
    {
        ProgrammSetup s(User(), Machine());
        EXPECT_EQ(s.GetPathSaveDb(), db);
        EXPECT_EQ(s.GetMethodPath(), methods);
        // The machine hive has no OpenPath to give, so the data folder is used even though the
        // user's own folder exists.
        EXPECT_EQ(s.GetOpenPath(), GetUserDataFolder());
    }

    // A per-user PathSaveDb that vanished: only that one comes from the machine.
    Put(User(), "PathSaveDb", dir.File("gone"));
    // These have to be put again, because the setup object above saved its own folders over them
    // when it ended.
    Put(User(), "MethodPath", data);
    Put(User(), "OpenPath", data);
    Reopen();
    {
        ProgrammSetup s(User(), Machine());
        EXPECT_EQ(s.GetPathSaveDb(), db);
        EXPECT_EQ(s.GetMethodPath(), data);
        EXPECT_EQ(s.GetOpenPath(), data);
    }

    // Without the machine hive an empty PathSaveDb stays empty: the data folder.
    std::filesystem::remove(dir.Path() / "machine.conf");
    // The last setup object saved the machine's folder here, so the value is emptied again.
    // MethodPath still holds the user's folder from the step before.
    Put(User(), "PathSaveDb", "");
    Reopen();
    ProgrammSetup s(User(), Machine());
    EXPECT_EQ(s.GetPathSaveDb(), GetUserDataFolder());
    // With no machine value to take over, the user's MethodPath survives the empty PathSaveDb,
    // unlike in the second case above.
    EXPECT_EQ(s.GetMethodPath(), data);
    EXPECT_EQ(s.GetLogFolder(), GetUserDataFolder());
}

TEST_F(ProgrammSetupTest, SavedAtTheEndAndReadBack) {
    {
        // No save is called in this test: the end of this block destroys the object, and that
        // writes the settings.
        ProgrammSetup s(User(), Machine());
        s.SetAutoSave(1);
        s.SetNumZnakovC(5);
        s.SetAccessLevel(4);
        s.SetSpecialVersion(2);
        s.UseSound = 1;
        s.KK = 12.5;
        s.DetType2 = 5;
        s.SetFilenameTemplate(wxString::FromUTF8("{method}_проба"));
        s.SetOpenPath(Folder("open"));
        // The temporary vector is gone after this statement, so the setup has to keep its own copy
        // of the three entries.
        s.SetColumnOrder(std::vector<int>{2, 0, 1}.data(), 3);
        // A single width of 0 is a valid setting and must come back as 0, not as the default of
        // 80.
        s.SetColumnWidth(1, 0);
        EXPECT_TRUE(s.IsGasTestSubstance());
    }
    const std::string text = ReadText(dir.File("user.conf"));
    // Fractional options are stored as text with six decimals and a point, whole ones as dword
    // values.
    EXPECT_NE(text.find("KK=sz:12.500000"), std::string::npos) << text;
    EXPECT_NE(text.find("AccessLevel=dword:4"), std::string::npos) << text;
    // Forces the values to come from the file and not from the store still in memory.
    Reopen();
    ProgrammSetup s(User(), Machine());
    EXPECT_EQ(s.GetAutoSave(), 1);
    EXPECT_EQ(s.GetNumZnakovC(), 5);
    EXPECT_EQ(s.GetAccessLevel(), 4);
    EXPECT_EQ(s.GetSpecialVersion(), 2);
    EXPECT_EQ(s.GetUseSound(), 1);
    EXPECT_DOUBLE_EQ(s.KK, 12.5);
    EXPECT_EQ(s.DetType2, 5);
    EXPECT_EQ(s.GetFilenameTemplate(), wxString::FromUTF8("{method}_проба"));
    EXPECT_EQ(s.GetOpenPath(), dir.File("open"));
    int order[3];
    ASSERT_EQ(s.GetColumnOrder(order, 3), 3);
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(s.GetColumnWidth(1), 0);
    EXPECT_EQ(s.GetColumnWidth(2), 80);
}

TEST_F(ProgrammSetupTest, ColumnListsAreRepairedOnLoad) {
    // "TableWidth": Count 3, three zeros -> seven widths of 80; no "TableOrder" -> 0..6.
    Put(User(), "\\TableWidth", "Count", 3);
    // A width list of nothing but zeros is replaced as a whole, its length included. The list 60,
    // 0, 70 further down is kept, since not all of it is zero.
    for (int i = 0; i < 3; ++i) Put(User(), "\\TableWidth", FormatC("Value%d", i), 0);
    {
        ProgrammSetup s(User(), Machine());
        EXPECT_EQ(s.GetColumnOrderCount(), 7);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(s.GetColumnWidth(i), 80) << i;
        // Column 9 := 50 on seven 80s: 80 x 7, 0, 0, 50.
        s.SetColumnWidth(9, 50);
        s.SetColumnWidth(-1, 30);  // ignored
        const int want[] = {80, 80, 80, 80, 80, 80, 80, 0, 0, 50};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(s.GetColumnWidth(i), want[i]) << i;
        // Reading outside the list, here at -1 and at 10 for ten columns, gives 0.
        EXPECT_EQ(s.GetColumnWidth(-1), 0);
        EXPECT_EQ(s.GetColumnWidth(10), 0);
    }
    // A stored order stays as it is, whatever its length; a Count beyond the
    // stored values reads -1 for orders and 0 for widths.
    ASSERT_TRUE(User().DeleteKey(wxString(kTalveroKey) + "\\TableOrder"));
    // The first setup object saved full lists when it ended. Left in place, its Value2 and Value3
    // would fill the gaps that have to read as -1 below.
    ASSERT_TRUE(User().DeleteKey(wxString(kTalveroKey) + "\\TableWidth"));
    Put(User(), "\\TableOrder", "Count", 4);
    Put(User(), "\\TableOrder", "Value0", 3);
    Put(User(), "\\TableOrder", "Value1", 1);
    Put(User(), "\\TableWidth", "Count", 3);
    Put(User(), "\\TableWidth", "Value0", 60);
    Put(User(), "\\TableWidth", "Value1", 0);
    Put(User(), "\\TableWidth", "Value2", 70);
    // This lies beyond the Count of 3 and must be ignored.
    Put(User(), "\\TableWidth", "Value9", 70);
    Reopen();
    ProgrammSetup s(User(), Machine());
    int order[8];
    ASSERT_EQ(s.GetColumnOrder(order, 8), 4);
    // Count is 4 but only Value0 and Value1 are stored, so the last two entries read as -1.
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{3, 1, -1, -1}));
    EXPECT_EQ(s.GetColumnWidth(0), 60);
    EXPECT_EQ(s.GetColumnWidth(2), 70);
    EXPECT_EQ(s.GetColumnWidth(3), 0);  // only three stored widths count
}

TEST_F(ProgrammSetupTest, UnsafeValuesAreClampedOnLoad) {
    Put(User(), "", "NumZnakovC", 1000000);
    // Stored as 4294967291 but expected back as 0, so the value must be taken as signed. Read as
    // unsigned, it would end at the upper limit instead.
    Put(User(), "", "NumZnakovH", static_cast<uint32_t>(-5));
    Put(User(), "", "NumZnakovT", 15);
    Put(User(), "", "Processor", 99);
    // Counts work the other way round from the decimals above: this would be -16 if signed, yet it
    // has to be cut to the largest list length, not to 0.
    Put(User(), "\\TableOrder", "Count", 0xFFFFFFF0u);
    Put(User(), "\\TableWidth", "Count", 100000);
    // One width other than zero keeps the list from being replaced by seven widths of 80, so the
    // entries without a stored value stay 0.
    Put(User(), "\\TableWidth", "Value0", 25);
    ProgrammSetup s(User(), Machine());
    EXPECT_EQ(s.GetNumZnakovC(), ProgrammSetup::kMaxDecimalPlaces);
    EXPECT_EQ(s.GetNumZnakovH(), 0);
    EXPECT_EQ(s.GetNumZnakovT(), 15);
    EXPECT_EQ(s.GetProcessor(), 7);
    // The shortest period, which belongs to load 7, shows that 99 was cut to 7 before the periods
    // were worked out.
    EXPECT_EQ(s.GetProcessorTimeA(), 303);
    EXPECT_EQ(s.GetColumnOrderCount(), ProgrammSetup::kMaxListEntries);
    EXPECT_EQ(s.GetColumnWidth(0), 25);
    // The last entry and the one just past it both read 0, the first for want of a stored value,
    // the second for being out of range.
    EXPECT_EQ(s.GetColumnWidth(ProgrammSetup::kMaxListEntries - 1), 0);
    EXPECT_EQ(s.GetColumnWidth(ProgrammSetup::kMaxListEntries), 0);
}

TEST_F(ProgrammSetupTest, ProcessorLoadSetsTheRefreshPeriods) {
    ProgrammSetup s(User(), Machine());
    EXPECT_EQ(s.GetProcessorTimeA(), 2987);  // the default load, 3
    EXPECT_EQ(s.GetProcessorTimeB(), 1758);
    // Each step of load takes 671 off the first period and 414 off the second. For load 3 that is
    // 5000 - 3 * 671 = 2987 and 3000 - 3 * 414 = 1758.
    const int a[] = {5000, 4329, 3658, 2987, 2316, 1645, 974, 303};
    const int b[] = {3000, 2586, 2172, 1758, 1344, 930, 516, 102};
    for (int p = 0; p <= 7; ++p) {
        s.SetProcessor(p);
        EXPECT_EQ(s.GetProcessorTimeA(), a[p]) << p;
        EXPECT_EQ(s.GetProcessorTimeB(), b[p]) << p;
    }
}

TEST_F(ProgrammSetupTest, CopiesFolderIsCreatedOrWarnedAbout) {
    CScriptedPrompt prompts;
    // While this scope lives, prompts go to the scripted object, which records them. It is
    // declared after that object, so it ends first and never points to a destroyed one.
    CPromptScope scope(&prompts);
    ProgrammSetup s(User(), Machine());
    // Neither "copies" nor "2024" exists, so both levels have to be created.
    s.SetPathSaveCopy(dir.File("copies/2024"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "copies/2024"));
    EXPECT_TRUE(prompts.Prompts().empty());
    // Below a plain file no folder can be made: a warning, and the text is kept.
    std::ofstream(dir.Path() / "file") << "x";
    s.SetPathSaveCopy(dir.File("file/copies"));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_TRUE(prompts.Prompts()[0].text.StartsWith(wxString::FromUTF8("Директория для сохранения копий")));
    EXPECT_EQ(s.GetPathSaveCopy(), dir.File("file/copies"));
}

TEST_F(ProgrammSetupTest, UnreadableSettingsLeaveTheInitialStateAndAreNotOverwritten) {
    std::ofstream(dir.Path() / "user.conf", std::ios::binary) << std::string("\xff\xfe\x01", 3);
    {
        ProgrammSetup s(User(), Machine());
        // These are zeros, not the defaults of a first start, where the same getters give 1, 3 and
        // 7. An unreadable file is thus told apart from a missing one.
        EXPECT_EQ(s.GetConfirmDisconnect(), 0);
        EXPECT_EQ(s.GetNumZnakovC(), 0);
        EXPECT_EQ(s.GetColumnOrderCount(), 0);
        // Changes an option so that there is something to save when the object ends. The file must
        // still hold its three bytes afterwards.
        s.SetAutoSave(1);
    }
    EXPECT_EQ(ReadText(dir.File("user.conf")), std::string("\xff\xfe\x01", 3));
}
