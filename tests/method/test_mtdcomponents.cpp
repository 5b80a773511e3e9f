// The calculation settings of a method: components, levels, the calibration
// fit by calculation kind and the stored calculation section.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "base/Archive.h"
#include "helpers/CalibLevels.h"
#include "method/MtdComponents.h"

namespace {

void ExpectK(const CComponent& c, double k0, double k1, double k2, double k3) {
    EXPECT_NEAR(c.m_k[0], k0, 1e-12) << c.m_strName;
    EXPECT_NEAR(c.m_k[1], k1, 1e-12) << c.m_strName;
    EXPECT_NEAR(c.m_k[2], k2, 1e-12) << c.m_strName;
    EXPECT_NEAR(c.m_k[3], k3, 1e-12) << c.m_strName;
}

// Three calibration chromatograms: the standard (area 10, 20, 40 for 1, 2, 3)
// and two components; component "Б" has an unused level and one without
// quantity, which no fit may take.
CMtdComponents ThreeLevels(int kind) {
    CMtdComponents page;
    page.m_nCalcMethod = kind;
    page.m_strStandard = U("стандарт");
    Add(page, "Стандарт", {Level(10, 1), Level(20, 2), Level(40, 3)});
    Add(page, "А", {Level(20, 1), Level(30, 3), Level(20, 4.5)});
    Add(page, "Б", {Level(50, 5), Level(99, 9, 0, 0), Level(70, 0)});
    return page;
}

}  // namespace

TEST(MtdComponents, Defaults) {
    const CMtdComponents page;
    EXPECT_EQ(page.m_nCalcMethod, CalcNormSimple);
    EXPECT_EQ(page.m_nResponse, ResponseArea);
    EXPECT_EQ(page.m_nRefIdentBy, 0);
    EXPECT_EQ(page.m_nIdentBy, 0);
    EXPECT_EQ(page.m_dDeadTime, 0.0);
    EXPECT_EQ(page.GetComponentCount(), 0);
    EXPECT_EQ(GetCalcMethodName(CalcExtStandard), U("Внешний стандарт"));
}

TEST(MtdComponents, KindPredicates) {
    CMtdComponents page;
    const char* expected[] = {"---", "--L", "SR-", "S-L", "---", "---", "SR-", "SR-", "---"};
    for (int kind = 0; kind < CalcMethodCount; ++kind) {
        page.m_nCalcMethod = kind;
        const std::string got = std::string(page.UsesStandard() ? "S" : "-") + (page.IsRelativeCalc() ? "R" : "-") +
                                (page.IsLeastSquares() ? "L" : "-");
        EXPECT_EQ(got, expected[kind]) << kind;
    }
}

TEST(MtdComponents, FindAndAddComponents) {
    CMtdComponents page;
    bool found = false;
    EXPECT_EQ(page.FindOrAddComponent(wxString(), found), nullptr);
    EXPECT_TRUE(found);

    CComponent* first = page.FindOrAddComponent(U("Бензол"), found);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(found);
    EXPECT_TRUE(first->empty());
    first->assign({Level(1, 1, 100), Level(2, 2, 200), Level(3, 3, 300)});

    // Russian names match ignoring case.
    EXPECT_EQ(page.FindOrAddComponent(U("БЕНЗОЛ"), found), page.GetComponent(0));
    EXPECT_TRUE(found);
    EXPECT_EQ(page.FindComponent(U("бензол")), page.GetComponent(0));
    EXPECT_EQ(page.FindComponent(wxString()), nullptr);
    EXPECT_EQ(page.FindComponent(U("Толуол")), nullptr);

    // A component added to a method with three levels gets three empty levels
    // carrying the first component's chromatogram times.
    CComponent* added = page.FindOrAddComponent(U("Толуол"), found);
    EXPECT_FALSE(found);
    ASSERT_EQ(page.GetComponentCount(), 2);
    EXPECT_EQ(added, page.GetComponent(1));
    EXPECT_EQ(added->m_dWindow, 1.0);
    ASSERT_EQ(added->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*added)[i].m_time, static_cast<int64_t>(100 * (i + 1)));
        EXPECT_EQ((*added)[i].m_dArea, 0.0);
        EXPECT_EQ((*added)[i].m_dQuantity, 0.0);
    }
    EXPECT_EQ(page.GetComponent(2), nullptr);
    EXPECT_EQ(page.GetComponent(-1), nullptr);
}

