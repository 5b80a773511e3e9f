/*
 * Exercises the settings store through real files in temporary folders. Values go in through a key
 * handle created on a store, reach the file when that handle closes, and in several tests are read
 * back by a second store built on the same path, so that what is checked comes from the disk and
 * not from memory. A key that gets opened is declared after its store and so is destroyed first.
 * Other tests cover files that cannot be used, access from several threads and default paths taken
 * from the environment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "helpers/EnvScope.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

namespace {

const wxString kKey = kTalveroKey;

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before a store reads it.
void WriteFile(const wxString& path, const std::string& text) {
    std::ofstream(static_cast<const char*>(path.fn_str()), std::ios::binary) << text;
}

}  // namespace

TEST(SettingsStore, ValuesKeepTheirTypeAndReadsOfAnotherTypeGiveTheDefault) {
    TempDir dir;
    const wxString file = dir.File("user.conf");
    {
        CSettingsStore store(file, true);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, kKey));
        EXPECT_EQ(RegWriteDword(key, "Number", 0xFFFFFFFFu), kRegSuccess);
        EXPECT_EQ(RegWriteString(key, "Text", "1.5"), kRegSuccess);
        EXPECT_EQ(RegWriteString(key, "Empty", ""), kRegSuccess);
        EXPECT_EQ(RegWriteDouble(key, "Double", 2.25), kRegSuccess);
        EXPECT_TRUE(key.Close());
    }
    // A hand-edited file: a string without data and values of unknown form.
    std::string text = ReadText(file);
    // A dword is saved as unsigned decimal, so 0xFFFFFFFF must not turn into -1. A double is saved
    // as text with six decimals, which is why the string read of it below gives 2.250000.
    EXPECT_NE(text.find("Number=dword:4294967295"), std::string::npos) << text;
    EXPECT_NE(text.find("Double=sz:2.250000"), std::string::npos) << text;
    // The added lines have no header of their own and so fall under the key that ends the file,
    // here the only one created.
    WriteFile(file, text + "NoData=sz\nUntyped=17\nBadDword=dword:x\n");

    CSettingsStore store(file, true);
    CRegKey key;
    ASSERT_TRUE(key.Open(store, kKey));
    wxString s;
    struct Case {
        const char* name;
        uint32_t dword;   // RegReadDword with default 7
        double dbl;       // RegReadDouble with default -1
        const char* str;  // RegReadString with default "def"
    };
    // A text of 1.5 also reads as the double 1.5, and an empty text as 0, while a dword is not
    // converted for the double and string reads.
    const Case cases[] = {
        {"Number", 0xFFFFFFFFu, -1, "def"},
        {"Text", 7, 1.5, "1.5"},
        {"Empty", 7, 0, ""},  // an empty text is a value: not the default
        {"Double", 7, 2.25, "2.250000"},
        {"NoData", 7, -1, "def"},
        {"Untyped", 7, -1, "def"},
        {"BadDword", 7, -1, "def"},
        {"Missing", 7, -1, "def"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegReadDword(key, c.name, 7), c.dword) << c.name;
        EXPECT_DOUBLE_EQ(RegReadDouble(key, c.name, -1), c.dbl) << c.name;
        // s is reused from row to row, so the default must really be assigned: after Double it
        // holds 2.250000, which would otherwise show up for NoData.
        RegReadString(s, key, c.name, "def");
        EXPECT_EQ(s, c.str) << c.name;
    }
    // A key handle that is not open reads defaults and writes nothing.
    CRegKey closed;
    EXPECT_EQ(RegReadDword(closed, "Number", 3), 3u);
    EXPECT_NE(RegWriteDword(closed, "Number", 1), kRegSuccess);
    EXPECT_NE(RegWriteDword(key, "", 1), kRegSuccess);
}

TEST(SettingsStore, TextsAndNamesSurviveTheFile) {
    TempDir dir;
    const wxString file = dir.File("user.conf");
    // Texts and names pair up by index, seven of each; the name list is also compared whole at the
    // end, so the two must stay equal in number.
    const wxString texts[] = {
        "C:\\", "  leading and trailing  ", "line 1\nline 2\r\n\tend", "\"quoted\" # ; = [x]",
        wxString::FromUTF8("Методы/Хроматограммы"), "%s %d 100%", "$HOME ${PATH} %PATH%",
    };
    const wxString names[] = {"Value 1", "a=b", "[x]", "path/like", "50%", wxString::FromUTF8("Имя"), "ADC_0"};
    const wxString sub = wxString(kKey) + "\\" + wxString::FromUTF8("Pasport\\Список/1");
    {
        CSettingsStore store(file, true);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, sub));
        for (size_t i = 0; i < std::size(texts); ++i) RegWriteString(key, names[i], texts[i]);
    }
    CSettingsStore store(file, true);
    CRegKey key;
    ASSERT_TRUE(key.Open(store, sub));
    for (size_t i = 0; i < std::size(texts); ++i) {
        wxString back;
        RegReadString(back, key, names[i], "missing");
        EXPECT_EQ(back, texts[i]) << names[i];
    }
    // The order of the names is not relied on, hence the sorting. Comparing whole lists also
    // catches extra names, such as one made from the second line of a text with line breaks.
    std::vector<wxString> got = store.GetValueNames(sub);
    std::sort(got.begin(), got.end());
    std::vector<wxString> want(std::begin(names), std::end(names));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST(SettingsStore, KeysSubkeysAndDeletion) {
    TempDir dir;
    CSettingsStore store(dir.File("user.conf"), true);
    CRegKey main;
    ASSERT_TRUE(main.Create(store, kKey));
    CRegKey missing;
    // Opening does not create the key: ADC_0 can be opened only after the loop below has created
    // it.
    EXPECT_FALSE(missing.Open(main, "ADC_0"));
    for (int i = 0; i < 3; ++i) {
        CRegKey dev;
        ASSERT_TRUE(dev.Create(main, FormatC("ADC_%d", i)));
        RegWriteDword(dev, "ID", static_cast<uint32_t>(i));
    }
    CRegKey dev1;
    ASSERT_TRUE(dev1.Open(main, "ADC_1"));
    EXPECT_EQ(RegReadDword(dev1, "ID", 99), 1u);
    RegWriteString(dev1, "Name", "x");
    EXPECT_TRUE(store.DeleteValue(dev1.GetPath(), "Name"));
    EXPECT_EQ(store.GetValueNames(dev1.GetPath()), std::vector<wxString>{"ID"});

    std::vector<wxString> keys = store.GetSubkeyNames(kKey);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<wxString>{"ADC_0", "ADC_1", "ADC_2"}));
    EXPECT_TRUE(store.DeleteKey(wxString(kKey) + "\\ADC_1"));
    EXPECT_FALSE(CRegKey().Open(store, wxString(kKey) + "\\ADC_1"));
    EXPECT_EQ(store.GetSubkeyNames(kKey).size(), 2u);
    // A created key exists before any value is written to it.
    CRegKey fresh;
    ASSERT_TRUE(fresh.Create(main, "History"));
    EXPECT_TRUE(CRegKey().Open(main, "History"));
}

TEST(SettingsStore, HivesThatCannotBeUsedAreNeverWritten) {
    TempDir dir;
    // The machine hive exists only when installed.
    CSettingsStore machine(dir.File("machine.conf"), false);
    CRegKey key;
    EXPECT_FALSE(key.Create(machine, kKey));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "machine.conf"));

    // A user file that is not text stays as it was.
    const std::string garbage("\xff\xfe\x00[bad\xc3", 8);
    // The garbage was built with an explicit length because its zero byte would otherwise end it
    // after two bytes.
    WriteFile(dir.File("broken.conf"), garbage);
    {
        // This scope ends before the bytes are compared, so a save made by the store's destructor
        // would be noticed too.
        CSettingsStore user(dir.File("broken.conf"), true);
        EXPECT_FALSE(user.IsUsable());
        EXPECT_FALSE(key.Create(user, kKey));
        EXPECT_FALSE(user.SetValue(kKey, "X", RegValue{RegType::Dword, 1, "", true}));
    }
    EXPECT_EQ(ReadText(dir.File("broken.conf")), garbage);
    // Nor is a folder in place of the file.
    std::filesystem::create_directory(dir.Path() / "folder.conf");
    EXPECT_FALSE(CSettingsStore(dir.File("folder.conf"), true).IsUsable());
}

TEST(SettingsStore, WritesReachTheDiskAtomicallyWhenTheKeyCloses) {
    TempDir dir;
    const wxString file = dir.File("sub/dir/user.conf");  // folders made as needed
    CSettingsStore store(file, true);
    {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, kKey));
        RegWriteDword(key, "FileCounter", 41);
        // A write alone does not make the file; the key's destructor at the end of this scope
        // saves it, without a call to Close.
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "sub/dir/user.conf"));
    }
    EXPECT_FALSE(store.IsDirty());
    CSettingsStore reread(file, true);
    CRegKey key;
    ASSERT_TRUE(key.Open(reread, kKey));
    EXPECT_EQ(RegReadDword(key, "FileCounter", 0), 41u);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "sub/dir")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST(SettingsStore, ManyThreadsReadAndWriteAtOnce) {
    TempDir dir;
    const wxString file = dir.File("user.conf");
    {
        CSettingsStore store(file, true);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 100; ++i) {
                    CRegKey key;
                    ASSERT_TRUE(key.Create(store, wxString(kKey) + FormatC("\\ADC_%d", t)));
                    // The value tells who wrote it: thread 3 stores 3042 under V42, so a mix-up
                    // between threads shows in the number.
                    RegWriteDword(key, FormatC("V%d", i), static_cast<uint32_t>(t * 1000 + i));
                    EXPECT_EQ(RegReadDword(key, FormatC("V%d", i), 0), static_cast<uint32_t>(t * 1000 + i));
                    // Passes 0, 25, 50 and 75 close the key explicitly; in the others its
                    // destructor does so at the end of the pass.
                    if (i % 25 == 0) key.Close();
                }
            });
        // The threads hold a reference to the store, so they must end before it is destroyed.
        for (auto& th : threads) th.join();
    }
    CSettingsStore store(file, true);
    for (int t = 0; t < 6; ++t) {
        CRegKey key;
        ASSERT_TRUE(key.Open(store, wxString(kKey) + FormatC("\\ADC_%d", t)));
        for (int i = 0; i < 100; ++i) EXPECT_EQ(RegReadDword(key, FormatC("V%d", i), 0), static_cast<uint32_t>(t * 1000 + i));
    }
}

TEST(SettingsStore, FilesAndFoldersComeFromTheEnvironment) {
    {
        CEnvScope user("TALVERO_USER_CONFIG", "/tmp/u.conf");
        CEnvScope machine("TALVERO_MACHINE_CONFIG", nullptr);
        EXPECT_EQ(CSettingsStore::DefaultUserFile(), "/tmp/u.conf");
        EXPECT_EQ(CSettingsStore::DefaultMachineFile(), "/etc/talvero/Talvero.conf");
    }
    // These two hold for both cases below. Without them the environment of whoever runs the test
    // would decide the paths.
    CEnvScope user("TALVERO_USER_CONFIG", nullptr);
    CEnvScope home("HOME", "/home/lab");
    {
        CEnvScope xdg("XDG_CONFIG_HOME", "/cfg");
        CEnvScope data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(CSettingsStore::DefaultUserFile(), "/cfg/talvero/Talvero.conf");
        EXPECT_EQ(GetUserDataFolder(false), "/data/talvero");
    }
    // A relative folder counts as not set, so the path falls back to .config under HOME, just as
    // the unset data folder falls back to .local/share.
    CEnvScope xdg("XDG_CONFIG_HOME", "relative/ignored");
    CEnvScope data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(CSettingsStore::DefaultUserFile(), "/home/lab/.config/talvero/Talvero.conf");
    EXPECT_EQ(GetUserDataFolder(false), "/home/lab/.local/share/talvero");
}
