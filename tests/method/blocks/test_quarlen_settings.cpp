/*
 * Checks that CQuarlenSettings reads its block in the layouts of versions 5 to 83 and writes the
 * version 83 layout whatever version it is handed. BlockWriter builds the bytes of a chosen
 * version on its own, Filled supplies values that differ between seeds, and Load reads the bytes
 * over a target. Several tests load a seed 1 block over a seed 2 record, so a field's value tells
 * whether it came from the block or kept its old contents. Other tests cover cut and corrupt
 * blocks, CopyFrom, the defaults, and the length of the oven programme.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/Archive.h"
#include "base/NumberFormat.h"
#include "method/blocks/QuarlenSettings.h"

namespace {

// Values that older layouts keep in another form than the current texts.
struct OldForms {
    // One pair per crane, written as two doubles up to version 72. The loader turns a pair into
    // text, so {1.5, 2.25} must come back as "1.5 2.25".
    std::array<std::pair<double, double>, 4> crane{{{1.5, 2.25}, {3, 4}, {0.5, 10}, {12.125, 0}}};
    // Indexed by valve number, 0 to 31. An empty list is written as a zero count with no doubles
    // after it.
    std::array<std::vector<double>, 32> valveTimes;
};

// Writes the instrument block of the given file version straight from the
// layout tables, field by field, independently of the records' own writer.
class BlockWriter {
public:
    BlockWriter(const CQuarlenSettings& s, int v, OldForms old = {}) : s(s), v(v), old(std::move(old)) {}

    // The sections follow one another with no tags or lengths between them, so one field too many
    // or too few shifts everything read after it. The order of these calls is part of the layout.
    std::vector<uint8_t> Bytes() {
        General();
        Additional();
        // Eight words that belong to no field of the record; the loader has to step over all 32
        // bytes. They are not zero, so taking them for crane data would show in the values.
        if (v >= 35 && v <= 52)
            for (int i = 0; i < 8; ++i) ar << int32_t(0x5A5A0000 + i);
        Cranes();
        Autosampler();
        Valves();
        return ar.TakeBytes();
    }

private:
    // Fields were added in steps, and a record holds the parts whose version has been reached.
    // Below version 46 no condition is met and the record takes no bytes at all.
    void GasRecord(const QuarlenSetGase& g) {
        if (v >= 46) ar << g.m_gasType << g.m_mode << g.m_columnLength << g.m_columnDiameter;
        if (v >= 68) ar << g.m_leakTestFlow;
        if (v >= 75) ar << g.m_splitCoefficient;
        if (v >= 83) ar << g.m_roleName << g.m_checkGas;
        const CQuarlenGasProgramm& p = g.m_programm;
        if (v >= 46)
            ar << p.m_setpoint[0] << p.m_setpoint[1] << p.m_setpoint[2] << p.m_hold[0] << p.m_hold[1] << p.m_rate[0]
               << p.m_rate[1];
        // The rest of the programme comes after its first part, not interleaved with it: set
        // points from index 3, holds and rates from index 2, then the code. Versions 46 to 61 end
        // after rate 1.
        if (v >= 62) {
            for (int i = 3; i < 7; ++i) ar << p.m_setpoint[i];
            for (int i = 2; i < 7; ++i) ar << p.m_hold[i];
            for (int i = 2; i < 6; ++i) ar << p.m_rate[i];
            ar << p.m_code;
        }
    }

    void General() {
        const QuarlenCm& c = s.GetCm();
        // Up to version 48 zones 1 and 2 change places, and so do zones 3 and 4. Zone 0's set
        // temperature is written in no version, which the round trip test has to allow for.
        if (v <= 48)
            ar << c.m_zoneTemp[2] << c.m_zoneTemp[1] << c.m_zoneTemp[4] << c.m_zoneTemp[3];
        else
            ar << c.m_zoneTemp[1] << c.m_zoneTemp[2] << c.m_zoneTemp[3] << c.m_zoneTemp[4];
        ar << c.m_progTemp[0] << c.m_progTemp[1] << c.m_progTemp[2];
        ar << c.m_progHold[0] << c.m_progHold[1] << c.m_progHold[2] << c.m_progRate[0] << c.m_progRate[1];
        // The first six set points are channels 0 to 3, 8 and 9, not 0 to 5. The gaps are filled
        // by the version 53 part below, and channels 12 to 15 follow at 61 and 70.
        for (int ch : {0, 1, 2, 3, 8, 9}) ar << c.m_gasSetpoint[ch];
        ar << c.m_progTemp[3] << c.m_progTemp[4] << c.m_progHold[3] << c.m_progHold[4] << c.m_progRate[2]
           << c.m_progRate[3];
        if (v >= 49)
            for (int z = 0; z < 5; ++z) ar << c.m_zoneRole[z];
        if (v >= 53) {
            for (int ch : {4, 5, 6, 7, 10, 11}) ar << c.m_gasSetpoint[ch];
            for (int z = 5; z < 8; ++z) ar << c.m_zoneTemp[z] << c.m_zoneRole[z];
        }
        if (v >= 61) ar << c.m_gasSetpoint[12] << c.m_gasSetpoint[13];
        if (v >= 70) ar << c.m_gasSetpoint[14] << c.m_gasSetpoint[15];
        // The number of gas records grows at the same versions as the set points: 6, 12, 14, 16.
        // The records run from index 0 without gaps, though, so at version 52 gas record 4 is
        // stored while set point 4 is not.
        const int n = v < 53 ? 6 : v < 61 ? 12 : v < 70 ? 14 : 16;
        for (int i = 0; i < n; ++i) GasRecord(c.m_gas[i]);
    }

    void Additional() {
        const QuarlenDop& d = s.GetDop();
        // From version 49 each zone has its limit and tolerance side by side, for five zones and
        // from 53 for eight. Before that come five limits in an order of their own, then
        // tolerances for zones 1, 2 and 0 only.
        if (v >= 49) {
            for (int z = 0; z < (v >= 53 ? 8 : 5); ++z) ar << d.m_maxTemp[z] << d.m_tolerance[z];
        } else {
            ar << d.m_maxTemp[1] << d.m_maxTemp[3] << d.m_maxTemp[2] << d.m_maxTemp[4] << d.m_maxTemp[0];
            ar << d.m_tolerance[1] << d.m_tolerance[2] << d.m_tolerance[0];
        }
        // The two ones stand for no field of the record but take up eight bytes that the loader
        // must consume.
        ar << d.m_flowTolerance << 1.0f << 1.0f;
        // The flame level shrank from a double to a float at version 49. Reading the wrong width
        // would move every later field by four bytes.
        if (v >= 49)
            ar << d.m_flameLevel[0];
        else
            ar << double(d.m_flameLevel[0]);
        if (v >= 36) ar << d.m_inversion[0];
        if (v >= 37) ar << d.m_columnBelowDetector;
        if (v >= 38) ar << d.m_pressureTolerance << d.m_ignitionAttempts;
        if (v >= 39) ar << d.m_inversion[1] << d.m_bridgeVoltage[0];
        if (v >= 42) ar << d.m_bridgeVoltage[1];
        if (v >= 44) ar << d.m_rovelUse;
        // A word with no field behind it, like the one at version 76 below; leaving either out
        // would shift the rest of the block.
        if (v >= 47) ar << int32_t(0);
        if (v >= 50) ar << d.m_bridgeBalance[0] << d.m_bridgeBalance[1];
        if (v >= 52) ar << d.m_closeFlap;
        if (v >= 53)
            ar << d.m_inversion[2] << d.m_inversion[3] << d.m_bridgeBalance[2] << d.m_bridgeBalance[3]
               << d.m_bridgeVoltage[2] << d.m_bridgeVoltage[3];
        // The start masks were not added in index order: 0 and 1 here, 3 and 4 at version 71, 5 at
        // 72, and 2, 6 and 7 at 79. Each group stays where its version put it.
        if (v >= 55) ar << d.m_startMask[0] << d.m_startMask[1];
        if (v >= 56) ar << d.m_readinessTime;
        if (v >= 57) ar << d.m_silentMode;
        if (v >= 58) ar << d.m_fastBlowOut;
        if (v >= 65) ar << d.m_flameLevel[1] << d.m_flameLevel[2] << d.m_flameLevel[3];
        if (v >= 71) ar << d.m_startMask[3] << d.m_startMask[4];
        if (v >= 72) ar << d.m_startMask[5];
        if (v >= 76) ar << int32_t(0);
        if (v >= 79) ar << d.m_startMask[2] << d.m_startMask[6] << d.m_startMask[7];
    }

    void Cranes() {
        const QuarlenKran& k = s.GetKran();
        if (v >= 43) {
            for (int n = 0; n < 4; ++n) {
                // Only the form of the times changes at version 73, from two doubles to one
                // string; the three words after them are the same in both forms.
                if (v <= 72)
                    ar << old.crane[n].first << old.crane[n].second;
                else
                    ar << k.m_craneTimes[n];
                ar << k.m_craneMode[n] << k.m_craneStart[n] << k.m_craneSync[n];
            }
        }
        // Two doubles and three ints, 28 bytes in all, that no field receives. They stand before
        // the autosampler section, so a loader that misses them reads wrong vial numbers at
        // versions 44 to 49.
        if (v >= 43 && v <= 49) ar << 9.5 << -8.5 << int32_t(7) << int32_t(6) << int32_t(5);
        if (v >= 51)
            for (int n = 0; n < 4; ++n) ar << k.m_zoneTemp[n] << k.m_zoneMaxTemp[n] << k.m_zoneTolerance[n];
        if (v >= 78) ar << k.m_evaporatorTolerance << k.m_evaporatorSync << k.m_evaporatorProgram;
    }

    void Autosampler() {
        const QuarlenRovel& r = s.GetRovel();
        if (v >= 44)
            ar << r.m_firstVial << r.m_lastVial << r.m_injections << r.m_pumpStrokes << r.m_topWash << r.m_drawSpeed
               << r.m_injectSpeed << r.m_injectTime << r.m_sampleVolume << r.m_comPort;
        if (v >= 45) ar << r.m_channel;
    }

    // The settings word comes first in both forms. Up to version 80 a count and that many doubles
    // follow, and from 81 the programme text does.
    void Valve(int n) {
        const QuarlenFlap& f = s.GetFlap();
        ar << f.m_settings[n];
        if (v >= 81) {
            ar << f.m_program[n];
        } else {
            ar << int32_t(old.valveTimes[n].size());
            for (double t : old.valveTimes[n]) ar << t;
        }
    }

    void Valves() {
        const QuarlenFlap& f = s.GetFlap();
        // Valves 16 to 31 come before valves 0 to 15, because their part has been in the block
        // since version 69 and the other was appended at 80. Each part starts with its own mask.
        if (v >= 69) {
            ar << f.m_moduleStartMask;
            for (int n = 16; n < 32; ++n) Valve(n);
        }
        if (v >= 80) {
            ar << f.m_boardStartMask;
            for (int n = 0; n < 16; ++n) Valve(n);
        }
    }

    // Held by reference, so the settings must outlive the writer. A temporary will do only when
    // Bytes() is called in the same expression.
    const CQuarlenSettings& s;
    int v;
    OldForms old;
    CArchive ar;
};

// Every stored value set, each to its own value away from the defaults; seed
// tells two such sets apart.
CQuarlenSettings Filled(int seed = 1) {
    CQuarlenSettings s;
    // The first float is 1001.75 for seed 1 and 2001.75 for seed 2, and each further one is 1.5
    // higher. These are multiples of 0.25 that a float holds exactly, so the tests can compare
    // with EXPECT_EQ.
    float next = 0.25f + 1000.0f * static_cast<float>(seed);
    auto f = [&next] { return next += 1.5f; };
    // Integers count up from 101 or 201. The two ranges may overlap, but a given counted field
    // always differs by 100 between seeds 1 and 2, since the fill order is fixed.
    int counter = 100 * seed;
    auto i = [&counter] { return ++counter; };
    const wxString tag = FormatC("%d", seed);

    QuarlenCm& c = s.GetCm();
    for (int z = 0; z < 8; ++z) {
        c.m_zoneRole[z] = i();
        c.m_zoneTemp[z] = f();
    }
    for (int k = 0; k < 5; ++k) {
        c.m_progTemp[k] = f();
        c.m_progHold[k] = f();
    }
    for (float& r : c.m_progRate) r = f();
    for (float& sp : c.m_gasSetpoint) sp = f();
    for (int g = 0; g < 16; ++g) {
        QuarlenSetGase& r = c.m_gas[g];
        r.m_gasType = i();
        r.m_mode = i();
        r.m_columnLength = f();
        r.m_columnDiameter = f();
        r.m_leakTestFlow = f();
        r.m_splitCoefficient = f();
        // Cyrillic text takes the strings through the archive with characters outside ASCII; the
        // seed and gas number keep each name different.
        r.m_roleName = wxString::FromUTF8("Расход через колонку ") + tag + FormatC("-%d", g);
        r.m_checkGas = g % 2;
        r.m_programm.m_code = i();
        for (float& x : r.m_programm.m_setpoint) x = f();
        for (float& x : r.m_programm.m_hold) x = f();
        for (float& x : r.m_programm.m_rate) x = f();
    }

    QuarlenDop& d = s.GetDop();
    for (int z = 0; z < 8; ++z) {
        d.m_maxTemp[z] = f();
        d.m_tolerance[z] = f();
    }
    for (int n = 0; n < 4; ++n) {
        d.m_bridgeVoltage[n] = f();
        d.m_bridgeBalance[n] = f();
        d.m_flameLevel[n] = f();
        d.m_inversion[n] = i();
    }
    for (int32_t& m : d.m_startMask) m = i();
    d.m_flowTolerance = f();
    d.m_pressureTolerance = f();
    d.m_columnBelowDetector = i();
    d.m_ignitionAttempts = i();
    d.m_rovelUse = i();
    d.m_closeFlap = i();
    d.m_silentMode = i();
    d.m_fastBlowOut = i();
    d.m_readinessTime = i();

    QuarlenKran& k = s.GetKran();
    for (int n = 0; n < 4; ++n) {
        // Crane 0 gets "0.1 1.5" for seed 1, a text unlike the pairs in OldForms, so the two
        // sources cannot be confused.
        k.m_craneTimes[n] = FormatC("0.%d %d.5", n + 1, n + seed);
        k.m_craneMode[n] = i();
        k.m_craneStart[n] = i();
        k.m_craneSync[n] = i();
        k.m_zoneTemp[n] = f();
        k.m_zoneMaxTemp[n] = f();
        k.m_zoneTolerance[n] = f();
    }
    k.m_evaporatorProgram = wxString::FromUTF8("Программа испарителя ") + tag;
    k.m_evaporatorSync = i();
    k.m_evaporatorTolerance = f() + 0.125;

    QuarlenRovel& r = s.GetRovel();
    // The ten integer fields are filled through their addresses, in the order of this list.
    for (int32_t* p : {&r.m_firstVial, &r.m_lastVial, &r.m_injections, &r.m_pumpStrokes, &r.m_topWash, &r.m_drawSpeed,
                       &r.m_injectSpeed, &r.m_injectTime, &r.m_comPort, &r.m_channel})
        *p = i();
    r.m_sampleVolume = f();

    QuarlenFlap& fl = s.GetFlap();
    // The top bit is set, so the mask also checks that all 32 bits survive storing and loading.
    fl.m_boardStartMask = 0x8000A5A5u + static_cast<uint32_t>(seed);
    fl.m_moduleStartMask = 0x00015A5Au + static_cast<uint32_t>(seed);
    for (int n = 0; n < 32; ++n) {
        fl.m_settings[n] = i();
        fl.m_program[n] = FormatC("%d.5\r\n%d", n, seed);
    }
    return s;
}

// Takes a non-const reference because Serialize also loads and so may change the record.
std::vector<uint8_t> Store(CQuarlenSettings& s) {
    CArchive ar;
    s.Serialize(ar, 83);
    return ar.TakeBytes();
}

// Reads a block of the given version over target; the block must be used up.
void Load(CQuarlenSettings& target, const std::vector<uint8_t>& bytes, int version) {
    CArchive ar(bytes);
    // Fields that the version does not store are left to the loader: some keep the target's
    // contents, others are cleared. The tests rely on seeing that difference.
    target.Serialize(ar, version);
    EXPECT_TRUE(ar.AtEnd()) << "version " << version << ": " << ar.Remaining() << " bytes left";
}

}  // namespace

TEST(QuarlenSettingsBlock, NewestLayoutRoundTripsByteForByte) {
    CQuarlenSettings source = Filled();
    const std::vector<uint8_t> bytes = Store(source);
    // The record's writer and BlockWriter must agree byte for byte. A round trip alone would not
    // notice two fields that are swapped in both writing and reading.
    EXPECT_EQ(bytes, BlockWriter(source, 83).Bytes());

    CQuarlenSettings loaded;
    Load(loaded, bytes, 83);
    // Everything but zone 0's set temperature, which the oven programme replaces.
    CQuarlenSettings expected = source;
    expected.GetCm().m_zoneTemp[0] = loaded.GetCm().m_zoneTemp[0];
    EXPECT_EQ(loaded, expected);
    // The source holds 1001.75 here, but the block does not carry it, so the newly made record
    // shows 0.
    EXPECT_EQ(loaded.GetCm().m_zoneTemp[0], 0.0f);
    for (int g = 0; g < 16; ++g) EXPECT_EQ(loaded.GetCm().m_gas[g], source.GetCm().m_gas[g]) << "gas " << g;
    // Storing the loaded record gives the same bytes although zone 0 differs, which confirms that
    // its set temperature is not part of the block.
    EXPECT_EQ(Store(loaded), bytes);
    // The writer ignores the version it is given.
    CArchive older;
    source.Serialize(older, 48);
    EXPECT_EQ(older.Bytes(), bytes);
}

TEST(QuarlenSettingsBlock, EveryOlderLayoutIsReadToItsEnd) {
    const CQuarlenSettings source = Filled();
    OldForms old;
    // Valve 3 is written at version 80 only and valve 20 at versions 69 to 80, so both valve parts
    // are read with times in them.
    old.valveTimes[3] = {0.5, 1.0};
    old.valveTimes[20] = {2.0};
    // Only the length is checked here: Load fails if bytes are left over, and a loader that wants
    // too many runs off the end. The values are checked in the tests for single versions.
    for (int v = 5; v <= 83; ++v) {
        CQuarlenSettings loaded;
        Load(loaded, BlockWriter(source, v, old).Bytes(), v);
    }
}

TEST(QuarlenSettingsBlock, Version52ReadsSixGasRecordsAndFiveZonePairs) {
    const CQuarlenSettings source = Filled(1);
    const CQuarlenSettings previous = Filled(2);
    // Starting from a filled record rather than a new one shows which fields the loader leaves
    // alone.
    CQuarlenSettings s = previous;
    Load(s, BlockWriter(source, 52).Bytes(), 52);

    const QuarlenCm& c = s.GetCm();
    const QuarlenCm& sc = source.GetCm();
    const QuarlenCm& pc = previous.GetCm();
    // Zone 0 is left out because its set temperature is not in the block.
    for (int z = 1; z <= 4; ++z) EXPECT_EQ(c.m_zoneTemp[z], sc.m_zoneTemp[z]);
    for (int z = 0; z < 5; ++z) EXPECT_EQ(c.m_zoneRole[z], sc.m_zoneRole[z]);
    for (int z = 5; z < 8; ++z) {
        EXPECT_EQ(c.m_zoneTemp[z], pc.m_zoneTemp[z]);
        EXPECT_EQ(c.m_zoneRole[z], pc.m_zoneRole[z]);
    }
    EXPECT_EQ(c.m_progTemp, sc.m_progTemp);
    EXPECT_EQ(c.m_progHold, sc.m_progHold);
    EXPECT_EQ(c.m_progRate, sc.m_progRate);
    for (int ch = 0; ch < 16; ++ch) {
        // The same six channels that BlockWriter writes before version 53; the other ten must
        // still hold the seed 2 values.
        const bool stored = ch <= 3 || ch == 8 || ch == 9;
        EXPECT_EQ(c.m_gasSetpoint[ch], (stored ? sc : pc).m_gasSetpoint[ch]) << "set point " << ch;
    }
    for (int g = 0; g < 16; ++g) {
        const QuarlenSetGase& r = c.m_gas[g];
        if (g >= 6) {
            EXPECT_EQ(r, pc.m_gas[g]) << "gas " << g;
            continue;
        }
        const QuarlenSetGase& sr = sc.m_gas[g];
        const QuarlenSetGase& pr = pc.m_gas[g];
        EXPECT_EQ(r.m_gasType, sr.m_gasType);
        EXPECT_EQ(r.m_mode, sr.m_mode);
        EXPECT_EQ(r.m_columnLength, sr.m_columnLength);
        EXPECT_EQ(r.m_columnDiameter, sr.m_columnDiameter);
        // The leak test flow joined the record at version 68, the split coefficient at 75, the
        // name and check flag at 83, so the target's own values must remain.
        EXPECT_EQ(r.m_leakTestFlow, pr.m_leakTestFlow);
        EXPECT_EQ(r.m_splitCoefficient, pr.m_splitCoefficient);
        EXPECT_EQ(r.m_roleName, pr.m_roleName);
        EXPECT_EQ(r.m_checkGas, pr.m_checkGas);
        // The programme's first part only; P4.. and the code stay.
        EXPECT_EQ(r.m_programm.m_setpoint[2], sr.m_programm.m_setpoint[2]);
        EXPECT_EQ(r.m_programm.m_rate[1], sr.m_programm.m_rate[1]);
        EXPECT_EQ(r.m_programm.m_setpoint[3], pr.m_programm.m_setpoint[3]);
        EXPECT_EQ(r.m_programm.m_hold[2], pr.m_programm.m_hold[2]);
        EXPECT_EQ(r.m_programm.m_code, pr.m_programm.m_code);
    }

    const QuarlenDop& d = s.GetDop();
    const QuarlenDop& sd = source.GetDop();
    const QuarlenDop& pd = previous.GetDop();
    for (int z = 0; z < 8; ++z) {
        EXPECT_EQ(d.m_maxTemp[z], (z < 5 ? sd : pd).m_maxTemp[z]) << "zone " << z;
        EXPECT_EQ(d.m_tolerance[z], (z < 5 ? sd : pd).m_tolerance[z]) << "zone " << z;
    }
    EXPECT_EQ(d.m_closeFlap, sd.m_closeFlap);
    EXPECT_EQ(d.m_bridgeBalance[1], sd.m_bridgeBalance[1]);
    // Entries 2 and 3 of the inversions and bridge voltages are stored from version 53, one
    // version later than this block.
    EXPECT_EQ(d.m_inversion[2], pd.m_inversion[2]);
    EXPECT_EQ(d.m_bridgeVoltage[3], pd.m_bridgeVoltage[3]);
    EXPECT_EQ(d.m_startMask, pd.m_startMask);
    EXPECT_EQ(d.m_readinessTime, pd.m_readinessTime);
    EXPECT_EQ(d.m_silentMode, pd.m_silentMode);
    EXPECT_EQ(d.m_fastBlowOut, pd.m_fastBlowOut);
    EXPECT_EQ(d.m_flameLevel[0], sd.m_flameLevel[0]);
    // At version 52 the one stored flame level does not reach entry 3, unlike version 48, where
    // the loader copies it to all four.
    EXPECT_EQ(d.m_flameLevel[3], pd.m_flameLevel[3]);

    // After the eight skipped values: cranes (two doubles each) and zones.
    const QuarlenKran& k = s.GetKran();
    EXPECT_EQ(k.m_craneTimes[0], "1.5 2.25");
    EXPECT_EQ(k.m_craneMode, source.GetKran().m_craneMode);
    EXPECT_EQ(k.m_zoneMaxTemp, source.GetKran().m_zoneMaxTemp);
    EXPECT_EQ(k.m_evaporatorProgram, previous.GetKran().m_evaporatorProgram);
    EXPECT_EQ(s.GetRovel(), source.GetRovel());
    // The valves are emptied before reading; the masks keep their values.
    EXPECT_EQ(s.GetFlap().m_settings, (std::array<int32_t, 32>{}));
    EXPECT_TRUE(s.GetFlap().m_program[31].empty());
    EXPECT_EQ(s.GetFlap().m_boardStartMask, previous.GetFlap().m_boardStartMask);
    EXPECT_EQ(s.GetFlap().m_moduleStartMask, previous.GetFlap().m_moduleStartMask);
}

TEST(QuarlenSettingsBlock, Version48ZoneOrderFlameLevelAndToleranceCopies) {
    const CQuarlenSettings source = Filled(1);
    const CQuarlenSettings previous = Filled(2);
    CQuarlenSettings s = previous;
    const std::vector<uint8_t> bytes = BlockWriter(source, 48).Bytes();
    // The first float of the file is zone 2's set temperature.
    CArchive head(bytes);
    // Seed 1 gives zones 0, 1 and 2 the values 1001.75, 1003.25 and 1004.75, so the block must
    // start with 1004.75. This checks BlockWriter itself before the loader is judged by it.
    EXPECT_EQ(head.ReadFloat(), source.GetCm().m_zoneTemp[2]);
    Load(s, bytes, 48);

    const QuarlenCm& c = s.GetCm();
    const QuarlenCm& sc = source.GetCm();
    for (int z = 1; z <= 4; ++z) EXPECT_EQ(c.m_zoneTemp[z], sc.m_zoneTemp[z]) << "zone " << z;
    EXPECT_EQ(c.m_zoneRole, previous.GetCm().m_zoneRole);
    EXPECT_EQ(c.m_progTemp[3], sc.m_progTemp[3]);
    EXPECT_EQ(c.m_progRate[2], sc.m_progRate[2]);
    // The block does hold these three values, and they are not zero. At version 48 the loader must
    // still clear them, whereas at version 52 they are kept.
    EXPECT_EQ(c.m_progTemp[4], 0.0f);
    EXPECT_EQ(c.m_progHold[4], 0.0f);
    EXPECT_EQ(c.m_progRate[3], 0.0f);

    const QuarlenDop& d = s.GetDop();
    const QuarlenDop& sd = source.GetDop();
    for (int z = 0; z <= 4; ++z) EXPECT_EQ(d.m_maxTemp[z], sd.m_maxTemp[z]) << "zone " << z;
    EXPECT_EQ(d.m_tolerance[0], sd.m_tolerance[0]);
    EXPECT_EQ(d.m_tolerance[1], sd.m_tolerance[1]);
    EXPECT_EQ(d.m_tolerance[2], sd.m_tolerance[2]);
    // Zones 3 and 4 have no tolerance of their own in this layout: zone 3 takes over zone 1's and
    // zone 4 takes over zone 2's.
    EXPECT_EQ(d.m_tolerance[3], sd.m_tolerance[1]);
    EXPECT_EQ(d.m_tolerance[4], sd.m_tolerance[2]);
    EXPECT_EQ(d.m_maxTemp[5], previous.GetDop().m_maxTemp[5]);
    // The single level, stored as a double here, must come back as the same float in all four
    // entries.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(d.m_flameLevel[n], sd.m_flameLevel[0]) << "flame detector " << n;
    EXPECT_EQ(d.m_bridgeBalance[0], previous.GetDop().m_bridgeBalance[0]);
    EXPECT_EQ(d.m_rovelUse, sd.m_rovelUse);
}

TEST(QuarlenSettingsBlock, CraneTimesBeforeVersion73AreTwoDoubles) {
    const CQuarlenSettings source = Filled();
    // The first version with cranes, the last with doubles and the first with text.
    for (int v : {43, 72, 73}) {
        SCOPED_TRACE(v);
        CQuarlenSettings s;
        Load(s, BlockWriter(source, v).Bytes(), v);
        const auto& times = s.GetKran().m_craneTimes;
        if (v <= 72) {
            // No trailing zeros: 3 becomes "3" and 0 becomes "0". The valve times below use
            // another format, with six decimals.
            EXPECT_EQ(times[0], "1.5 2.25");
            EXPECT_EQ(times[1], "3 4");
            EXPECT_EQ(times[2], "0.5 10");
            EXPECT_EQ(times[3], "12.125 0");
        } else {
            EXPECT_EQ(times, source.GetKran().m_craneTimes);
        }
        // The sync words follow the times in the block, so they are right only if the times were
        // read at their proper length.
        EXPECT_EQ(s.GetKran().m_craneSync, source.GetKran().m_craneSync);
    }
}

TEST(QuarlenSettingsBlock, ValveTimesBeforeVersion81BecomeLines) {
    const CQuarlenSettings source = Filled(1);
    const CQuarlenSettings previous = Filled(2);
    OldForms old;
    // The first and last valve of each part, so a part that starts or ends one valve off is
    // noticed.
    old.valveTimes[0] = {0.5, 1.25, 12};
    old.valveTimes[15] = {3};
    old.valveTimes[16] = {0.125};
    old.valveTimes[31] = {1, 2};

    CQuarlenSettings s = previous;
    Load(s, BlockWriter(source, 80, old).Bytes(), 80);
    const QuarlenFlap& f = s.GetFlap();
    // Each time gets six decimals, with CR LF between the lines and none after the last.
    EXPECT_EQ(f.m_program[0], "0.500000\r\n1.250000\r\n12.000000");
    EXPECT_EQ(f.m_program[15], "3.000000");
    EXPECT_EQ(f.m_program[16], "0.125000");
    EXPECT_EQ(f.m_program[31], "1.000000\r\n2.000000");
    // A zero count must give an empty text and not keep the seed 2 programme.
    EXPECT_TRUE(f.m_program[1].empty());
    EXPECT_EQ(f.m_settings, source.GetFlap().m_settings);
    EXPECT_EQ(f.m_boardStartMask, source.GetFlap().m_boardStartMask);
    EXPECT_EQ(f.m_moduleStartMask, source.GetFlap().m_moduleStartMask);

    // Version 79 has the valve board only; the control board's valves are
    // emptied and its mask kept.
    s = previous;
    Load(s, BlockWriter(source, 79, old).Bytes(), 79);
    EXPECT_EQ(s.GetFlap().m_program[16], "0.125000");
    EXPECT_EQ(s.GetFlap().m_settings[16], source.GetFlap().m_settings[16]);
    EXPECT_TRUE(s.GetFlap().m_program[0].empty());
    EXPECT_EQ(s.GetFlap().m_settings[0], 0);
    EXPECT_EQ(s.GetFlap().m_boardStartMask, previous.GetFlap().m_boardStartMask);
}

TEST(QuarlenSettingsBlock, Version45GasRecordsAreEmpty) {
    const CQuarlenSettings source = Filled(1);
    const CQuarlenSettings previous = Filled(2);
    CQuarlenSettings s = previous;
    Load(s, BlockWriter(source, 45).Bytes(), 45);
    // Six gas records are due at version 45, but each is zero bytes long, so all sixteen must stay
    // as they were.
    EXPECT_EQ(s.GetCm().m_gas, previous.GetCm().m_gas);
    EXPECT_EQ(s.GetRovel().m_lastVial, source.GetRovel().m_lastVial);
    EXPECT_EQ(s.GetRovel().m_channel, source.GetRovel().m_channel);
    // One version earlier the autosampler's channel is not stored yet.
    s = previous;
    Load(s, BlockWriter(source, 44).Bytes(), 44);
    EXPECT_EQ(s.GetRovel().m_comPort, source.GetRovel().m_comPort);
    EXPECT_EQ(s.GetRovel().m_channel, previous.GetRovel().m_channel);
}

TEST(QuarlenSettingsBlock, TruncatedBlockThrows) {
    OldForms old;
    old.valveTimes[2] = {1, 2, 3};
    // One version for each form of the block: texts for the valve programmes, counted doubles, the
    // eight skipped words, and the old zone order.
    for (int v : {83, 80, 52, 48}) {
        const std::vector<uint8_t> bytes = BlockWriter(Filled(), v, old).Bytes();
        // Tries every shorter length, starting with an empty archive. No cut may pass as a
        // complete block, not even one that falls exactly between two sections.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            CQuarlenSettings s;
            CArchive ar(bytes.data(), cut);
            EXPECT_THROW(s.Serialize(ar, v), CArchiveException) << "version " << v << " cut at " << cut;
        }
    }
}

TEST(QuarlenSettingsBlock, ImpossibleValveTimeCountThrows) {
    CQuarlenSettings source;
    std::vector<uint8_t> bytes = BlockWriter(source, 80).Bytes();
    // Section G at version 80 with no switching times: two masks, each followed
    // by sixteen valves of a settings word and a zero count.
    const size_t sectionG = bytes.size() - 2 * (4 + 16 * 8);
    const size_t countAt = sectionG + 4 + 4;  // valve 16's count
    CArchive probe(bytes.data() + countAt, 4);
    // Makes sure the offset hits a count before it is overwritten; a layout change would otherwise
    // make the test damage some other field.
    ASSERT_EQ(probe.ReadInt(), 0);
    // The archive's ints are little-endian, so the fourth byte is the highest and the count
    // becomes 0x7F000000.
    bytes[countAt + 3] = 0x7F;  // about two billion doubles
    CArchive ar(bytes);
    // The count has to be refused with the archive's own exception. A failed allocation for some
    // 17 GB would be another type and fail the test.
    EXPECT_THROW(source.Serialize(ar, 80), CArchiveException);
}

TEST(QuarlenSettingsBlock, CopyFromKeepsGasRoleNamesAndCheckFlags) {
    const CQuarlenSettings source = Filled(1);
    CQuarlenSettings target = Filled(2);
    const CQuarlenSettings before = target;
    target.CopyFrom(source);

    CQuarlenSettings expected = source;
    // All the rest must equal the source; only the role name and check flag of each gas record
    // stay the target's.
    for (int g = 0; g < 16; ++g) {
        expected.GetCm().m_gas[g].m_roleName = before.GetCm().m_gas[g].m_roleName;
        expected.GetCm().m_gas[g].m_checkGas = before.GetCm().m_gas[g].m_checkGas;
    }
    EXPECT_EQ(target, expected);
}

TEST(QuarlenSettingsBlock, NewBlockDefaults) {
    const CQuarlenSettings s;
    const QuarlenCm& c = s.GetCm();
    EXPECT_EQ(c.m_zoneRole, (std::array<int32_t, 8>{16, 32, 2096, 33, 2097, 2064, 2064, 2064}));
    for (int g = 0; g < 16; ++g) {
        const QuarlenSetGase& r = c.m_gas[g];
        // Gases 0 to 7 are nitrogen. From 8 on hydrogen and air alternate, and only hydrogen has
        // mode 6: gas 8 is hydrogen with 6, gas 9 air with 0.
        const int32_t gas = g < 8 ? kGasNitrogen : g % 2 == 0 ? kGasHydrogen : kGasAir;
        const int32_t mode = g >= 8 && g % 2 == 0 ? 6 : 0;
        EXPECT_EQ(r.m_gasType, gas) << "gas " << g;
        EXPECT_EQ(r.m_mode, mode) << "gas " << g;
        EXPECT_EQ(r.m_checkGas, 1);
        EXPECT_EQ(r.m_programm.m_code, 99);
    }
    const QuarlenDop& d = s.GetDop();
    EXPECT_EQ(d.m_maxTemp[7], 150.0f);
    EXPECT_EQ(d.m_tolerance[0], 1.0f);
    EXPECT_EQ(d.m_flowTolerance, 1.0f);
    EXPECT_EQ(d.m_pressureTolerance, 0.05f);
    EXPECT_EQ(d.m_flameLevel[3], 0.05f);
    EXPECT_EQ(d.m_ignitionAttempts, 5);
    EXPECT_EQ(d.m_readinessTime, 10);
    EXPECT_EQ(d.m_silentMode, 1);
    EXPECT_EQ(d.m_fastBlowOut, 1);
    const QuarlenKran& k = s.GetKran();
    EXPECT_EQ(k.m_zoneTemp[3], 50.0f);
    EXPECT_EQ(k.m_zoneMaxTemp[0], 100.0f);
    EXPECT_EQ(k.m_zoneTolerance[2], 1.0f);
    EXPECT_EQ(s.GetRovel().m_comPort, 1);  // COM2
    EXPECT_EQ(s.GetRovel().m_channel, 0);  // канал 1
}

TEST(QuarlenOvenProgram, DurationStopsAtTheFirstZeroRate) {
    QuarlenCm c;
    c.m_progHold[0] = 4;
    // With all rates at zero no ramp runs, and the duration is the first hold alone.
    EXPECT_DOUBLE_EQ(c.GetProgramDuration(), 4);
    // 50 -> 150 at 10/min, hold 5; 150 -> 200 at 5/min, hold 2.5; ramp 3 off.
    c.m_progTemp = {50, 150, 200, 300, 350};
    c.m_progHold = {5, 5, 2.5f, 7, 9};
    c.m_progRate = {10, 5, 0, 20};
    // 5 + 100/10 + 5 + 50/5 + 2.5 = 32.5. The zero third rate ends the programme, so the holds of
    // 7 and 9 and the rate of 20 count for nothing.
    EXPECT_DOUBLE_EQ(c.GetProgramDuration(), 32.5);
    // A falling ramp counts by its size.
    c.m_progTemp[1] = 0;
    c.m_progRate[1] = 0;
    // From 50 down to 0 at 10/min takes 5 minutes, between holds of 5 and 5; the second rate, now
    // zero, ends the programme there.
    EXPECT_DOUBLE_EQ(c.GetProgramDuration(), 5 + 5 + 5);
}

TEST(QuarlenOvenProgram, LengthenAddsToTheHoldThatEndsIt) {
    struct Case {
        std::array<float, 4> rates;
        int hold;
    };
    // The expected hold has the index of the first zero rate. With all four rates set the time
    // goes to hold 3 and hold 4 stays as it was.
    const Case cases[] = {
        {{0, 5, 5, 5}, 0},
        {{5, 0, 5, 5}, 1},
        {{5, 5, 0, 5}, 2},
        {{5, 5, 5, 0}, 3},
        {{5, 5, 5, 5}, 3},
    };
    for (const Case& tc : cases) {
        QuarlenCm c;
        c.m_progTemp = {50, 100, 150, 200, 250};
        c.m_progHold = {1, 2, 3, 4, 5};
        c.m_progRate = tc.rates;
        const double before = c.GetProgramDuration();
        c.LengthenProgram(7.5);
        // Only one hold may change. For rates {5, 0, 5, 5} hold 1 goes from 2 to 9.5, and the
        // duration from 1 + 50/5 + 2 = 13 to 20.5.
        for (int h = 0; h < 5; ++h) EXPECT_EQ(c.m_progHold[h], h + 1 + (h == tc.hold ? 7.5f : 0.0f)) << "hold " << h;
        EXPECT_DOUBLE_EQ(c.GetProgramDuration(), before + 7.5);
    }
}