TEST(MtdComponents, DeleteLevels) {
    CMtdComponents page;
    Add(page, "А", {Level(1, 1, 1), Level(2, 2, 2), Level(3, 3, 3)});
    Add(page, "Б", {Level(1, 1, 1)});
    page.DeleteCalibrationLevel(-1);
    EXPECT_EQ(page.GetComponent(0)->size(), 3u);
    page.DeleteCalibrationLevel(1);
    ASSERT_EQ(page.GetComponent(0)->size(), 2u);
    EXPECT_EQ((*page.GetComponent(0))[1].m_time, 3);
    EXPECT_EQ(page.GetComponent(1)->size(), 1u);  // had no level 1
    page.DeleteCalibrationLevel(5);
    EXPECT_EQ(page.GetComponent(0)->size(), 2u);
    page.DeleteAllCalibrationLevels();
    EXPECT_TRUE(page.GetComponent(0)->empty());
    EXPECT_TRUE(page.GetComponent(1)->empty());
}

// Absolute classic (kinds 0 and 5): k1 the mean of q/r over the valid levels,
// k0, k2, k3 cleared; manual components keep theirs.
TEST(MtdComponentsFit, AbsoluteClassic) {
    for (int kind : {CalcAbsClassic, CalcNormAbsolute}) {
        SCOPED_TRACE(kind);
        CMtdComponents page = ThreeLevels(kind);
        page.GetComponent(1)->m_k[0] = 5;
        CComponent& manual = Add(page, "Ручной", {Level(1, 1)});
        manual.m_nCoefMode = CalibCoefManual;
        manual.m_k[1] = 42;
        Add(page, "Пустой").m_k[1] = 3;

        page.CalcCoefficients();
        ExpectK(*page.GetComponent(0), 0, (0.1 + 0.1 + 0.075) / 3, 0, 0);
        ExpectK(*page.GetComponent(1), 0, (0.05 + 0.1 + 0.225) / 3, 0, 0);
        ExpectK(*page.GetComponent(2), 0, 0.1, 0, 0);
        EXPECT_TRUE(page.GetComponent(2)->m_strFitReason.empty());
        EXPECT_EQ(page.FindComponent(U("Ручной"))->m_k[1], 42.0);
        // No valid level: zero and a reason for the user.
        ExpectK(*page.FindComponent(U("Пустой")), 0, 0, 0, 0);
        EXPECT_FALSE(page.FindComponent(U("Пустой"))->m_strFitReason.empty());
    }
}

// Least squares by each component's form, over its valid levels and by the
// page's response kind.
TEST(MtdComponentsFit, AbsoluteLeastSquares) {
    CMtdComponents page = ThreeLevels(CalcAbsLeastSquares);
    page.m_nResponse = ResponseHeight;
    CComponent& line = *page.GetComponent(0);
    line.m_nForm = 1;  // Y = k1 X + k0 through heights 1, 2, 4 and quantities 1, 2, 3
    page.GetComponent(1)->m_nForm = 0;
    page.CalcCoefficients();
    // Least squares of (1,1), (2,2), (4,3): slope 9/14, intercept 2 - 9/14 * 7/3.
    ExpectK(line, 2.0 - 1.5, 9.0 / 14, 0, 0);
    // Through the origin: sum(xy) / sum(x^2) over (2,1), (3,3), (2,4.5).
    ExpectK(*page.GetComponent(1), 0, (2 + 9 + 9.0) / (4 + 9 + 4), 0, 0);
}

