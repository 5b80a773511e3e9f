/*
 * Checks that the calculation library's path is absolute and its file can be read for a checksum,
 * and that its version text follows the program's version.
 */
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "app/CalcLibInfo.h"
#include "base/Crc32Static.h"
#include "base/StringTable.h"

namespace {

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
