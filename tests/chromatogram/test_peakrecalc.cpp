#include <gtest/gtest.h>

#include <cmath>

#include "chromatogram/Lattice.h"
#include "chromatogram/PeeksTable.h"
#include "helpers/SyntheticSignal.h"

namespace {

CPeeksTable TableOn(CLattice& signal) {
    CPeeksTable t;
    t.SetSignal(&signal);
    t.m_dWidth = 0.1;
    t.m_dMaxWidth = 5.0;
    return t;
}

}  // namespace

TEST(PeakRecalc, IsolatedPeakOnSlopeTakesTheSignalAtItsBounds) {
    SyntheticSignal g;
    g.samples = 500;
    g.offset = 3;
    g.slope = 2;
    g.peaks = {{2.0, 40, 0.05}};
    CLattice s = g.Make();
    CPeeksTable t = TableOn(s);
    t.AddPeak(1.6, 2.4, false, 0);
    t.Recalculate();
    const cmpeek& p = t[0];
    EXPECT_NEAR(p.m_dBaseStart, g.Baseline(1.6), 1e-4);
    EXPECT_NEAR(p.m_dBaseEnd, g.Baseline(2.4), 1e-4);
    EXPECT_NEAR(p.m_dTime, 2.0, 1e-3);
    EXPECT_NEAR(p.m_dArea, g.peaks[0].Area(), 1e-3 * g.peaks[0].Area());
    EXPECT_NEAR(p.m_dHeight, 40, 0.05);
    // A Gaussian: symmetric, half width 2.3548 sigma (to a step), plates (t / sigma)^2.
    EXPECT_NEAR(p.GetAsymmetry(), 1.0, 0.05);
    EXPECT_NEAR(p.GetHalfHeightWidth(), 2.3548 * 0.05, 0.011);
    EXPECT_NEAR(p.GetTheoreticalPlates(), (2.0 / 0.05) * (2.0 / 0.05), 0.01 * 1600);
}

TEST(PeakRecalc, ChainSharesOneBaseline) {
    SyntheticSignal g;
    g.samples = 600;
    g.offset = 1;
    g.slope = 0.5;
    g.peaks = {{2.0, 30, 0.1}, {2.4, 20, 0.1}, {2.8, 25, 0.1}, {4.0, 5, 0.05}};
    CLattice s = g.Make();
    CPeeksTable t = TableOn(s);
    t.AddPeak(1.5, 2.2, false, 0);
    t.AddPeak(2.2, 2.6, false, 0);
    t.AddPeak(2.6, 3.3, false, 0);
    t[0].m_nRight = 1, t[1].m_nLeft = 0, t[1].m_nRight = 2, t[2].m_nLeft = 1;
    t.Recalculate();
    // One straight line from the first start to the last end: the signal there
    // is the baseline, so every level is the baseline at its time.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[i].m_dBaseStart, g.Baseline(t[i].m_dStart), 2e-3) << i;
        EXPECT_NEAR(t[i].m_dBaseEnd, g.Baseline(t[i].m_dEnd), 2e-3) << i;
    }
    EXPECT_GT(t[1].m_dBaseStart, s.ValueAt(2.2) - 20);  // not the signal at its own bound
    EXPECT_DOUBLE_EQ(t[0].m_dBaseEnd, t[1].m_dBaseStart);
    const double areas = t[0].m_dArea + t[1].m_dArea + t[2].m_dArea;
    EXPECT_NEAR(areas, g.peaks[0].Area() + g.peaks[1].Area() + g.peaks[2].Area(), 0.01 * areas);
}