// Internal standard, classic (kinds 2 and 6): k1 relative to the standard over
// the levels valid for both; every component's standard coefficient is the
// standard's absolute k1.
TEST(MtdComponentsFit, RelativeToStandardClassic) {
    for (int kind : {CalcIntStdClassic, CalcNormRelative}) {
        SCOPED_TRACE(kind);
        CMtdComponents page = ThreeLevels(kind);
        CComponent& manual = Add(page, "Ручной", {Level(1, 1)});
        manual.m_nCoefMode = CalibCoefManual;
        page.CalcCoefficients();
        ExpectK(*page.GetComponent(0), 0, 1, 0, 0);
        // (q/qs)/(r/rs): (1/1)/(20/10), (3/2)/(30/20), (4.5/3)/(20/40).
        ExpectK(*page.GetComponent(1), 0, (0.5 + 1 + 3) / 3, 0, 0);
        ExpectK(*page.GetComponent(2), 0, (5.0 / 1) / (50.0 / 10), 0, 0);
        const double ks = (0.1 + 0.1 + 0.075) / 3;
        for (const CComponent& c : page.m_components) EXPECT_DOUBLE_EQ(c.m_dStdCoefficient, ks) << c.m_strName;
    }
}

TEST(MtdComponentsFit, KindsNeedingAStandardDoNothingWithoutOne) {
    for (int kind : {CalcIntStdClassic, CalcIntStdAbsolute, CalcNormRelative, CalcExtStandard}) {
        for (const char* standard : {"", "Нет такого"}) {
            SCOPED_TRACE(kind);
            CMtdComponents page = ThreeLevels(kind);
            page.m_strStandard = U(standard);
            for (CComponent& c : page.m_components) {
                c.m_k[0] = 1, c.m_k[1] = 2, c.m_k[2] = 3, c.m_k[3] = 4;
                c.m_dStdCoefficient = 7;
            }
            CComponent& rel = Add(page, "Отн");
            rel.m_nCoefMode = CalibCoefRelative;
            rel.m_k[1] = 9;
            page.CalcCoefficients();
            for (int i = 0; i < 3; ++i) {
                ExpectK(*page.GetComponent(i), 1, 2, 3, 4);
                EXPECT_EQ(page.GetComponent(i)->m_dStdCoefficient, 7.0);
            }
            ExpectK(rel, 0, 1, 0, 0);
        }
    }
}

// Internal standard by absolute coefficients (kind 3): the standard's own
// curve, the others' curves on quantities corrected by the standard.
TEST(MtdComponentsFit, InternalStandardByAbsoluteCoefficients) {
    CMtdComponents page;
    page.m_nCalcMethod = CalcIntStdAbsolute;
    page.m_strStandard = U("Стандарт");
    Add(page, "Стандарт", {Level(2, 1), Level(4, 3)});
    Add(page, "А", {Level(10, 5), Level(20, 6), Level(30, 7)});
    page.GetComponent(1)->push_back(Level(0, 0));
    page.GetComponent(0)->m_dStdCoefficient = 3;
    page.CalcCoefficients();
    ExpectK(*page.GetComponent(0), 0, 14.0 / 20, 0, 0);
    // The third level of "А" has no standard and is left out (see the
    // library's hand-computed case for the numbers).
    ExpectK(*page.GetComponent(1), 0, 0.364, 0, 0);
    EXPECT_EQ(page.GetComponent(0)->m_dStdCoefficient, 3.0);  // not touched by kind 3
}

// External standard (kind 7): the standard absolutely, the others relative to
// it over their own valid levels; the standard's k1 is every component's
// standard coefficient, 1.0 when the standard is not fitted automatically.
TEST(MtdComponentsFit, ExternalStandard) {
    CMtdComponents page = ThreeLevels(CalcExtStandard);
    page.CalcCoefficients();
    const double ks = (0.1 + 0.1 + 0.075) / 3;
    ExpectK(*page.GetComponent(0), 0, ks, 0, 0);
    ExpectK(*page.GetComponent(1), 0, (0.5 + 1 + 3) / 3, 0, 0);
    for (const CComponent& c : page.m_components) EXPECT_DOUBLE_EQ(c.m_dStdCoefficient, ks);

    // A component level where the standard has no response is left out.
    CMtdComponents partial = ThreeLevels(CalcExtStandard);
    partial.GetComponent(1)->push_back(Level(10, 10));
    partial.CalcCoefficients();
    ExpectK(*partial.GetComponent(1), 0, (0.5 + 1 + 3) / 3, 0, 0);

    CMtdComponents manual = ThreeLevels(CalcExtStandard);
    manual.GetComponent(0)->m_nCoefMode = CalibCoefManual;
    manual.GetComponent(0)->m_k[1] = 0.5;
    manual.CalcCoefficients();
    EXPECT_EQ(manual.GetComponent(0)->m_k[1], 0.5);
    for (const CComponent& c : manual.m_components) EXPECT_EQ(c.m_dStdCoefficient, 1.0);
}

