// Quantitation: the nine calculation kinds with their standards, the
// passport's quantities and the extra calculations, normalization over
// identified peaks only, and the main substance as the rest.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"

namespace {


// Peaks A (area 10), B (area 30), an unnamed one (area 40), the standard S
// (area 20) and an external peak E (concentration 5), in this order.
// Components: A k0 1, k1 2, form 1 (k1 k0); B k1 0.5 with the extra factor 2;
// S k1 1. Sample amount V 2, dilution D 4, norm 100.
class Quantitation : public testing::Test {
protected:
    void SetUp() override {
        c.m_bMethodLoaded = true;
        AddPeak("A", 1.0, 10.0);
        AddPeak("B", 2.0, 30.0);
        AddPeak("", 3.0, 40.0);
        AddPeak("S", 4.0, 20.0);
        cmpeek external;
        external.m_strName = U("E");
        external.m_dConc = 5.0;
        external.m_nNumber = 4;
        c.m_peaks.push_back(external);
        AddComponent("A", 2.0, 1, 1.0).m_k[0] = 1.0;
        AddComponent("B", 0.5, 0, 2.0);
        AddComponent("S", 1.0, 0, 1.0);
        Calc().m_strStandard = U("S");
        c.m_passport.m_dVolume = 2.0;
        c.m_passport.m_dDilution = 4.0;
        c.m_passport.m_dNorm = 100.0;
    }

    void AddPeak(const char* name, double time, double area) {
        cmpeek p;
        p.m_strName = U(name);
        p.m_dTime = time;
        p.m_dArea = area;
        p.m_dHeight = area / 10.0;
        p.m_dConc = 7.0;  // shows which concentrations a kind leaves alone
        p.m_nNumber = c.m_peaks.GetCount();
        c.m_peaks.push_back(p);
    }
    CComponent& AddComponent(const char* name, double k1, int form, double factor) {
        CComponent k;
        k.m_strName = U(name);
        k.m_k[1] = k1;
        k.m_nForm = form;
        k.m_dExtraFactor = factor;
        Calc().m_components.push_back(k);
        return Calc().m_components.back();
    }
    CMtdComponents& Calc() { return c.m_method.m_calcPage; }
    std::vector<double> Concentrations() const {
        std::vector<double> v;
        for (const cmpeek& p : c.m_peaks) v.push_back(p.m_dConc);
        return v;
    }

    CChromatogram c;
};

struct KindCase {
    const char* what;
    int kind;
    std::function<void(CChromatogram&)> setup;
    std::vector<double> expected;  // A, B, unnamed, S, E
};

TEST_F(Quantitation, EveryKind) {
    const auto none = [](CChromatogram&) {};
    const auto extra = [](int e) { return [e](CChromatogram& ch) { ch.m_method.m_dopCalcPage.m_nExtraCalc = e; }; };
    const double etalon = 1000.0 / 90.0;  // V * 100 / (100 - V) for V = 10
    const std::vector<KindCase> cases = {
        // c = k1 R / V * D * X; the unnamed peak has no component.
        {"absolute", 0, none, {40, 60, 0, 40, 5}},
        {"absolute, V = 0", 0, [](CChromatogram& ch) { ch.m_passport.m_dVolume = 0.0; }, {0, 0, 0, 0, 5}},
        {"absolute, dilution 0 counts as 1", 0, [](CChromatogram& ch) { ch.m_passport.m_dDilution = 0.0; },
         {10, 15, 0, 10, 5}},
        {"absolute with alcohols, Nm 50", 0,
         [](CChromatogram& ch) {
             ch.m_method.m_dopCalcPage.m_nExtraCalc = 1;
             ch.m_passport.m_dNorm = 50.0;
         },
         {20, 30, 0, 20, 5}},
        // A by its curve k0 + k1 R = 21.
        {"least squares", 1, none, {42, 60, 0, 40, 5}},
        // The standard gets D * 100 * Xs / V; the others k1 (R / Rs) (D / V) 100 X.
        {"internal standard", 2, none, {200, 300, 400, 200, 5}},
        {"internal standard missing", 2, [](CChromatogram& ch) { ch.m_method.m_calcPage.m_strStandard = U("Нет"); },
         {0, 0, 0, 0, 5}},
        {"internal standard, V = 0", 2, [](CChromatogram& ch) { ch.m_passport.m_dVolume = 0.0; }, {0, 0, 0, 0, 5}},
        {"internal standard, renormalized to Nm", 2, extra(2),
         {200 * 100 / 905.0, 300 * 100 / 905.0, 400 * 100 / 905.0, 200, 5 * 100 / 905.0}},
        {"internal standard already in the sample, Nm 10", 2,
         [](CChromatogram& ch) {
             ch.m_method.m_dopCalcPage.m_nExtraCalc = 3;
             ch.m_passport.m_dNorm = 10.0;
         },
         {400, 600, 800, 200, 5}},
        // The unnamed peak after B takes the defaults, not B's coefficients.
        {"internal standard by curves", 3, none, {210, 300, 400, 200, 5}},
        // Shares of Nm less the external 5.
        {"normalization", 4, none, {9.5, 57, 38, 19, 5}},
        {"normalization with factors", 5, none, {20, 30, 40, 20, 5}},
        {"normalization with relative factors", 6, none, {20, 30, 40, 20, 5}},
        // The standard's k1 (2 here) multiplies every other k1.
        {"external standard", 7,
         [](CChromatogram& ch) {
             ch.m_method.m_calcPage.m_components[2].m_k[1] = 2.0;
             ch.m_method.m_dopCalcPage.m_nExtraCalc = 1;  // no alcohols here
             ch.m_passport.m_dNorm = 50.0;
         },
         {80, 120, 0, 80, 5}},
        // V is the reference's content; the external peak has no response.
        {"internal reference", 8, [](CChromatogram& ch) { ch.m_passport.m_dVolume = 10.0; },
         {0.5 * etalon, 1.5 * etalon * 2, 2 * etalon, 10, 0}},
        {"internal reference, V = 100", 8,
         [](CChromatogram& ch) {
             ch.m_passport.m_dVolume = 100.0;
             ch.m_method.m_calcPage.m_components[2].m_dExtraFactor = 1.5;
         },
         {0, 0, 0, 150, 0}},
        {"internal reference missing", 8, [](CChromatogram& ch) { ch.m_method.m_calcPage.m_strStandard = U("Нет"); },
         {7, 7, 7, 7, 5}},
        {"unknown kind", 9, none, {7, 7, 7, 7, 5}},
    };
    for (const KindCase& k : cases) {
        c.m_peaks.clear();
        c.m_method.m_calcPage.m_components.clear();
        c.m_method.m_dopCalcPage.m_nExtraCalc = 0;
        SetUp();
        Calc().m_nCalcMethod = k.kind;
        k.setup(c);
        c.CalculateConcentrations();
        const std::vector<double> got = Concentrations();
        ASSERT_EQ(got.size(), k.expected.size()) << k.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], k.expected[i], 1e-9) << k.what << ", peak " << i;
    }
    EXPECT_FALSE(c.IsModifiedFlag());
}