// A inside B inside C, in index order outer first: A - B - C and B - C.
TEST(PeakRecalc, RidersAreSubtractedFromTheirHosts) {
    SyntheticSignal g;
    g.samples = 600;
    g.peaks = {{2.0, 50, 0.2}, {2.6, 8, 0.04}, {2.62, 3, 0.01}};
    CLattice s = g.Make();
    auto alone = [&](double a, double b) {
        CPeeksTable t = TableOn(s);
        t.AddPeak(a, b, false, 0);
        t.Recalculate();
        return t[0].m_dArea;
    };
    const double host = alone(1.0, 3.0), rider = alone(2.45, 2.75), inner = alone(2.58, 2.66);
    CPeeksTable t = TableOn(s);
    t.AddPeak(1.0, 3.0, false, 0);
    t.AddPeak(2.45, 2.75, false, cmpeek::FlagRider);
    t.AddPeak(2.58, 2.66, false, cmpeek::FlagRider);
    t.Recalculate();
    EXPECT_NEAR(t[0].m_dArea, host - rider - inner, 1e-9);
    EXPECT_NEAR(t[1].m_dArea, rider - inner, 1e-9);
    EXPECT_NEAR(t[2].m_dArea, inner, 1e-9);
}

TEST(PeakRecalc, DipIsFlaggedNegativeWithPositiveMeasures) {
    SyntheticSignal g;
    g.samples = 600;
    g.offset = 10;
    g.peaks = {{3.0, -6, 0.08}};
    CLattice s = g.Make();
    CPeeksTable t = TableOn(s);
    t.AddPeak(2.4, 3.6, false, 0);
    t.Recalculate();
    const cmpeek& p = t[0];
    EXPECT_TRUE(p.IsNegative());
    EXPECT_NEAR(p.m_dArea, g.peaks[0].Area(), 0.01 * g.peaks[0].Area());
    EXPECT_NEAR(p.m_dHeight, 6, 0.01);
    EXPECT_NEAR(p.m_dTime, 3.0, 1e-3);
    EXPECT_NEAR(p.GetHalfHeightWidth(), 2.3548 * 0.08, 0.011);
    EXPECT_NEAR(p.GetAsymmetry(), 1.0, 0.05);
    t.Recalculate();  // the bit stays, the area stays positive
    EXPECT_TRUE(t[0].IsNegative());
    EXPECT_GT(t[0].m_dArea, 0);
}

TEST(PeakRecalc, DegenerateShapes) {
    CLattice flat;
    flat.SetTimeScale(0.01, 0);
    flat.SetSize(100);
    CPeeksTable t = TableOn(flat);
    t.AddPeak(0.2, 0.5, false, 0);    // area 0
    t.AddPeak(0.8, 1.5, false, 0);    // beyond the last sample
    t.AddPeak(0.4, 0.4, false, 0);    // no width
    t.push_back(cmpeek());            // external
    t.back().m_dConc = 3;
    t.Recalculate();
    EXPECT_EQ(t[0].GetTheoreticalPlates(), 0.0);
    EXPECT_EQ(t[1].GetHalfHeightWidth(), 0.0);
    EXPECT_EQ(t[2].m_dArea, 0.0);
    EXPECT_TRUE(t[3].IsEmpty());
    EXPECT_EQ(t[3].GetHalfHeightWidth(), 0.0);
    EXPECT_EQ(t[3].m_dConc, 3);
    for (const cmpeek& p : t) EXPECT_TRUE(std::isfinite(p.GetAsymmetry()) && std::isfinite(p.GetHalfHeightWidth()));
}

// A main peak with a rider before it: nothing is linked, and the main peak
// only takes the group's start because the group begins with the rider.
TEST(PeakRecalc, GroupOfOneMainPeakAndRiders) {
    SyntheticSignal g;
    g.samples = 600;
    g.peaks = {{1.7, 4, 0.03}, {2.0, 50, 0.1}};
    CLattice s = g.Make();
    CPeeksTable t = TableOn(s);
    t.AddPeak(1.6, 1.8, false, cmpeek::FlagRider);
    t.AddPeak(1.65, 2.5, false, cmpeek::FlagGrouped);
    t.ResolveGroup(0, 1);
    EXPECT_EQ(t[0].m_nLeft, -1);
    EXPECT_EQ(t[0].m_nRight, -1);
    EXPECT_EQ(t[1].m_nLeft, -1);
    EXPECT_EQ(t[1].m_nRight, -1);
    EXPECT_LE(t[1].m_dStart, 1.6);
    EXPECT_DOUBLE_EQ(t[1].m_dEnd, 2.5);
    EXPECT_DOUBLE_EQ(t[0].m_dStart, 1.6);  // the rider keeps its bounds
}