TEST(MtdComponentsFit, NoFitForNormalizationAndInternalReference) {
    for (int kind : {int(CalcNormSimple), int(CalcIntReference), 12}) {
        CMtdComponents page = ThreeLevels(kind);
        page.GetComponent(1)->m_k[1] = 8;
        page.CalcCoefficients();
        EXPECT_EQ(page.GetComponent(1)->m_k[1], 8.0) << kind;
        EXPECT_EQ(page.GetComponent(1)->m_dStdCoefficient, 1.0) << kind;
    }
}

// Relative components take the curve and form of the component they name;
// one naming itself or nobody keeps k = (0, 1, 0, 0).
TEST(MtdComponentsFit, RelativeComponents) {
    CMtdComponents page = ThreeLevels(CalcAbsLeastSquares);
    page.GetComponent(1)->m_nForm = 1;
    CComponent* rel = &Add(page, "Отн");
    rel->m_nCoefMode = CalibCoefRelative;
    rel->m_strRelative = U("а");
    CComponent* self = &Add(page, "Сам");
    self->m_nCoefMode = CalibCoefRelative;
    self->m_strRelative = U("Сам");
    self->m_nForm = 3;
    CComponent* lost = &Add(page, "Потерянный");
    lost->m_nCoefMode = CalibCoefRelative;
    lost->m_strRelative = U("Нет такого");
    lost->m_k[2] = 5;
    page.CalcCoefficients();

    const CComponent& a = *page.GetComponent(1);
    EXPECT_NE(a.m_k[0], 0.0);
    rel = page.FindComponent(U("Отн"));
    ExpectK(*rel, a.m_k[0], a.m_k[1], a.m_k[2], a.m_k[3]);
    EXPECT_EQ(rel->m_nForm, 1);
    ExpectK(*page.FindComponent(U("Сам")), 0, 1, 0, 0);
    ExpectK(*page.FindComponent(U("Потерянный")), 0, 1, 0, 0);
}

TEST(MtdComponents, SortByTimeOrIndex) {
    CMtdComponents page;
    const double times[] = {3, 1, 2};
    const double indices[] = {100, 300, 200};
    const char* names[] = {"В", "А", "Б"};
    for (int i = 0; i < 3; ++i) {
        CComponent& c = Add(page, names[i]);
        c.m_dRetTime = times[i];
        c.m_dIndex = indices[i];
    }
    page.SortComponents();
    EXPECT_EQ(page.GetComponent(0)->m_strName, U("А"));
    EXPECT_EQ(page.GetComponent(2)->m_strName, U("В"));
    page.m_nIdentBy = 2;
    page.SortComponents();
    EXPECT_EQ(page.GetComponent(0)->m_strName, U("В"));
    EXPECT_EQ(page.GetComponent(1)->m_strName, U("Б"));
    EXPECT_EQ(page.GetComponent(2)->m_strName, U("А"));
}

TEST(MtdComponents, CopyFromLeavesMainSubstanceAndNormalization) {
    CMtdComponents source = ThreeLevels(CalcExtStandard);
    source.m_nResponse = ResponseHeight;
    source.m_nRefIdentBy = 2;
    source.m_nIdentBy = 1;
    source.m_dDeadTime = 0.7;
    source.m_bMainAsRest = 1;
    source.m_strMainSubstance = U("Этанол");
    source.m_bNormIdentifiedOnly = 1;

    CMtdComponents target;
    Add(target, "X");
    Add(target, "Y");
    Add(target, "Z");
    Add(target, "W");
    target.CopyFrom(source);
    EXPECT_EQ(target.m_nCalcMethod, CalcExtStandard);
    EXPECT_EQ(target.m_nResponse, ResponseHeight);
    EXPECT_EQ(target.m_strStandard, source.m_strStandard);
    EXPECT_EQ(target.m_nRefIdentBy, 2);
    EXPECT_EQ(target.m_nIdentBy, 1);
    EXPECT_EQ(target.m_dDeadTime, 0.7);
    EXPECT_EQ(target.m_bMainAsRest, 0);
    EXPECT_TRUE(target.m_strMainSubstance.empty());
    EXPECT_EQ(target.m_bNormIdentifiedOnly, 0);
    ASSERT_EQ(target.GetComponentCount(), 3);
    EXPECT_EQ(target.GetComponent(2)->m_strName, U("Б"));
    EXPECT_EQ(target.GetComponent(2)->size(), 3u);
}

