/*
 * Checks that EHDSettings keeps its fixed 80-byte stored form and its defaults. Sample builds a
 * record and Store runs it through a writing CArchive; the tests then look at the bytes by offset,
 * read them back into a new record and cut them short. Serialize both writes and reads, depending
 * on how the archive was made.
 */
#include <gtest/gtest.h>

#include "base/Archive.h"
#include "method/blocks/EHDSettings.h"

namespace {

EHDSettings Sample() {
    EHDSettings s;
    s.m_mode = 2;
    s.m_range = 1;
    s.m_detectorTemp = 35.5;
    s.m_columnTemp = 40.1;
    s.m_cleaningTime = 120;
    s.m_restorationTime = 250;
    s.m_delayTime = 370;
    s.m_workingVoltage = 0.85;
    s.m_cleaningVoltage = -1.25;
    s.m_restorationVoltage = 2.5;
    // Both flags are the reverse of a new record's 1 and 0, so a flag lost in loading shows in the
    // comparison.
    s.m_detectorThermostat = 0;
    s.m_columnThermostat = 1;
    return s;
}

std::vector<uint8_t> Store(EHDSettings s) {
    CArchive ar;
    s.Serialize(ar);
    return ar.TakeBytes();
}

}  // namespace

TEST(EHDSettingsBlock, EightyBytesAtTheirOffsets) {
    const std::vector<uint8_t> bytes = Store(Sample());
    ASSERT_EQ(bytes.size(), EHDSettings::kBlockSize);
    // Each value gets its own small archive, so the offsets are checked without the record's own
    // reader: two ints, eight doubles from 8, two ints from 72.
    auto intAt = [&](size_t offset) { return CArchive(bytes.data() + offset, 4).ReadInt(); };
    auto doubleAt = [&](size_t offset) { return CArchive(bytes.data() + offset, 8).ReadDouble(); };
    EXPECT_EQ(intAt(0), 2);
    EXPECT_EQ(intAt(4), 1);
    EXPECT_EQ(doubleAt(8), 35.5);
    EXPECT_EQ(doubleAt(16), 40.1);
    EXPECT_EQ(doubleAt(24), 120);
    EXPECT_EQ(doubleAt(32), 250);
    EXPECT_EQ(doubleAt(40), 370);
    EXPECT_EQ(doubleAt(48), 0.85);
    EXPECT_EQ(doubleAt(56), -1.25);
    EXPECT_EQ(doubleAt(64), 2.5);
    EXPECT_EQ(intAt(72), 0);
    EXPECT_EQ(intAt(76), 1);
}

TEST(EHDSettingsBlock, RoundTripAndCopy) {
    const std::vector<uint8_t> bytes = Store(Sample());
    EHDSettings loaded;
    CArchive ar(bytes);
    loaded.Serialize(ar);
    EXPECT_TRUE(ar.AtEnd());
    EXPECT_EQ(loaded, Sample());

    EHDSettings copy;
    copy.CopySettings(loaded);
    EXPECT_EQ(Store(copy), bytes);
}

TEST(EHDSettingsBlock, NewRecordDefaults) {
    const EHDSettings s;
    EXPECT_EQ(s.m_mode, 0);
    EXPECT_EQ(s.m_range, 0);
    EXPECT_EQ(s.m_workingVoltage, 0.0);
    EXPECT_EQ(s.m_detectorThermostat, 1);
    EXPECT_EQ(s.m_columnThermostat, 0);
}

TEST(EHDSettingsBlock, TruncatedBlockThrows) {
    const std::vector<uint8_t> bytes = Store(Sample());
    // Cuts from 0 to 79 bytes fall inside fields as well as between them.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        EHDSettings s;
        CArchive ar(bytes.data(), cut);
        EXPECT_THROW(s.Serialize(ar), CArchiveException) << "cut at " << cut;
    }
}
