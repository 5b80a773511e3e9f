/*
 * Covers number formatting, the choice of start times and the listing of method files. Each test
 * works in its own temporary folder, and the start times come from a clock the test moves by hand.
 * Within a test the steps build on each other: settings stay in force until changed, and each
 * start time depends on the one given before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/AppServices.h"
#include "base/Cp1251.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

TEST(FormatNumber, DecimalPlacesByKindAndStyle) {
    TempDir dir;
    CSettingsStore user(dir.File("user.conf"), true), machine(dir.File("machine.conf"), false);
    ProgrammSetup setup(user, machine);
    struct Case {
        int floatType;
        double x;
        const char* text;
    };
    // Style 0 chooses by magnitude, whatever the sign: 0.005 still takes the exponent form, 0.006
    // is fixed, and zero stays fixed although it is small. Style 1 keeps fixed notation and style
    // 2 the exponent, even for zero.
    const Case cases[] = {
        {0, 0.004, "4.000e-03"}, {0, -0.004, "-4.000e-03"}, {0, 0.006, "0.006"},     {0, 0.0, "0.000"},
        {0, 0.005, "5.000e-03"}, {0, 1234.5, "1234.500"},   {1, 0.004, "0.004"},     {1, -0.004, "-0.004"},
        {1, 0.006, "0.006"},     {1, 0.0, "0.000"},         {2, 0.004, "4.000e-03"}, {2, -0.004, "-4.000e-03"},
        {2, 0.006, "6.000e-03"}, {2, 0.0, "0.000e+00"},
    };
    for (const Case& c : cases) {
        setup.SetFloatType(c.floatType);
        wxString out;
        FormatNumber(out, c.x, NUMBER_CONCENTRATION, setup);
        EXPECT_EQ(out, c.text) << c.floatType << " " << c.x;
    }
    // Each kind its own places; an unknown kind 3; an unknown style leaves the text.
    setup.SetFloatType(1);
    setup.SetNumZnakovH(1);
    setup.SetNumZnakovS(0);
    setup.SetNumZnakovT(5);
    wxString out;
    // 2.25 and 2.5 are exact in binary, so both are true ties and round to the even digit: 2.2
    // here and 2 below, not 2.3 and 3.
    FormatNumber(out, 2.25, NUMBER_HEIGHT, setup);
    EXPECT_EQ(out, "2.2");
    FormatNumber(out, 2.5, NUMBER_AREA, setup);
    EXPECT_EQ(out, "2");
    FormatNumber(out, 2.5, NUMBER_TIME, setup);
    EXPECT_EQ(out, "2.50000");
    FormatNumber(out, 2.5, 9, setup);
    EXPECT_EQ(out, "2.500");
    setup.SetNumZnakovT(-4);  // set without a check: formats as 0 places
    FormatNumber(out, 2.5, NUMBER_TIME, setup);
    EXPECT_EQ(out, "2");
    setup.SetFloatType(3);
    out = "as before";
    FormatNumber(out, 2.5, NUMBER_TIME, setup);
    EXPECT_EQ(out, "as before");
}

TEST(UniqueStartTime, StartsInOneSecondAreOneSecondApart) {
    TempDir dir;
    CTestLog t(dir);
    t.log.Start();
    const time_t t0 = LocalTimeOf(2024, 3, 5, 14, 7, 9);
    time_t now = t0 - 5;
    // The lambda holds the clock by reference, so later assignments to now reach the object. It is
    // built five seconds early, which keeps the time of its creation clear of t0.
    CUniqueStartTime starts([&now] { return now; }, &t.log);
    now = t0;
    EXPECT_EQ(starts.Get(), t0);
    EXPECT_EQ(starts.Get(), t0 + 1);  // the same second: one second on
    EXPECT_EQ(starts.Get(), t0 + 2);
    const std::string line = "\r\n05/03/2024 14:07:09   Коррекция времени начала записи. Сейчас 05.03.2024 14:07:09, "
                             "скорректировано на 05.03.2024 14:07:10.";
    // The log is searched as CP1251 bytes, so the expected line must be encoded first.
    EXPECT_NE(t.Text().find(cp1251::Encode(wxString::FromUTF8(line))), std::string::npos);
    now = t0 + 3;  // the clock has caught up
    // The last start given was t0 + 2, so the clock's own second is free and needs no correction.
    EXPECT_EQ(starts.Get(), t0 + 3);

    // Ten seconds or more ahead of the clock (the clock was set back): now.
    for (int i = 0; i < 9; ++i) starts.Get();
    // The loop used up t0 + 4 to t0 + 12. This call reaches ten seconds ahead of the clock, so the
    // next one returns to t0 + 3, even though that start was already given.
    EXPECT_EQ(starts.Get(), t0 + 13);
    EXPECT_EQ(starts.Get(), t0 + 3);
}

TEST(MethodFiles, TitlesOfTheMethodFilesOnly) {
    TempDir dir;
    // The extension in any letter case; "A.mtd" and "A.MTD" are one method.
    for (const char* name : {"b.mtd", "A.mtd", "Метан.mtd", "notes.txt", "c.mtd.bak", "D.MTD", "A.MTD"})
        std::ofstream(dir.Path() / name) << "x";
    // A folder with the right extension must not be counted as a method.
    std::filesystem::create_directory(dir.Path() / "folder.mtd");
    EXPECT_EQ(GetMethodFileCount(dir.Str()), 4);
    // Titles are ordered without regard to case; by plain character codes "D" would come before
    // "b".
    EXPECT_EQ(GetMethodFileName(dir.Str(), 0), "A");
    EXPECT_EQ(GetMethodFileName(dir.Str(), 1), "b");
    EXPECT_EQ(GetMethodFileName(dir.Str(), 2), "D");
    EXPECT_EQ(GetMethodFileName(dir.Str(), 3), wxString::FromUTF8("Метан"));
    EXPECT_EQ(GetMethodFileName(dir.Str(), 4), "");  // n equal to the count
    EXPECT_EQ(GetMethodFileName(dir.Str(), -1), "");
    EXPECT_EQ(GetMethodFileCount(dir.File("missing")), 0);
}
