/*
 * Checks the conversions between numbers and text, which use a decimal point whatever the locale.
 * The readers differ in strictness: ParseDoubleC needs the whole text to be a number, ScanDoubleC
 * takes a leading one, and AtofLenient turns letters into 0. The tests preset the output variable
 * to show that refused text leaves it alone.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <thread>
#include <utility>

#include "base/NumberFormat.h"
#include "base/NumberText.h"

namespace {

// Runs the body with the Russian locale (decimal comma) switched on.
class RussianLocale {
public:
    // The name is copied into a string before the switch, because a later setlocale call may
    // overwrite the buffer it returns.
    RussianLocale() : m_old(std::setlocale(LC_ALL, nullptr)) {
        m_ok = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

}  // namespace

TEST(Numbers, PointUnderRussianLocale) {
    RussianLocale ru;
    ASSERT_TRUE(ru.ok()) << "ru_RU.UTF-8 must be installed (scripts/install-deps.sh generates it)";
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.2f", 1.5);
    // Without a comma here, the checks below would pass without proving anything about the locale.
    ASSERT_STREQ(plain, "1,50") << "the locale really uses a decimal comma";

    EXPECT_EQ(FormatC("%.3f", 1.25), "1.250");
    EXPECT_EQ(FormatCStd("%g", 0.5), "0.5");
    EXPECT_DOUBLE_EQ(AtofC(wxString("2.75")), 2.75);
    double v = 0;
    EXPECT_TRUE(ParseDoubleC("  -3.5e2 ", v));
    EXPECT_DOUBLE_EQ(v, -350.0);
    EXPECT_FALSE(ParseDoubleC("3,5", v));
    EXPECT_EQ(FormatNoNegativeZero("%.3f", -0.0001), "0.000");
    // Other threads keep their own locale handling: the helper switches per thread.
    std::thread t([] { EXPECT_EQ(FormatC("%.1f", 0.5), "0.5"); });
    t.join();
}

TEST(Numbers, StrictParseRefusesNonNumbers) {
    double v = 7;
    for (const char* bad : {"", "  ", "abc", "1.5x", "nan", "inf", "1,5"}) {
        EXPECT_FALSE(ParseDoubleC(wxString::FromUTF8(bad), v)) << bad;
    }
    EXPECT_EQ(v, 7);
    long l = 0;
    EXPECT_TRUE(ParseLongC(" 42 ", l));
    EXPECT_EQ(l, 42);
    EXPECT_FALSE(ParseLongC("4.2", l));
}

TEST(Numbers, ScanReadsTheLeadingNumber) {
    double v = 7;
    // The last text starts like a number but overflows a double, so it is refused too.
    for (const char* bad : {"", "  ", "abc", "x1", "nan", "-inf", "1e999"}) {
        EXPECT_FALSE(ScanDoubleC(wxString::FromUTF8(bad), v)) << bad;
    }
    EXPECT_EQ(v, 7);
    const std::pair<const char*, double> good[] = {{"\t 2.5", 2.5}, {"12abc", 12.0}, {"1,5", 1.0}, {"-3e2 м", -300.0}};
    for (const auto& [text, expected] : good) {
        EXPECT_TRUE(ScanDoubleC(wxString::FromUTF8(text), v)) << text;
        EXPECT_EQ(v, expected) << text;
    }
}

TEST(Numbers, FormattedDisplayNeverShowsNegativeZero) {
    EXPECT_EQ(FormatNoNegativeZero("%.3f", -0.0001), "0.000");
    EXPECT_EQ(FormatNoNegativeZero("%.3f", -0.001), "-0.001");
    EXPECT_EQ(FormatNoNegativeZero("%.0f", -0.4), "0");
    // 2.25 is exact in binary, so the tie rounds to the even digit.
    EXPECT_EQ(FormatNoNegativeZero("%.1f", 2.25), "2.2");
    // Written out in full this would take 41 + 1 + 7 = 49 characters, so the length is capped.
    EXPECT_LE(FormatNoNegativeZero("%.7f", 1e40).length(), 31u);
}

TEST(Numbers, LenientReading) {
    double v = 5;
    EXPECT_FALSE(AtofLenient("", v));
    EXPECT_EQ(v, 5);  // an empty control keeps the old value
    EXPECT_TRUE(AtofLenient("letters", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(AtofLenient("12.5abc", v));
    EXPECT_EQ(v, 12.5);
    // Only the first 99 characters count.
    EXPECT_TRUE(AtofLenient(wxString('0', 98) + "12", v));
    // The text has 100 characters: 98 zeros, then 1 as the 99th, and the 2 is cut off.
    EXPECT_EQ(v, 1);
}

TEST(Numbers, NumberTest) {
    // This test is looser than a parse: digits may be followed by further signs or points.
    for (const char* yes : {"12.5", "-3", "1e-5", "5-3", "1.2.3", "0", "-1E5", "1e5-"}) EXPECT_TRUE(IsNumberText(yes)) << yes;
    for (const char* no : {"", "-", "e5", "1e", "1e--5", "1,5", "--1", " 1", "."}) EXPECT_FALSE(IsNumberText(no)) << no;
}
