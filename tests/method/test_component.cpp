// Components and calibration levels: stored layouts with their version gates,
// curve values, level accessors and statistics.
#include <gtest/gtest.h>

#include <cmath>

#include "base/Archive.h"
#include "method/Component.h"

namespace {

// Checks calibration components and their levels, first as stored records and then as objects that
// calculate. StoredBytes writes a record by hand in the layout of a given version, Load reads it
// back through CComponent::Serialize, and the archive tests compare the result with literals, so
// the expected layout does not come from the class under test. The later tests fill a component in
// memory, through Level or field by field, and check its curve, accessors, means and statistics.
// The version travels beside the bytes and not in them, so writer and reader must be given the
// same number.
const wxString kName = wxString::FromUTF8("Бензол");

struct StoredLevel {
    double retTime = 2.5, height = 40, area = 12, coefficient = 0.25, quantity = 3;
    bool oldTime = false;  // 32-bit time as the oldest files have it
    int64_t time = 1700000000;
    double index = 612.5;
    int32_t used = 0;
    wxString source = wxString::FromUTF8("Калибр_1.stg");
};

struct StoredComponent {
    int32_t reserved = 77;  // written 0, ignored when read
    double retTime = 2.4, window = 3, k0 = 0.5, k1 = 1.5;
    int32_t mode = 2;
    double stdCoefficient = 0.8;
    int32_t reference = 1;
    double k2 = 0.25, k3 = 0.125;
    int32_t form = 15;
    double index = 610;
    double extra = 1.5;
    wxString relative = wxString::FromUTF8("Толуол");
    std::vector<StoredLevel> levels;
};

// A stored level as a file of that version holds it (fields read when v > n).
void PutLevel(CArchive& ar, const StoredLevel& l, int v) {
    ar << l.retTime << l.height << l.area << l.coefficient << l.quantity;
    if (l.oldTime)
        ar << static_cast<int32_t>(l.time);
    else
        ar.WriteTime(l.time);
    // The gate is exclusive: the index appears first in version 54, the used flag in 67 and the
    // source in 74.
    if (v > 53) ar << l.index;
    if (v > 66) ar << l.used;
    if (v > 73) ar << l.source;
}

std::vector<uint8_t> StoredBytes(const StoredComponent& c, int v) {
    CArchive ar;
    ar << kName << c.retTime << c.window << c.k0 << c.k1;
    if (v > 2) ar << c.reserved << c.mode << c.stdCoefficient;
    // The level count stands before the reference flag and the later fields, but the levels
    // themselves come last. A reader has to keep the count until the component's own fields are
    // done.
    ar << static_cast<int32_t>(c.levels.size());
    if (v > 3) ar << c.reference;
    if (v > 21) ar << c.k2 << c.k3 << c.form;
    if (v > 53) ar << c.index;
    if (v > 62) ar << c.extra;
    if (v > 81) ar << c.relative;
    for (const StoredLevel& l : c.levels) PutLevel(ar, l, v);
    return ar.TakeBytes();
}

// A reader that takes too much runs out of data and throws; one that takes too little is caught by
// AtEnd. The check is an EXPECT because the ASSERT macros need a function returning void.
CComponent Load(const std::vector<uint8_t>& bytes, int v) {
    CArchive in(bytes);
    CComponent c;
    c.Serialize(in, v);
    EXPECT_TRUE(in.AtEnd()) << "version " << v;
    return c;
}

CCalibPoint Level(double height, double area, double quantity, int used = 1) {
    CCalibPoint p;
    p.m_dHeight = height;
    p.m_dArea = area;
    p.m_dQuantity = quantity;
    p.m_bUsed = used;
    return p;
}

}  // namespace

