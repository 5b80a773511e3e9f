#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
