#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "base/FileUtil.h"
#include "helpers/TempDir.h"

TEST(FileUtil, AtomicWriteReplacesAndFailsCleanly) {
    TempDir dir;
    const wxString path = dir.File("m.mtd");
    ASSERT_TRUE(WriteFileAtomically(path, std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(WriteFileAtomically(path, std::vector<uint8_t>{4, 5}));
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadFileBytes(path, back));
    EXPECT_EQ(back, (std::vector<uint8_t>{4, 5}));

    if (geteuid() != 0) {  // root ignores folder permissions
        chmod(dir.Path().c_str(), 0555);
        wxString err;
        EXPECT_FALSE(WriteFileAtomically(path, std::vector<uint8_t>{9}, &err));
        EXPECT_FALSE(err.empty());
        chmod(dir.Path().c_str(), 0755);
        ASSERT_TRUE(ReadFileBytes(path, back));
        EXPECT_EQ(back, (std::vector<uint8_t>{4, 5}));
    }
    // A folder that does not exist: nothing written, error reported.
    wxString err;
    EXPECT_FALSE(WriteFileAtomically(dir.File("no/such/file"), std::vector<uint8_t>{1}, &err));
    EXPECT_FALSE(ReadFileBytes(dir.File("no/such/file"), back, &err));
    // No temporary files are left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// A write killed between writing and renaming leaves its temporary file;
// the next write to the folder removes it once it is an hour old, and only
// the program's own temporary files.
TEST(FileUtil, AWriteRemovesStaleTemporaryFilesOfEarlierWritesAndNothingElse) {
    TempDir dir;
    const std::string prefix = kTempFilePrefix;
    const struct {
        std::string name;
        bool old;
        bool removed;
    } cases[] = {
        {prefix + "Ab3xY9", true, true},     // left by a killed write
        {prefix + "Qq1234", false, false},   // a write under way
        {prefix + "Ab3xY", true, false},     // not a name of the program's
        {prefix + "Ab3xY90", true, false},
        {prefix + "Ab3x-9", true, false},
        {"Ab3xY9" + prefix, true, false},
        {"report.stg", true, false},
    };
    const auto ages = [](const std::filesystem::path& p, int seconds) {
        struct timeval times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        return utimes(p.c_str(), times) == 0;
    };
    for (const auto& c : cases) ASSERT_TRUE(WriteFileAtomically(dir.File(c.name), std::vector<uint8_t>{1}));
    for (const auto& c : cases) ASSERT_TRUE(ages(dir.Path() / c.name, c.old ? 2 * 3600 : 59 * 60)) << c.name;
    // A folder and a link with a temporary name are never touched.
    std::filesystem::create_directory(dir.Path() / (prefix + "Dir123"));
    std::filesystem::create_symlink("report.stg", dir.Path() / (prefix + "Lnk123"));
    ASSERT_TRUE(ages(dir.Path() / (prefix + "Dir123"), 2 * 3600));

    ASSERT_TRUE(WriteFileAtomically(dir.File("m.mtd"), std::vector<uint8_t>{2}));
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir.Path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / (prefix + "Dir123")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / (prefix + "Lnk123")));
}

TEST(FileUtil, EveryNameThatFitsIsWrittenAtomically) {
    TempDir dir;
    const size_t max = MaxFileNameBytes(dir.Str());
    ASSERT_GE(max, 14u);
    const wxString path = dir.File(std::string(max, 'n'));
    ASSERT_TRUE(WriteFileAtomically(path, std::vector<uint8_t>{7}));
    const wxString temp = MakeTempFileBeside(path);
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(temp.StartsWith(dir.Str() + "/" + kTempFilePrefix)) << temp;
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadFileBytes(path, back));
    EXPECT_EQ(back, std::vector<uint8_t>{7});
}

TEST(FileUtil, NamesAreCutOnCharacterBoundariesToFitWithTheirTail) {
    struct Case {
        const char* name;
        const char* tail;
        size_t max;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", ".stg", 8, "abcd"},
        {"abcdef", ".stg", 255, "abcdef"},
        {"жжжж", ".stg", 9, "жж"},        // two bytes a letter: the third would end at 10
        {"жжжж", " 12.stg", 12, "жж"},
        {"a€b", ".stg", 7, "a"},          // "€" takes three bytes
        {"abc", "toolongtail", 5, ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FitFileName(wxString::FromUTF8(k.name), wxString::FromUTF8(k.tail), k.max), wxString::FromUTF8(k.expected))
            << k.name << " " << k.max;
}