// Each version of the layout reads exactly what it holds and leaves the rest
// at the defaults.
TEST(ComponentArchive, VersionGates) {
    StoredComponent stored;
    stored.levels.resize(2);
    // One record mixes both time forms under the same version number, so the reader has to tell
    // them apart from the bytes.
    stored.levels[1].oldTime = true;
    stored.levels[1].time = 900000000;

    struct Expect {
        int version;
        int mode;
        double stdCoefficient;
        int reference;
        double k2, k3;
        int form;
        double index, extra;
        bool relative;
        double levelIndex;
        int used;
        bool source;
    };
    // Versions 2 and 3, 21 and 22, 53 and 54 stand on both sides of a gate. Version 3 already has
    // the mode and the standard coefficient but not the reference flag, whose gate is v > 3.
    // Version 83 reads the same fields as 82.
    const Expect cases[] = {
        {2, 0, 1.0, 0, 0, 0, 0, 100.0, 1.0, false, 0, 1, false},
        {3, 2, 0.8, 0, 0, 0, 0, 100.0, 1.0, false, 0, 1, false},
        {21, 2, 0.8, 1, 0, 0, 0, 100.0, 1.0, false, 0, 1, false},
        {22, 2, 0.8, 1, 0.25, 0.125, 15, 100.0, 1.0, false, 0, 1, false},
        {53, 2, 0.8, 1, 0.25, 0.125, 15, 100.0, 1.0, false, 0, 1, false},
        {54, 2, 0.8, 1, 0.25, 0.125, 15, 610, 1.0, false, 612.5, 1, false},
        {63, 2, 0.8, 1, 0.25, 0.125, 15, 610, 1.5, false, 612.5, 1, false},
        {67, 2, 0.8, 1, 0.25, 0.125, 15, 610, 1.5, false, 612.5, 0, false},
        {74, 2, 0.8, 1, 0.25, 0.125, 15, 610, 1.5, false, 612.5, 0, true},
        {82, 2, 0.8, 1, 0.25, 0.125, 15, 610, 1.5, true, 612.5, 0, true},
        {83, 2, 0.8, 1, 0.25, 0.125, 15, 610, 1.5, true, 612.5, 0, true},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.version);
        const CComponent c = Load(StoredBytes(stored, e.version), e.version);
        EXPECT_EQ(c.m_strName, kName);
        EXPECT_EQ(c.m_dRetTime, 2.4);
        EXPECT_EQ(c.m_dWindow, 3.0);
        EXPECT_EQ(c.m_k[0], 0.5);
        EXPECT_EQ(c.m_k[1], 1.5);
        EXPECT_EQ(c.m_nCoefMode, e.mode);
        EXPECT_EQ(c.m_dStdCoefficient, e.stdCoefficient);
        EXPECT_EQ(c.m_bReference, e.reference);
        EXPECT_EQ(c.m_k[2], e.k2);
        EXPECT_EQ(c.m_k[3], e.k3);
        EXPECT_EQ(c.m_nForm, e.form);
        EXPECT_EQ(c.m_dIndex, e.index);
        EXPECT_EQ(c.m_dExtraFactor, e.extra);
        EXPECT_EQ(c.m_strRelative, e.relative ? stored.relative : wxString());
        ASSERT_EQ(c.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const CCalibPoint& p = c[i];
            EXPECT_EQ(p.m_dRetTime, 2.5);
            EXPECT_EQ(p.m_dHeight, 40.0);
            EXPECT_EQ(p.m_dArea, 12.0);
            EXPECT_EQ(p.m_dCoefficient, 0.25);
            EXPECT_EQ(p.m_dQuantity, 3.0);
            EXPECT_EQ(p.m_time, stored.levels[i].time);
            EXPECT_EQ(p.m_dIndex, e.levelIndex);
            EXPECT_EQ(p.m_bUsed, e.used);
            EXPECT_EQ(p.m_strSource, e.source ? stored.levels[0].source : wxString());
        }
    }
}

// The oldest layout has no coefficient mode: a component without levels was
// entered by hand.
TEST(ComponentArchive, OldComponentWithoutLevelsIsManual) {
    StoredComponent stored;
    // Version 2 has no place for the mode, so the 2 held in stored does not reach the bytes. The
    // reader derives the mode from the level count: none gives manual, one gives automatic.
    EXPECT_EQ(Load(StoredBytes(stored, 2), 2).m_nCoefMode, CalibCoefManual);
    stored.levels.resize(1);
    EXPECT_EQ(Load(StoredBytes(stored, 2), 2).m_nCoefMode, CalibCoefAuto);
}

