// The store of module configurations over a real settings file: scores of
// stored configurations against the current one, the records kept across
// stores, the file left alone when nothing new was added, and the readable
// text of a configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/SerialStorehouse.h"
#include "helpers/TempDir.h"

namespace {

// Each test writes eight-digit hex groups through one SerialStorehouse and checks them through a
// fresh one, so what it sees has passed through the settings hive rather than the first object's
// memory. The fixture owns the temporary directory and the hive; Fill adds records to whatever the
// hive already holds. Scoring tests clear the key between cases, while the persistence test lets
// records pile up and flushes before it looks at the file itself.
std::string FileBytes(const wxString& path) {
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class Storehouse : public ::testing::Test {
protected:
    // A store over the file holding these records.
    void Fill(const std::vector<const char*>& records) {
        SerialStorehouse store(&hive);
        for (const char* r : records) store.Add(r);
    }
    // Declared before the hive, which takes its path from it and must be destroyed first.
    TempDir dir;
    CSettingsStore hive{dir.File("user.conf"), true};
};

TEST_F(Storehouse, AnEmptyStoreScoresNothingAndLeavesTheOutValuesAlone) {
    SerialStorehouse store(&hive);
    // No record index or group count can be -7, so an untouched value shows up as such.
    int record = -7, groups = -7;
    EXPECT_EQ(store.Similarity("7c0012345000abcd", record, groups), 0.0);
    EXPECT_FALSE(store.FindSimilar("7c0012345000abcd", record, groups));
    EXPECT_EQ(record, -7);
    EXPECT_EQ(groups, -7);
}

// A shared serial adds 100 and a paired type code 1, wherever the groups stand. For stored
// 7c001234 5000abcd against 7c001234 50009999 0400aaaa, one serial and two types match: 102. The
// groups value counts the stored record's groups, not the current one's: the tie case expects 2
// although the current configuration has three.
TEST_F(Storehouse, TheBestStoredConfigurationOtherThanTheCurrentOne) {
    struct Case {
        const char* what;
        std::vector<const char*> stored;
        const char* current;
        double score;
        int record, groups;
        bool similar;
    };
    const Case cases[] = {
        // The board and one module found again, every type code paired: 2 x 100 + 2 x 1.
        {"board and a module again", {"7c0012345000abcd"}, "7c0012345000abcd04000111", 202, 0, 2, true},
        {"only the board again", {"7c0012345000abcd"}, "7c001234500099990400aaaa", 102, 0, 2, false},
        // Equal serials across different types count too; the pairs are all m x n.
        {"a serial under another type", {"7c00123404999999"}, "7c0012340899999904000001", 202, 0, 2, true},
        {"the current one itself is skipped", {"7c0012345000abcd", "7c0099995000abcd"}, "7c0012345000abcd", 102, 1, 2,
         false},
        {"a tie goes to the later record", {"7c0012345000abcd", "7c001234500000aa", "5000abcd7c001234"},
         "7c0012345000abcd0c0000ff", 202, 2, 2, true},
        {"nothing in common still names the last record", {"04000001", "08000002"}, "7c0012345000abcd", 0, 1, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Records left from the previous case would shift the expected indices and could win the
        // score.
        hive.DeleteKey(SerialStorehouse::KeyPath());
        Fill(c.stored);
        SerialStorehouse store(&hive);
        int record = -1, groups = -1;
        EXPECT_EQ(store.Similarity(c.current, record, groups), c.score);
        EXPECT_EQ(record, c.record);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(store.FindSimilar(c.current, record, groups), c.similar);
        EXPECT_FALSE(store.IsChanged());
    }
}

TEST_F(Storehouse, RecordsSurviveInOrderAndAKnownOneWritesNothing) {
    Fill({"7c0012345000abcd", "7c00999904000001"});
    ASSERT_TRUE(hive.Flush());
    {
        CRegKey key;
        // The path is spelled out instead of taken from KeyPath(), so moving the key, which would
        // orphan stored records, fails here.
        ASSERT_TRUE(key.Open(hive, U("Software\\Orvanix\\Talvero\\SerialStoragehouse")));
        EXPECT_EQ(RegReadDword(key, "NumRecords", 0), 2u);
        wxString second;
        RegReadString(second, key, "Record-1");
        EXPECT_EQ(second, "7c00999904000001");
    }
    const std::string before = FileBytes(hive.GetFile());
    // FileBytes gives an empty string for a file it cannot open, and two such reads would compare
    // equal below.
    ASSERT_FALSE(before.empty());
    // The time can reveal a rewrite with identical bytes, which comparing contents cannot.
    const auto stamp = std::filesystem::last_write_time(hive.GetFile().utf8_string());
    {
        SerialStorehouse store(&hive);
        ASSERT_EQ(store.GetRecordCount(), 2);
        EXPECT_EQ(store.GetEntryText(0), "7c0012345000abcd");
        EXPECT_EQ(store.GetEntryText(1), "7c00999904000001");
        store.Add("7c00999904000001");
        EXPECT_FALSE(store.IsChanged());
    }
    EXPECT_FALSE(hive.IsDirty());
    EXPECT_EQ(FileBytes(hive.GetFile()), before);
    EXPECT_EQ(std::filesystem::last_write_time(hive.GetFile().utf8_string()), stamp);

    // Another hive over the same file reads what the first wrote.
    Fill({"7c00555508000002"});
    ASSERT_TRUE(hive.Flush());
    // It loads from the file while the first hive is still alive, hence the flush above. Three
    // records mean the repeated Add appended nothing and the new one went to index 2.
    CSettingsStore again(dir.File("user.conf"), true);
    SerialStorehouse store(&again);
    ASSERT_EQ(store.GetRecordCount(), 3);
    EXPECT_EQ(store.GetEntryText(2), "7c00555508000002");
}

TEST_F(Storehouse, GroupsFieldsAndTheirReadableText) {
    // The second record has 15 digits: one whole group and seven left over.
    Fill({"7c0012345000abcd", "ffffffff0400000"});
    SerialStorehouse store(&hive);
    EXPECT_EQ(store.GetModuleCount(0), 2);
    EXPECT_EQ(store.GetModuleCount(1), 1);  // the short remainder does not count
    EXPECT_EQ(store.GetModuleCount(2), 0);
    EXPECT_EQ(store.GetModuleCount(-1), 0);
    EXPECT_EQ(store.GetModuleField(0, 0), 0x7c001234);
    EXPECT_EQ(store.GetModuleField(0, 1), 0x5000abcd);
    // Fields are signed 32-bit values, so ffffffff reads as -1; a missing group or record reads as
    // 0.
    EXPECT_EQ(store.GetModuleField(1, 0), -1);
    EXPECT_EQ(store.GetModuleField(1, 1), 0);
    EXPECT_EQ(store.GetModuleField(5, 0), 0);
    EXPECT_EQ(store.GetEntryText(5), wxString());

    // The two low bits of a group's first byte give the M number, the rest of that byte picks the
    // name, and the other six digits are printed as they stand. Thus 0f000003 splits into 0c and
    // 3, giving АЦП(M3|000003). Names without an entry, as for 00 and 80, become Неизвестный.
    const std::pair<const char*, const char*> texts[] = {
        {"7c0012345000abcd", "БУ(M0|001234) - Подж(M0|00abcd)"},
        {"05000001090000020f00000341000004", "ИМТ(M1|000001) - ДТП(M1|000002) - АЦП(M3|000003) - ГН(M1|000004)"},
        {"46000005490000024c0000035700000a", "ВВ(M2|000005) - КРАН2(M1|000002) - КРАН4(M0|000003) - Холод(M3|00000a)"},
        {"0000000180123456", "Неизвестный(M0|000001) - Неизвестный(M0|123456)"},
        {"", ""},
    };
    for (const auto& [configuration, text] : texts) EXPECT_EQ(DescribeModules(configuration), U(text)) << configuration;
}

}  // namespace