TEST_F(Quantitation, NormalizationOverIdentifiedPeaksOnly) {
    c.m_peaks.clear();
    AddPeak("P1", 1.0, 1.0);
    AddPeak("", 2.0, 10.0);
    AddPeak("P2", 3.0, 3.0);
    Calc().m_nCalcMethod = CalcNormSimple;
    Calc().m_bNormIdentifiedOnly = 1;
    c.CalculateConcentrations();
    EXPECT_EQ(Concentrations(), (std::vector<double>{25.0, 0.0, 75.0}));
}

TEST_F(Quantitation, TheInternalStandardPeak) {
    Calc().m_nCalcMethod = CalcIntStdClassic;
    EXPECT_EQ(c.GetInternalStandardPeak(), 3);
    Calc().m_nCalcMethod = CalcAbsClassic;
    EXPECT_EQ(c.GetInternalStandardPeak(), -1);
}

TEST_F(Quantitation, MainSubstanceAsTheRest) {
    Calc().m_nCalcMethod = CalcAbsClassic;
    Calc().m_bMainAsRest = 1;
    Calc().m_strMainSubstance = U("Основное");
    c.m_passport.m_dVolume = 20.0;  // A 4, B 6, S 4, external 5
    c.CalculateConcentrations();
    // A new external peak, sorted by its time 0 before the measured ones,
    // carries 100 - 19.
    ASSERT_EQ(c.m_peaks.GetCount(), 6);
    int main = c.FindPeakByName(U("основное"));
    ASSERT_EQ(main, 1);
    EXPECT_TRUE(c.m_peaks[1].IsEmpty());
    EXPECT_NEAR(c.m_peaks[1].m_dConc, 81.0, 1e-9);

    // Calculating again replaces it.
    c.m_passport.m_dVolume = 10.0;  // A 8, B 12, S 8
    c.CalculateConcentrations();
    ASSERT_EQ(c.m_peaks.GetCount(), 6);
    main = c.FindPeakByName(U("основное"));
    ASSERT_GE(main, 0);
    EXPECT_NEAR(c.m_peaks[static_cast<size_t>(main)].m_dConc, 67.0, 1e-9);

    // A measured peak of that name takes the rest; for normalization the rest
    // is taken from Nm, and the standard of kinds 2 and 3 is left out.
    for (cmpeek& p : c.m_peaks)
        if (!p.IsEmpty() && p.m_strName.empty()) p.m_strName = U("ОСНОВНОЕ");
    c.m_passport.m_dNorm = 50.0;
    const auto others = [this](int skip1, int skip2) {
        double sum = 0.0;
        for (int i = 0; i < c.m_peaks.GetCount(); ++i)
            if (i != skip1 && i != skip2) sum += c.m_peaks[static_cast<size_t>(i)].m_dConc;
        return sum;
    };
    for (int kind : {CalcNormSimple, CalcIntStdClassic}) {
        Calc().m_nCalcMethod = kind;
        c.CalculateConcentrations();
        ASSERT_EQ(c.m_peaks.GetCount(), 5) << kind;
        main = c.FindPeakByName(U("основное"));
        ASSERT_GE(main, 0);
        EXPECT_FALSE(c.m_peaks[static_cast<size_t>(main)].IsEmpty());
        const double total = kind == CalcNormSimple ? 50.0 : 100.0;
        EXPECT_NEAR(c.m_peaks[static_cast<size_t>(main)].m_dConc, total - others(main, c.GetInternalStandardPeak()),
                    1e-9)
            << kind;
    }
}

}  // namespace
