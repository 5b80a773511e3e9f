// The HT3100A's page values without windows: the nibbles of the washes
// before and after the injection, the per-vial options, and the main
// list's columns by those options.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "samplers/ht3100a/HT3100APages.h"

namespace {

// Both tests work on plain values, with no window. The first reads one config into page values,
// edits them, writes them back and checks the config; its second half goes on with the config the
// first half has changed. The second test runs all four pairs of the two flags and checks that
// titles, widths and row cells agree.
TEST(HT3100APages, WashesBeforeAndAfterKeepTheirNibblesAndTheModeGoesIntoBoth) {
    HT3100A::HT3100AConfig config;
    config.CLNCOUNT = 0x42;  // 4 before, 2 after
    config.CLNMODE = 0x10;
    config.CLNSAMP = 3;
    config.VariousRepeat = true;
    HT3100ASetup2Values two = HT3100ASetup2Values::FromConfig(config);
    EXPECT_EQ(two.washCount, 4);
    EXPECT_EQ(two.washAfter, 2);
    EXPECT_EQ(two.washMode, 1);
    EXPECT_EQ(two.rinseCount, 3);
    two.washAfter = 7;
    two.washMode = 0;
    two.rinseCount = 9;
    // washCount was left alone, so 4 stays in the high nibble and the new 7 replaces the low one:
    // 0x47.
    two.ToConfig(config);
    EXPECT_EQ(config.CLNCOUNT, 0x47);
    EXPECT_EQ(config.CLNMODE, 0x00);
    EXPECT_EQ(config.CLNSAMP, 9);

    HT3100ASetup1Values one = HT3100ASetup1Values::FromConfig(config);
    EXPECT_TRUE(one.variousRepeat);
    EXPECT_FALSE(one.variousMethod);
    one.variousMethod = true;
    one.variousRepeat = false;
    // The config keeps one decimal of the dose, so 1.234 reads back as 1.2.
    one.dose = 1.234;
    one.ToConfig(config);
    EXPECT_TRUE(config.VariousMethod);
    EXPECT_FALSE(config.VariousRepeat);
    EXPECT_DOUBLE_EQ(HT3100ASetup1Values::FromConfig(config).dose, 1.2);
    // The edits of the pages are the HT300's.
    EXPECT_EQ(HT3100ASetup2Edits().size(), HT300Setup2Edits().size());
}

TEST(HT3100APages, TheListsColumnsFollowTheVialOptions) {
    struct Case {
        bool repeat, method;
        std::vector<std::pair<const char*, int>> columns;
    };
    // The widths add up to 405 in each case: an added column takes its width from the first, as in
    // 360 - 45 - 100 = 215.
    const Case cases[] = {
        {false, false, {{"Проба", 360}, {"Виала", 45}}},
        {true, false, {{"Проба", 315}, {"Виала", 45}, {"Серия", 45}}},
        {false, true, {{"Проба", 260}, {"Виала", 45}, {"Метод", 100}}},
        {true, true, {{"Проба", 215}, {"Виала", 45}, {"Серия", 45}, {"Метод", 100}}},
    };
    HT3100A::HT3100AOneSample sample{true, 3, U("Бензин"), U("Быстрый")};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.repeat << c.method);
        const auto columns = HT3100AColumns(c.repeat, c.method);
        // Fatal on a mismatch, since the loop indexes both lists by one counter.
        ASSERT_EQ(columns.size(), c.columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].title, U(c.columns[i].first));
            EXPECT_EQ(columns[i].width, c.columns[i].second);
        }
        // The index counts from 0 and the cell from 1, so 4 shows as "5".
        const auto row = HT3100ARow(sample, 4, c.repeat, c.method);
        ASSERT_EQ(row.size(), columns.size());
        EXPECT_EQ(row[1], "5");
        if (c.repeat) EXPECT_EQ(row[2], "3");
        // The method comes last with or without the repeat column, at index 3 or 2.
        if (c.method) EXPECT_EQ(row.back(), U("Быстрый"));
    }
}

}  // namespace
