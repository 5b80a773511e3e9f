/*
 * Checks the CRC-32 of texts and files against answers found another way: the standard check
 * value, a sum over raw bytes, and zlib.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <zlib.h>

#include "base/Crc32Static.h"
#include "base/FileUtil.h"
#include "helpers/TempDir.h"

TEST(Crc32, CheckValues) {
    // Starts non-zero, so a sum that continued from the caller's value would miss the check value.
    uint32_t crc = 1;
    EXPECT_EQ(CCrc32Static::StringCrc32("123456789", crc), 0u);
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(CCrc32Static::StringCrc32("", crc), 0u);
    EXPECT_EQ(crc, 0u);
    // A method name in Russian is summed over its CP1251 bytes.
    CCrc32Static::StringCrc32(wxString::FromUTF8("Нефть"), crc);
    EXPECT_EQ(crc, CCrc32Static::Crc32OfBytes("\xCD\xE5\xF4\xF2\xFC", 5));
}

TEST(Crc32, FileSumAgreesWithZlib) {
    TempDir dir;
    std::vector<uint8_t> data(10000);
    // Wraps modulo 256: i = 37 gives 262, stored as 6.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const wxString path = dir.File("lib.so");
    ASSERT_TRUE(WriteFileAtomically(path, data));
    uint32_t crc = 0;
    EXPECT_EQ(CCrc32Static::FileCrc32(path, crc), 0u);
    EXPECT_EQ(crc, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));

    // crc still holds the first file's sum, so the zero below shows that a failed read clears it.
    EXPECT_EQ(CCrc32Static::FileCrc32(dir.File("missing"), crc), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(crc, 0u);
}
