// The method chooser's name field and repetition count without a window:
// completion of a typed prefix, deleting without completion, leaving the
// field, and the spin rule.
#include <gtest/gtest.h>

#include <vector>

#include "base/StringTable.h"
#include "method/MtdSelectRules.h"

namespace {

const std::vector<wxString> kNames = {U("Бензин"), U("Метан"), U("Метанол"), U("метил")};

TEST(MtdSelectRules, ATypedPrefixCompletesToTheFirstNameWithTheTailHighlighted) {
    struct Case {
        const char* typed;
        int selected;
        const char* shown;
        long from, to;
    } cases[] = {
        {"Ме", 1, "Метан", 2, 5},     // the first of three names sharing the prefix
        {"МЕТАНО", 2, "Метанол", 6, 7},  // letter case ignored
        {"мети", 3, "метил", 4, 5},
        {"Х", -1, "Х", 0, 0},         // no such name: nothing selected, the text stays
        {"Метанол", 2, "Метанол", 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const CMethodNameField f = CompleteMethodName(kNames, U(c.typed));
        EXPECT_EQ(f.selected, c.selected);
        EXPECT_EQ(f.text, U(c.shown));
        EXPECT_EQ(f.highlightFrom, c.from);
        EXPECT_EQ(f.highlightTo, c.to);
    }
    EXPECT_EQ(CompleteMethodName({}, U("Ме")).selected, -1);
}

TEST(MtdSelectRules, DeletingCharactersSelectsOnlyAnEqualName) {
    // "Метанол" typed, then its last two letters deleted: "Мета" is no name.
    CMethodNameField f = TypeMethodName(kNames, U("Метанол"), U("Мета"));
    EXPECT_EQ(f.selected, -1);
    EXPECT_EQ(f.text, U("Мета"));
    EXPECT_EQ(f.highlightFrom, f.highlightTo);
    // Down to a whole name, which is selected without completing further.
    f = TypeMethodName(kNames, U("Метано"), U("метан"));
    EXPECT_EQ(f.selected, 1);
    EXPECT_EQ(f.text, U("Метан"));  // as the file is named
    EXPECT_EQ(f.highlightFrom, f.highlightTo);
    // A character added completes again.
    f = TypeMethodName(kNames, U("Мета"), U("Метан"));
    EXPECT_EQ(f.selected, 1);
    f = TypeMethodName(kNames, U("Б"), U("Бе"));
    EXPECT_EQ(f.text, U("Бензин"));
    EXPECT_EQ(f.highlightFrom, 2);
}

TEST(MtdSelectRules, LeavingTheFieldTrimsAndMatchesOrClears) {
    CMethodNameField f = LeaveMethodName(kNames, U("  МЕТАН "));
    EXPECT_EQ(f.selected, 1);
    EXPECT_EQ(f.text, U("Метан"));
    f = LeaveMethodName(kNames, U(" Мет "));  // a prefix is not enough
    EXPECT_EQ(f.selected, -1);
    EXPECT_EQ(f.text, wxString());
}

TEST(MtdSelectRules, TheSpinCountRunsFromOneToAHundredAndBelowIsMinusOne) {
    struct Case {
        int count, d, result;
    } cases[] = {
        {1, 1, 2},    {99, 1, 100}, {100, 1, 100},  // above 100 the count does not grow
        {-1, 1, 1},                                // the upper arrow from -1 gives 1
        {2, -1, 1},   {1, -1, -1},  {-1, -1, -1},   // below 1 gives -1
        {0, 1, 1},    {0, -1, -1},  {-5, 1, -5},   {250, -1, 249}, {7, 0, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(SpinRepeatCount(c.count, c.d), c.result) << c.count << " " << c.d;
}

}  // namespace
