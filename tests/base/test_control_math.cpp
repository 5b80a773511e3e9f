// The arithmetic of the shared windows, without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "base/ControlMath.h"
#include "base/StringTable.h"

TEST(ControlMath, MulDivRoundsToNearestAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {100, 25, 100, 25}, {7, 1, 2, 4},   {-7, 1, 2, -4},          {7, -1, 2, -4},
        {5, 3, -2, -8},     {-5, 3, -2, 8}, {1, 1, 3, 0},            {2, 1, 3, 1},
        {5, 0, 0, -1},      {INT_MAX, 2, 2, INT_MAX},                {INT_MAX, 4, 2, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(ControlMath, ResizeModesFollowTheTable) {
    // Client 400 x 300 at creation; the control at (100, 60) sized 40 x 30,
    // so its left lies at a quarter of the width and its top at a fifth of the height.
    const CRectI rc{100, 60, 140, 90};
    struct Case {
        int mode;
        CRectI grown;  // client grown by (100, 50)
    } cases[] = {
        {RESIZE_KEEP, {100, 60, 140, 90}},
        {RESIZE_MOVE, {200, 110, 240, 140}},
        {RESIZE_GROW, {100, 60, 240, 140}},
        {RESIZE_MOVE_SHARE, {125, 70, 165, 100}},
        {RESIZE_SHARE, {125, 70, 175, 105}},  // grows by 100 × 40 / 400 and 50 × 30 / 300
        {7, {100, 60, 140, 90}},              // an unknown mode keeps the control
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResizeControlRect(rc, c.mode, c.mode, 100, 50, 400, 300), c.grown) << "mode " << c.mode;
        // Every placement starts from the registered rectangle: no change, no drift.
        EXPECT_EQ(ResizeControlRect(rc, c.mode, c.mode, 0, 0, 400, 300), rc) << "mode " << c.mode;
    }
    // Shares round to the nearest pixel: 3 × 100 / 400 = 0.75 -> 1, -1 × 100 / 400 = -0.25 -> 0.
    EXPECT_EQ(ResizeAxis(RESIZE_MOVE_SHARE, 3, 100, 40, 400).offset, 1);
    EXPECT_EQ(ResizeAxis(RESIZE_MOVE_SHARE, -1, 100, 40, 400).offset, 0);
    EXPECT_EQ(ResizeAxis(RESIZE_SHARE, -2, 100, 40, 400).offset, -1);  // -0.5 rounds away from zero
}

TEST(ControlMath, MethodButtonsStandLeftOfOk) {
    // Pages from x 7; OK 200..275, Cancel from 281: space 193, gap 6, width (193 - 18) / 2 = 87.5 -> 87.
    const CMethodButtonsLayout l = LayoutMethodButtons({7, 10, 400, 300}, {200, 310, 275, 333}, {281, 310, 356, 333});
    EXPECT_EQ(l.fromMethod, (CRectI{7, 310, 94, 333}));
    EXPECT_EQ(l.toMethod, (CRectI{100, 310, 187, 333}));
    // Too little room: the integer part of a negative width (-3.5 -> -3).
    const CMethodButtonsLayout tight = LayoutMethodButtons({0, 0, 10, 10}, {11, 20, 30, 40}, {36, 20, 50, 40});
    EXPECT_EQ(tight.fromMethod.Width(), -3);
}

TEST(ControlMath, ProgressPercentDoesNotSubtractTheLowerBound) {
    EXPECT_EQ(ProgressPercent(25, 0, 50), 50);
    EXPECT_EQ(ProgressPercent(35, 10, 60), 70);
    EXPECT_EQ(ProgressPercent(7, 0, 3), 233);
    EXPECT_EQ(ProgressPercent(5, 5, 5), 0);
    EXPECT_EQ(ProgressPercent(5, 10, 0), 0);
    EXPECT_EQ(ProgressPercent(30000000, 0, 100000000), 30);  // no overflow of position × 100
    EXPECT_EQ(ProgressCaption(U("Загрузка"), 50), U("Загрузка [50%]"));
}

TEST(ControlMath, GridRowsCompareAsTheGridSorts) {
    // Numbers: the number at the start of each text, 0 when there is none.
    EXPECT_EQ(CompareGridTexts("9", "10", GRID_SORT_NUMBER, true), -1);
    EXPECT_EQ(CompareGridTexts("9", "10", GRID_SORT_NUMBER, false), 1);
    EXPECT_EQ(CompareGridTexts("abc", "1.5", GRID_SORT_NUMBER, true), -1);
    EXPECT_EQ(CompareGridTexts(U("5 мин"), "5", GRID_SORT_NUMBER, true), 0);
    // Texts: the second against the first, ignoring case, so ascending runs from Я to А.
    // Character by character, and reversed: "9" stands above "10" as Z above A.
    EXPECT_EQ(CompareGridTexts("9", "10", 1, true), -1);
    EXPECT_EQ(CompareGridTexts("9", "10", 1, false), 1);
    EXPECT_EQ(CompareGridTexts(U("метан"), U("МЕТАН"), 1, true), 0);
    std::vector<wxString> names{U("Азот"), U("Ёмкость"), U("этан"), U("Бутан"), U("Яблоко"), "Zeta", "alpha"};
    std::stable_sort(names.begin(), names.end(),
                     [](const wxString& a, const wxString& b) { return CompareGridTexts(a, b, 1, true) < 0; });
    // Ё stands where code page 1251 has it, below А.
    EXPECT_EQ(names, (std::vector<wxString>{U("Яблоко"), U("этан"), U("Бутан"), U("Азот"), U("Ёмкость"), "Zeta",
                                            "alpha"}));
    std::stable_sort(names.begin(), names.end(),
                     [](const wxString& a, const wxString& b) { return CompareGridTexts(a, b, 7, false) < 0; });
    EXPECT_EQ(names.front(), "alpha");
}

TEST(ControlMath, TreeAndPickerPaths) {
    EXPECT_EQ(JoinTreePath({"/"}), "/");
    EXPECT_EQ(JoinTreePath({"/", "home", U("Данные")}), U("/home/Данные"));
    EXPECT_EQ(JoinTreePath({"/data/chrom", "a"}), "/data/chrom/a");
    EXPECT_EQ(StripFinalSeparators("/data//"), "/data");
    EXPECT_EQ(TrimStartFolder("/data/x/ \t"), "/data/x");
    EXPECT_EQ(TrimStartFolder("/  "), "/");
    EXPECT_EQ(TrimStartFolder(""), "");

    struct Case {
        const char* top;
        const char* path;
        bool ignoreCase;
        bool below;
        std::vector<wxString> names;
    } cases[] = {
        {"/", "/home/user/", false, true, {"home", "user"}},
        {"/", "/", false, true, {}},
        {"/data", "/data", false, true, {}},
        {"/data/", "/data//a/b", false, true, {"a", "b"}},
        {"/data", "/datax/a", false, false, {}},
        {"/data", "/DATA/a", false, false, {}},
        {"/data", "/DATA/a", true, true, {"a"}},
        {"/data", "relative", false, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<wxString> names{"stale"};
        EXPECT_EQ(PathNamesBelow(c.top, c.path, c.ignoreCase, names), c.below) << c.top << " " << c.path;
        EXPECT_EQ(names, c.names) << c.top << " " << c.path;
    }

    // Exact names first, then names that differ only in case.
    EXPECT_EQ(FindFolderName({"data", "Data"}, "Data"), 1);
    EXPECT_EQ(FindFolderName({"data", "Data"}, "DATA"), 0);
    EXPECT_EQ(FindFolderName({U("Данные")}, U("данные")), 0);
    EXPECT_EQ(FindFolderName({"x"}, "y"), -1);
}
