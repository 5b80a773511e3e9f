// The evaporator programme text of the programme dialog: reading the
// numbers (separators, letters, the end of the text, and the value 1.23456
// read as any other), writing the groups, and the ramps' durations.
#include <gtest/gtest.h>

#include <vector>

#include "gc/ProgIspProgramText.h"

namespace {

ProgIspProgram Segments(std::vector<std::array<double, 3>> rows) {
    ProgIspProgram p;
    for (size_t k = 0; k < rows.size(); ++k) {
        p.temp[k] = rows[k][0];
        p.hold[k] = rows[k][1];
        p.rate[k] = rows[k][2];
    }
    return p;
}

TEST(ProgIspProgramText, ReadsTheNumbersWhateverSeparatesThem) {
    const ProgIspProgram two = Segments({{50, 1, 10}, {250, 0, 0}});
    struct Case {
        const char* text;
        ProgIspProgram expected;
    } cases[] = {
        {"50 1 10 250", two},
        {"50;1/10 250", two},
        {"T=50 t=1 v=10 T=250", two},
        {"  50\t1\r\n10\n250  ", two},
        {"", ProgIspProgram{}},
        {"abc xyz", ProgIspProgram{}},
        // A word with an e starts a number that reads as 0.
        {"Temp 50 1", Segments({{0, 50, 1}})},
        {"-5 2.5 -4 1e2", Segments({{-5, 2.5, -4}, {100, 0, 0}})},
        // The value that once ended the reading is a number like any other.
        {"1.23456 2 3 4 5", Segments({{1.23456, 2, 3}, {4, 5, 0}})},
        // Past fifteen numbers nothing more is read.
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", Segments({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}})},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseProgIspProgram(c.text), c.expected) << c.text;
}

TEST(ProgIspProgramText, TheReaderEndsOnTheEndOfTheTextAndTracesWhatItRead) {
    CProgIspNumberReader reader("7/x 8");
    double v = -1;
    EXPECT_EQ(reader.ParseNumber(v), CProgIspNumberReader::Number);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(reader.Position(), 1u);  // at the separator
    EXPECT_EQ(reader.ParseNumber(v), CProgIspNumberReader::Number);
    EXPECT_EQ(v, 8.0);
    EXPECT_EQ(reader.ParseNumber(v), CProgIspNumberReader::EndOfText);
    EXPECT_EQ(v, 8.0);
    EXPECT_EQ(reader.ParseNumber(v), CProgIspNumberReader::EndOfText);

    std::vector<wxString> lines;
    ParseProgIspProgram("50 1 10 250", [&](const wxString& line) { lines.push_back(line); });
    EXPECT_EQ(lines, (std::vector<wxString>{"\nTemp[0]=50.0000 ", "Time[0]=1.0000 ", "Velocity[0]=10.0000 ",
                                            "\nTemp[1]=250.0000 "}));
}

TEST(ProgIspProgramText, WritesTheGroupsUpToTheFirstZeroRate) {
    struct Case {
        ProgIspProgram program;
        const char* text;
    } cases[] = {
        {Segments({{50, 1, 10}, {250, 0, 0}}), "50.0000 1.0000 10.0000 250.0000"},
        {ProgIspProgram{}, "0.0000"},
        // A later segment after a zero rate is not written.
        {Segments({{50, 1, 0}, {250, 2, 5}}), "50.0000"},
        {Segments({{40, 1, 10}, {60, 2, 5}, {80, 3, 4}, {100, 4, 2}, {120, 5, 0}}),
         "40.0000 1.0000 10.0000 60.0000 2.0000 5.0000 80.0000 3.0000 4.0000 100.0000 4.0000 2.0000 120.0000"},
        {Segments({{40, 1, 10}, {60, 2, 5}, {80, 3, 4}, {100, 4, 2}, {120, 5, 1}}),
         "40.0000 1.0000 10.0000 60.0000 2.0000 5.0000 80.0000 3.0000 4.0000 100.0000 4.0000 2.0000 "
         "120.0000 5.0000 1.0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatProgIspProgram(c.program), c.text);
        // What is written reads back as the segments it holds.
        const ProgIspProgram back = ParseProgIspProgram(FormatProgIspProgram(c.program));
        EXPECT_EQ(FormatProgIspProgram(back), c.text);
    }
}

TEST(ProgIspProgramText, TheDurationsFollowTheRatesUpToTheFirstZero) {
    ProgIspTimes t = ComputeProgIspTimes(Segments({{50, 1, 10}, {250, 0, 0}}));
    EXPECT_EQ(t.used, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_DOUBLE_EQ(t.ramp[0], 20.0);
    EXPECT_DOUBLE_EQ(t.total, 21.0);
    // A falling ramp at a negative rate takes a positive time.
    t = ComputeProgIspTimes(Segments({{250, 2, -20}, {50, 3, 5}, {100, 1, 0}, {400, 9, 9}}));
    EXPECT_EQ(t.used, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_DOUBLE_EQ(t.ramp[0], 10.0);
    EXPECT_DOUBLE_EQ(t.ramp[1], 10.0);
    EXPECT_DOUBLE_EQ(t.total, 2 + 10 + 3 + 10 + 1);
    t = ComputeProgIspTimes(ProgIspProgram{});
    EXPECT_EQ(t.used, (std::array<bool, 4>{}));
    EXPECT_EQ(t.total, 0.0);
}

}  // namespace