TEST(ComponentArchive, DamagedQuantitiesReadAsMarker) {
    // The limit goes by magnitude and lies somewhere above 1e38: plus and minus 1e38 come back
    // unchanged, while 1e300 and -1e39 are replaced by 1.23456.
    const struct {
        double stored, read;
    } cases[] = {{1e300, 1.23456}, {-1e39, 1.23456}, {1e38, 1e38}, {-1e38, -1e38}, {0.5, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StoredComponent stored;
        stored.levels.resize(1);
        stored.levels[0].quantity = c.stored;
        EXPECT_EQ(Load(StoredBytes(stored, 83), 83)[0].m_dQuantity, c.read);
    }
}

// Writing gives the newest layout whatever version is passed; reading it back
// restores every stored field.
TEST(ComponentArchive, RoundTripsEveryStoredField) {
    StoredComponent stored;
    // The writer puts 0 in the reserved field, so the bytes to compare with must hold 0 too.
    stored.reserved = 0;
    stored.levels.resize(3);
    stored.levels[2].used = 1;
    stored.levels[2].time = -5;
    const CComponent original = Load(StoredBytes(stored, 83), 83);

    for (int version : {83, 2}) {
        CArchive out;
        CComponent copy = original;
        copy.Serialize(out, version);
        EXPECT_EQ(out.Bytes(), StoredBytes(stored, 83)) << version;
    }
}

TEST(ComponentArchive, DamagedRecordsThrow) {
    StoredComponent stored;
    stored.levels.resize(2);
    std::vector<uint8_t> bytes = StoredBytes(stored, 83);
    bytes.resize(bytes.size() - 3);
    CArchive truncated(bytes);
    CComponent c;
    EXPECT_THROW(c.Serialize(truncated, 83), CArchiveException);

    // A level count far beyond the bytes left fails before anything is allocated.
    CArchive ar;
    ar << kName << 1.0 << 1.0 << 1.0 << 1.0 << int32_t(0) << int32_t(0) << 1.0 << int32_t(0x7FFFFFFF);
    CArchive huge(ar.TakeBytes());
    try {
        c.Serialize(huge, 83);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        // The cause matters: it shows that the count itself was refused, and not that a later read
        // ran out of bytes.
        EXPECT_EQ(e.GetCause(), CArchiveException::badCount);
    }
}

TEST(Component, CurveValueByFamily) {
    CComponent c;
    c.m_k[0] = 1;
    c.m_k[1] = 2;
    c.m_k[2] = 3;
    c.m_k[3] = 4;
    // Every coefficient enters, whatever the form within the family.
    c.m_nForm = 0;
    // Forms of this family give a cubic: 1 + 2 * 2 + 3 * 4 + 4 * 8 = 49.
    EXPECT_DOUBLE_EQ(c.CurveValue(2), 1 + 4 + 12 + 32);
    c.m_nForm = 9;
    // The reciprocal family divides by powers of the argument: 1 + 2/2 + 3/4 + 4/8 = 3.25. At 0 it
    // returns 0 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(c.CurveValue(2), 1 + 1 + 0.75 + 0.5);
    EXPECT_EQ(c.CurveValue(0), 0.0);
    c.m_nForm = 13;
    // With the upper two coefficients at 0 the exponent is 1 + 2 * 2 = 5. Arguments of 0 and below
    // have no logarithm and give 0.
    c.m_k[2] = c.m_k[3] = 0;
    EXPECT_DOUBLE_EQ(c.CurveValue(100), 1e5);  // 10^(1 + 2 * lg 100)
    EXPECT_EQ(c.CurveValue(0), 0.0);
    EXPECT_EQ(c.CurveValue(-3), 0.0);
    c.m_nForm = 18;
    EXPECT_EQ(c.CurveValue(2), 0.0);

    EXPECT_TRUE(CComponent{}.GetCoefficient(7) == 1.0);
    EXPECT_EQ(c.GetCoefficient(-1), 1.0);
    EXPECT_EQ(c.GetCoefficient(1), 2.0);
    c.m_nForm = 8;
    EXPECT_TRUE(c.IsFormReciprocal());
    EXPECT_FALSE(c.IsFormLogarithmic());
    c.m_nForm = 12;
    EXPECT_TRUE(c.IsFormLogarithmic());
}

TEST(Component, LevelAccessorsAndResponseRange) {
    CComponent c;
    EXPECT_EQ(c.GetMaxResponse(ResponseArea), 0.0);
    EXPECT_EQ(c.GetMinResponse(ResponseArea), 0.0);
    c.push_back(Level(10, 100, 0));
    c.push_back(Level(20, 200, 0));
    // No level with a quantity: the largest response is 1.0, the smallest 0.
    EXPECT_EQ(c.GetMaxResponse(ResponseArea), 1.0);
    EXPECT_EQ(c.GetMinResponse(ResponseArea), 0.0);

    c.push_back(Level(30, 300, 3));
    c.push_back(Level(5, 50, 1));
    // This level would raise the maximum to 900 and the next would lower the minimum to 0 if they
    // were counted.
    c.push_back(Level(90, 900, 9, 0));  // not used
    c.push_back(Level(0, 0, 4));        // no response
    EXPECT_EQ(c.GetMaxResponse(ResponseArea), 300.0);
    EXPECT_EQ(c.GetMinResponse(ResponseArea), 50.0);
    EXPECT_EQ(c.GetMaxResponse(ResponseHeight), 30.0);
    EXPECT_EQ(c.GetMinResponse(ResponseHeight), 5.0);
    // An unknown response kind ends in the same 1.0 as a component with no level that counts.
    EXPECT_EQ(c.GetMaxResponse(2), 1.0);

    EXPECT_EQ(c.GetPointResponse(2, ResponseHeight), 30.0);
    EXPECT_EQ(c.GetPointResponse(2, ResponseArea), 300.0);
    EXPECT_EQ(c.GetPointResponse(2, 5), 0.0);
    EXPECT_EQ(c.GetPointResponse(6, ResponseArea), 0.0);
    EXPECT_EQ(c.GetPointResponse(-1, ResponseArea), 0.0);
    EXPECT_EQ(c.GetPointQuantity(3), 1.0);
    EXPECT_EQ(c.GetPointQuantity(6), 0.0);
}

// Quantity corrected by the standard's curve: q * fs(rs) / qs.
TEST(Component, CorrectedQuantity) {
    CComponent c, s;
    c.push_back(Level(10, 100, 6));
    c.push_back(Level(10, 100, 6));
    c.push_back(Level(10, 100, 6));
    s.m_k[1] = 0.5;  // fs(r) = 0.5 r
    // The standard's level is found by the same index. By area fs(80) = 40, so 6 becomes 6 * 40 /
    // 2 = 120; by height fs(8) = 4 and the result is 12.
    s.push_back(Level(8, 80, 2));
    s.push_back(Level(8, 80, 0));
    EXPECT_EQ(c.GetPointQuantityCorrected(0, ResponseArea, nullptr), 6.0);
    EXPECT_DOUBLE_EQ(c.GetPointQuantityCorrected(0, ResponseArea, &s), 6 * 40.0 / 2);
    EXPECT_DOUBLE_EQ(c.GetPointQuantityCorrected(0, ResponseHeight, &s), 6 * 4.0 / 2);
    EXPECT_EQ(c.GetPointQuantityCorrected(1, ResponseArea, &s), 0.0);  // standard's quantity 0
    EXPECT_EQ(c.GetPointQuantityCorrected(2, ResponseArea, &s), 0.0);  // standard lacks the level
}

TEST(Component, UpdateMeansSkipsZeros) {
    CComponent c;
    // A zero stands for no value and leaves the divisor too: the mean time is (2 + 4) / 2 = 3, not
    // 6 / 3 = 2.
    for (double t : {2.0, 0.0, 4.0}) {
        CCalibPoint p;
        p.m_dRetTime = t;
        p.m_dIndex = t ? t * 100 : 0;
        c.push_back(p);
    }
    c.UpdateMeans();
    EXPECT_EQ(c.m_dRetTime, 3.0);
    EXPECT_EQ(c.m_dIndex, 300.0);
    for (CCalibPoint& p : c) p.m_dRetTime = p.m_dIndex = 0;
    c.UpdateMeans();
    EXPECT_EQ(c.m_dRetTime, 0.0);
    EXPECT_EQ(c.m_dIndex, 0.0);
}

TEST(Component, Statistics) {
    // Coefficients by area: 0.5, 0.6, 0.4 (the unused level counts nowhere).
    CComponent c;
    c.push_back(Level(1, 10, 5));
    c.push_back(Level(1, 20, 12));
    c.push_back(Level(1, 30, 12));
    c.push_back(Level(1, 40, 99, 0));
    c.CalcStatistics(ResponseArea, nullptr);
    EXPECT_EQ(c[3].m_dCoefficient, 0.0);
    EXPECT_DOUBLE_EQ(c.m_dMeanCoefficient, 0.5);
    EXPECT_DOUBLE_EQ(c.m_dMeanRelCoefficient, 0.5);
    EXPECT_NEAR(c.m_dDivergence, 40.0, 1e-12);  // (0.6 - 0.4) * 100 / 0.5
    EXPECT_NEAR(c.m_dRSD, 20.0, 1e-12);         // 100 / 0.5 * sqrt(0.02 / 2)
    // x = 10, 20, 30; y = 5, 12, 12: sxy = 70, sxx = 200, syy = 32.667
    EXPECT_NEAR(c.m_dCorrelation, 70.0 / std::sqrt(200.0 * 98.0 / 3.0), 1e-12);

    // Relative to a standard's stored coefficients 0.25, 0.3, 0 (the last
    // level's relative value is 0 and is left out).
    CComponent s;
    // Relative values are 0.5 / 0.25 = 2 and 0.6 / 0.3 = 2. The standard has no fourth level,
    // which does not matter because the component's fourth is not used.
    for (double cs : {0.25, 0.3, 0.0}) {
        CCalibPoint p;
        p.m_dCoefficient = cs;
        s.push_back(p);
    }
    c.CalcStatistics(ResponseArea, &s);
    // The third level leaves the absolute mean as well: (0.5 + 0.6) / 2 = 0.55. Divergence and RSD
    // are taken from the relative values, which are equal, hence 0.
    EXPECT_DOUBLE_EQ(c.m_dMeanCoefficient, 0.55);
    EXPECT_DOUBLE_EQ(c.m_dMeanRelCoefficient, 2.0);
    EXPECT_NEAR(c.m_dDivergence, 0.0, 1e-12);
    EXPECT_NEAR(c.m_dRSD, 0.0, 1e-12);

    // One counted level: means only; the component itself as standard is absolute.
    CComponent one;
    one.push_back(Level(2, 4, 1));
    one.CalcStatistics(ResponseHeight, &one);
    EXPECT_DOUBLE_EQ(one.m_dMeanCoefficient, 0.5);
    // Taken as a standard for itself it would give 0.5 / 0.5 = 1.
    EXPECT_DOUBLE_EQ(one.m_dMeanRelCoefficient, 0.5);
    // A spread needs two levels; with n - 1 = 0 the figures are left at 0 and nothing is divided
    // by zero.
    EXPECT_EQ(one.m_dDivergence, 0.0);
    EXPECT_EQ(one.m_dRSD, 0.0);
    EXPECT_EQ(one.m_dCorrelation, 0.0);

    // Copies carry the statistics.
    const CComponent copy = c;
    EXPECT_EQ(copy.m_dMeanRelCoefficient, 2.0);
    EXPECT_EQ(copy.size(), 4u);
}
