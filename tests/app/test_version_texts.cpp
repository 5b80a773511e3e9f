/*
 * Checks the exact Russian wording of the build date, the program version and the revision from
 * fixed arguments. The calculation library is checked as it was really loaded into the test
 * process, so its path, checksum and version text depend on the build being run.
 */
#include <gtest/gtest.h>

#include "app/StringTable.h"
#include "app/Crc32Static.h"
#include "app/Version.h"

namespace {


TEST(VersionTexts, BuildDateInRussian) {
    const struct {
        // The day keeps its two-character width, so "Sep  5 2018" gives a leading space, and an
        // unknown month name passes through untranslated.
        const char* compiler;
        const char* expected;
    } cases[] = {
        {"Sep  5 2018", " 5 сентября 2018"}, {"May 11 2018", "11 мая 2018"},   {"Jan  1 2024", " 1 января 2024"},
        {"Feb 29 2024", "29 февраля 2024"},  {"Dec 31 1999", "31 декабря 1999"}, {"Xyz 31 1999", "31 Xyz 1999"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatBuildDateRu(c.compiler), U(c.expected)) << c.compiler;
    EXPECT_FALSE(FormatBuildDateRu(GetBuildDateText()).empty());
}

TEST(VersionTexts, ProgramVersionWithBuildSuffix) {
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 0), U("Версия: 3.4.5"));
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 1), U("Версия: 3.4.5 beta"));
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 2), U("Версия: 3.4.5 alpha"));
    // An unlisted suffix number adds nothing, like 0.
    EXPECT_EQ(FormatProgramVersionText(3, 4, 5, 3), U("Версия: 3.4.5"));
    EXPECT_EQ(FormatRevisionText(2258), U("Ревизия: (2258)"));
}

TEST(VersionTexts, QuantitationLibraryIsFoundAsLoaded) {
    const wxString path = GetCalcLibPath();
    EXPECT_EQ(GetCalcLibFileName(), "libmensor.so");
    EXPECT_TRUE(wxFileName(path).IsAbsolute());
    uint32_t crc = 0;
    EXPECT_EQ(CCrc32Static::FileCrc32(path, crc), 0u);
    EXPECT_NE(crc, 0u);
    EXPECT_TRUE(GetCalcLibVersionText().StartsWith(U("Версия: ")));
    EXPECT_EQ(GetCalcLibVersionText(), U("Версия: ") + wxString(TALVERO_VERSION).BeforeLast('.'));
}

}  // namespace
