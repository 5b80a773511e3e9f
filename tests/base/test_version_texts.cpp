/*
 * Checks the Russian texts for the build date, program version and revision.
 */
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "base/Version.h"

namespace {

TEST(VersionTexts, BuildDateInRussian) {
    const struct {
        const char* compiler;
        const char* expected;
    } cases[] = {
        {"Sep  5 2018", " 5 сентября 2018"}, {"May 11 2018", "11 мая 2018"},   {"Jan  1 2024", " 1 января 2024"},
        {"Feb 29 2024", "29 февраля 2024"},  {"Dec 31 1999", "31 декабря 1999"}, {"Xyz 31 1999", "31 Xyz 1999"},
    };
    // A one-digit day keeps its leading blank, and an unknown month is passed through: Xyz 31 1999
    // becomes 31 Xyz 1999.
    for (const auto& c : cases) EXPECT_EQ(FormatBuildDateRu(c.compiler), U(c.expected)) << c.compiler;
    EXPECT_FALSE(FormatBuildDateRu(GetBuildDateText()).empty());
}

TEST(VersionTexts, ProgramVersionWithBuildSuffix) {
    // The fourth number picks the suffix: 1 gives beta, 2 gives alpha, and 0 or 3 adds nothing.
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 0), U("Версия: 3.4.5"));
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 1), U("Версия: 3.4.5 beta"));
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 2), U("Версия: 3.4.5 alpha"));
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 3), U("Версия: 3.4.5"));
    EXPECT_EQ(FormatRevisionText(2258), U("Ревизия: (2258)"));
}

}  // namespace