// Three peaks in one group; the signal dips below the baseline after the
// second, so the second peak's end lies below the chord of the group: the
// group splits into the first two (chained) and the third alone.
TEST(PeakRecalc, GroupSplitsWhereTheSignalDropsBelowTheChord) {
    SyntheticSignal g;
    g.samples = 600;
    g.peaks = {{2.0, 30, 0.08}, {2.4, 25, 0.08}, {2.8, 20, 0.08}};
    auto resolved = [](CLattice& signal) {
        CPeeksTable t = TableOn(signal);
        t.AddPeak(1.6, 2.2, false, 0);
        t.AddPeak(2.2, 2.6, false, cmpeek::FlagGrouped);
        t.AddPeak(2.6, 3.2, false, cmpeek::FlagGrouped);
        t.ResolveGroups(0, 10000);
        return t;
    };
    CLattice plain = g.Make();
    g.peaks.push_back({2.6, -8, 0.03});
    CLattice s = g.Make();
    const CPeeksTable t = resolved(s);
    EXPECT_EQ(t[0].m_nRight, 1);
    EXPECT_EQ(t[1].m_nLeft, 0);
    EXPECT_EQ(t[1].m_nRight, -1);
    EXPECT_EQ(t[2].m_nLeft, -1);
    EXPECT_NEAR(t[0].m_dEnd, 2.2, 0.05);  // the valley between the two apexes

    // Without the drop the three form one chain.
    const CPeeksTable u = resolved(plain);
    EXPECT_EQ(u[0].m_nRight, 1);
    EXPECT_EQ(u[1].m_nRight, 2);
    EXPECT_TRUE(u[0].IsGrouped());
}

TEST(PeakRecalc, NoiseAndDrift) {
    auto ramp = [](int n) {
        CLattice s;
        s.SetTimeScale(0.01, 0);
        for (int i = 0; i < n; ++i) s.Add(static_cast<float>(2.0 * i * 0.01 + (i % 2 ? 0.5 : -0.5)));
        return s;
    };
    double noise = -1, drift = -1;
    CPeeksTable::NoiseAndDrift(ramp(33), noise, drift);  // k = 16 needs at least 34 samples
    EXPECT_EQ(noise, 0.0);
    EXPECT_EQ(drift, 0.0);
    CLattice s = ramp(400);
    CPeeksTable::NoiseAndDrift(s, noise, drift);
    EXPECT_NEAR(drift, 120.0, 1.0);  // 2 mV/min
    // The alternation, plus the lag of the padded average behind the ramp at the ends.
    EXPECT_GE(noise, 0.5);
    EXPECT_LT(noise, 0.7);

    CLattice zero;
    zero.SetTimeScale(0.01, 0);
    zero.SetSize(100);
    CPeeksTable::NoiseAndDrift(zero, noise, drift);
    EXPECT_EQ(noise, 0.0);
    EXPECT_EQ(drift, 0.0);

    CPeeksTable t = TableOn(s);
    t.CalcNoiseDrift(noise, drift);
    EXPECT_NEAR(drift, 120.0, 1.0);
    t.CalcNoiseDriftInRange(-5.0, 2.0, noise, drift);  // starts before the signal
    EXPECT_NEAR(drift, 120.0, 1.0);
    t.CalcNoiseDriftInRange(3.0, 2.0, noise, drift);  // empty
    EXPECT_EQ(drift, 0.0);
    t.AddPeak(1, 2, false, 0);
    t.CalcNoiseDrift(noise, drift);
    EXPECT_EQ(noise, 0.0);
    EXPECT_EQ(drift, 0.0);
}