TEST(MtdComponents, TableTextUsesDecimalCommas) {
    CMtdComponents page;
    CComponent& a = Add(page, "Бензол");
    a.m_dRetTime = 2.3456;
    a.m_dWindow = 1.5;
    a.m_bReference = 1;
    a.m_dIndex = 612.5;
    Add(page, "Толуол");
    EXPECT_EQ(page.GetTableText(), U("1\tБензол\t2,35\t1,5\t1\t612\r\n2\tТолуол\t0\t1\t0\t100\r\n"));
}

// The calculation section written now reads back whole; older versions read
// only the fields they had.
TEST(MtdComponentsArchive, RoundTrip) {
    CMtdComponents page = ThreeLevels(CalcIntStdAbsolute);
    page.m_nResponse = ResponseHeight;
    page.m_nRefIdentBy = 3;
    page.m_bMainAsRest = 1;
    page.m_strMainSubstance = U("Этанол");
    page.m_nIdentBy = 2;
    page.m_dDeadTime = 0.65;
    page.m_bNormIdentifiedOnly = 1;
    page.GetComponent(1)->m_nForm = 5;
    page.GetComponent(1)->m_strRelative = U("Стандарт");

    CArchive out;
    page.Serialize(out, 83);
    CArchive in(out.Bytes());
    CMtdComponents back;
    back.Serialize(in, 83);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.m_nCalcMethod, CalcIntStdAbsolute);
    EXPECT_EQ(back.m_nResponse, ResponseHeight);
    EXPECT_EQ(back.m_strStandard, U("стандарт"));
    EXPECT_EQ(back.m_nRefIdentBy, 3);
    EXPECT_EQ(back.m_bMainAsRest, 1);
    EXPECT_EQ(back.m_strMainSubstance, U("Этанол"));
    EXPECT_EQ(back.m_nIdentBy, 2);
    EXPECT_EQ(back.m_dDeadTime, 0.65);
    EXPECT_EQ(back.m_bNormIdentifiedOnly, 1);
    ASSERT_EQ(back.GetComponentCount(), 3);
    EXPECT_EQ(back.GetComponent(1)->m_nForm, 5);
    EXPECT_EQ(back.GetComponent(1)->m_strRelative, U("Стандарт"));
    EXPECT_EQ(back.GetComponent(2)->size(), 3u);
    EXPECT_EQ((*back.GetComponent(2))[1].m_bUsed, 0);

    // Reading over a longer list drops the components beyond the file's.
    CMtdComponents longer = ThreeLevels(CalcAbsClassic);
    Add(longer, "Лишний");
    CArchive again(out.Bytes());
    longer.Serialize(again, 83);
    EXPECT_EQ(longer.GetComponentCount(), 3);
    EXPECT_EQ(longer.FindComponent(U("Лишний")), nullptr);
}

namespace {

// The settings of a calculation section as a file of version v holds them
// (fields from the version that introduced them), before the component count.
CArchive SectionHead(int v) {
    CArchive ar;
    ar << int32_t(CalcExtStandard) << 0.0 << int32_t(ResponseHeight);
    if (v >= 3 && v <= 27) ar << int32_t(55);
    if (v >= 3) ar << U("Гептан");
    if (v >= 4) ar << int32_t(2);
    if (v >= 15) ar << int32_t(0) << int32_t(0);
    if (v >= 48) ar << int32_t(1) << U("Этанол");
    if (v >= 54) ar << int32_t(1) << 0.5;
    if (v >= 64) ar << int32_t(1);
    return ar;
}

// A component record of version 2 with levels at the given chromatogram times.
void PutOldComponent(CArchive& ar, const char* name, std::vector<int64_t> times) {
    ar << U(name) << 1.0 << 1.0 << 0.0 << 1.0 << static_cast<int32_t>(times.size());
    for (int64_t t : times) {
        ar << 0.0 << 10.0 << static_cast<double>(t) << 0.0 << 1.0;
        ar.WriteTime(t);
    }
}

}  // namespace

TEST(MtdComponentsArchive, SectionVersionGates) {
    struct Expect {
        int version;
        bool standard;
        int refIdent, mainAsRest, identBy;
        double deadTime;
        int normIdentified;
    };
    const Expect cases[] = {
        {2, false, 0, 0, 0, 0, 0},   {3, true, 0, 0, 0, 0, 0},    {4, true, 2, 0, 0, 0, 0},
        {27, true, 2, 0, 0, 0, 0},   {28, true, 2, 0, 0, 0, 0},   {47, true, 2, 0, 0, 0, 0},
        {48, true, 2, 1, 0, 0, 0},   {54, true, 2, 1, 1, 0.5, 0}, {63, true, 2, 1, 1, 0.5, 0},
        {64, true, 2, 1, 1, 0.5, 1}, {83, true, 2, 1, 1, 0.5, 1},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.version);
        CArchive head = SectionHead(e.version);
        head << int32_t(0);
        CArchive in(head.TakeBytes());
        CMtdComponents page = ThreeLevels(CalcAbsClassic);
        page.Serialize(in, e.version);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(page.m_nCalcMethod, CalcExtStandard);
        EXPECT_EQ(page.m_nResponse, ResponseHeight);
        // Fields the file lacks keep what the page held.
        EXPECT_EQ(page.m_strStandard, e.standard ? U("Гептан") : U("стандарт"));
        EXPECT_EQ(page.m_nRefIdentBy, e.refIdent);
        EXPECT_EQ(page.m_bMainAsRest, e.mainAsRest);
        EXPECT_EQ(page.m_strMainSubstance, e.mainAsRest ? U("Этанол") : wxString());
        EXPECT_EQ(page.m_nIdentBy, e.identBy);
        EXPECT_EQ(page.m_dDeadTime, e.deadTime);
        EXPECT_EQ(page.m_bNormIdentifiedOnly, e.normIdentified);
        EXPECT_EQ(page.GetComponentCount(), 0);
    }
}

// Files of version 2 kept each component's levels on their own: on reading,
// every chromatogram time of any component becomes a level of each, the lists
// are padded to one length and ordered by time.
TEST(MtdComponentsArchive, OldFilesAlignLevelsAcrossComponents) {
    CArchive ar = SectionHead(2);
    ar << int32_t(3);
    PutOldComponent(ar, "А", {300, 100});
    PutOldComponent(ar, "Б", {200});
    PutOldComponent(ar, "В", {});
    CArchive in(ar.TakeBytes());
    CMtdComponents page;
    page.Serialize(in, 2);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(page.GetComponentCount(), 3);
    for (const CComponent& c : page.m_components) {
        SCOPED_TRACE(c.m_strName.utf8_string());
        ASSERT_EQ(c.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(c[i].m_time, static_cast<int64_t>(100 * (i + 1)));
    }
    // The measured levels keep their values (area = their time here); the
    // added ones are empty.
    const CComponent& a = *page.GetComponent(0);
    EXPECT_EQ(a[0].m_dArea, 100.0);
    EXPECT_EQ(a[1].m_dArea, 0.0);
    EXPECT_EQ(a[2].m_dArea, 300.0);
    EXPECT_EQ((*page.GetComponent(1))[1].m_dArea, 200.0);
    EXPECT_EQ(page.GetComponent(0)->m_nCoefMode, CalibCoefAuto);
    EXPECT_EQ(page.GetComponent(2)->m_nCoefMode, CalibCoefManual);  // stored without levels
}

TEST(MtdComponentsArchive, DamagedSectionThrows) {
    CArchive ar = SectionHead(83);
    ar << int32_t(1000000);
    CArchive in(ar.TakeBytes());
    CMtdComponents page;
    EXPECT_THROW(page.Serialize(in, 83), CArchiveException);
}
