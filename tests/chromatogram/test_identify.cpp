// Identification of peaks: by retention time with reference peaks, by linear
// and logarithmic retention indices, and the time window of an index range.
#include <gtest/gtest.h>

#include <cmath>

#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"

namespace {


// A chromatogram with a loaded method whose peaks are set by hand (no signal).
class Identification : public testing::Test {
protected:
    void SetUp() override { c.m_bMethodLoaded = true; }

    cmpeek& AddPeak(double time, double height = 1.0, double area = 1.0) {
        cmpeek p;
        p.m_dTime = time;
        p.m_dHeight = height;
        p.m_dArea = area;
        p.m_dStart = time - 0.05;
        p.m_dEnd = time + 0.05;
        p.m_nNumber = c.m_peaks.GetCount();
        c.m_peaks.push_back(p);
        return c.m_peaks.back();
    }
    CComponent& AddComponent(const char* name, double time, double window, bool reference = false,
                             double index = 100.0) {
        CComponent k;
        k.m_strName = U(name);
        k.m_dRetTime = time;
        k.m_dWindow = window;
        k.m_bReference = reference ? 1 : 0;
        k.m_dIndex = index;
        Calc().m_components.push_back(k);
        return Calc().m_components.back();
    }
    CMtdComponents& Calc() { return c.m_method.m_calcPage; }
    wxString Name(int i) const { return c.m_peaks[static_cast<size_t>(i)].m_strName; }
    wxString IndexText(int i) const { return c.m_peaks[static_cast<size_t>(i)].GetDopParam(U("Индекс")); }
    double Index(int i) const { return c.m_peaks[static_cast<size_t>(i)].m_dIndex; }

    CChromatogram c;
};

TEST_F(Identification, ByTimeTakesTheNearestFreePeakWithinTheWindowEdges) {
    // 4 min with a window of 25 %: 3.0 and 5.0 lie exactly on the edges.
    struct Case {
        double peak;
        bool named;
    };
    for (const Case& k : {Case{3.0, true}, Case{5.0, true}, Case{5.01, false}, Case{2.99, false}}) {
        c.m_peaks.clear();
        Calc().m_components.clear();
        AddComponent("Этан", 4.0, 25.0);
        AddPeak(k.peak);
        c.Identify(0.0, 10000.0);
        EXPECT_EQ(Name(0), k.named ? U("Этан") : wxString()) << k.peak;
        EXPECT_DOUBLE_EQ(c.m_dTimeScale, 1.0);
    }
    // The nearest of several, a reference flag is cleared, an external peak
    // (time, area and height 0) is never named.
    c.m_peaks.clear();
    AddPeak(3.5);
    AddPeak(4.2).m_nReference = 1;
    cmpeek& external = AddPeak(0.0, 0.0, 0.0);
    external.m_strName = U("Внешний");
    c.Identify(0.0, 10000.0);
    EXPECT_EQ(Name(0), wxString());
    EXPECT_EQ(Name(1), U("Этан"));
    EXPECT_EQ(c.m_peaks[1].m_nReference, 0);
    EXPECT_EQ(Name(2), U("Внешний"));
}

TEST_F(Identification, AComponentTakesOnePeakAndAPeakOneComponent) {
    AddComponent("A", 5.0, 10.0);
    AddComponent("B", 5.2, 10.0);
    AddPeak(5.1);
    c.Identify(0.0, 10000.0);
    EXPECT_EQ(Name(0), U("A"));  // the first component in method order wins it

    // With a second peak in its window the second component takes that one.
    AddPeak(5.4);
    c.Identify(0.0, 10000.0);
    EXPECT_EQ(Name(0), U("A"));
    EXPECT_EQ(Name(1), U("B"));
}

TEST_F(Identification, ReferencePeaksScaleTheTimes) {
    // The reference (10 min) comes out at 11 min; with the dead time 1 min
    // the scale is (11 - 1) / (10 - 1), so 5.5 min is expected at 6.0 min.
    Calc().m_dDeadTime = 1.0;
    AddComponent("Репер", 10.0, 20.0, true);
    AddComponent("Пик", 5.5, 1.0);
    AddPeak(6.0);
    AddPeak(10.6, 1.0);
    AddPeak(11.0, 5.0);  // the highest in the reference window
    c.Identify(0.0, 10000.0);
    EXPECT_DOUBLE_EQ(c.m_dTimeScale, 10.0 / 9.0);
    EXPECT_EQ(Name(0), U("Пик"));
    EXPECT_EQ(Name(1), wxString());
    EXPECT_EQ(Name(2), U("Репер"));
    EXPECT_EQ(c.m_peaks[2].m_nReference, 1);

    // By area, by time, by number: each picks its own peak.
    struct Case {
        int by;
        int expected;
    };
    c.m_peaks[1].m_dArea = 9.0;
    for (const Case& k : {Case{1, 1}, Case{2, 1}, Case{0, 2}}) {
        Calc().m_nRefIdentBy = k.by;
        c.IdentifyReferencePeaks();
        EXPECT_EQ(c.m_peaks[static_cast<size_t>(k.expected)].m_strName, U("Репер")) << k.by;
        for (cmpeek& p : c.m_peaks) p.m_strName.clear();
    }
}

TEST_F(Identification, ReferencesByNumberNameOnlyThePeaksThereAre) {
    Calc().m_nRefIdentBy = 3;
    AddComponent("R1", 1.0, 1.0, true);
    AddComponent("R2", 2.0, 1.0, true);
    AddComponent("R3", 3.0, 1.0, true);
    AddPeak(7.0);
    AddPeak(8.0);
    c.IdentifyReferencePeaks();
    EXPECT_EQ(Name(0), U("R1"));
    EXPECT_EQ(Name(1), U("R2"));
    EXPECT_TRUE(std::isfinite(c.m_dTimeScale));
}

TEST_F(Identification, ReferencesAtTheDeadTimeGiveNoScale) {
    // The reference component sits at the dead time: the sum of its offsets
    // is 0 and the scale stays 1 instead of becoming infinite.
    Calc().m_dDeadTime = 2.0;
    AddComponent("Репер", 2.0, 50.0, true);
    AddComponent("Пик", 6.0, 1.0);
    AddPeak(2.5);
    AddPeak(6.0);
    c.Identify(0.0, 10000.0);
    EXPECT_EQ(Name(0), U("Репер"));
    EXPECT_DOUBLE_EQ(c.m_dTimeScale, 1.0);
    EXPECT_EQ(Name(1), U("Пик"));
}

TEST_F(Identification, APartialRangeLeavesOtherNamesAlone) {
    AddComponent("A", 2.0, 10.0);
    AddComponent("B", 8.0, 10.0);
    AddPeak(2.0).m_strName = U("Старое");
    AddPeak(8.0).m_strName = U("Старое");
    c.Identify(5.0, 10.0);
    EXPECT_EQ(Name(0), U("Старое"));
    EXPECT_EQ(Name(1), U("B"));
    // Without a loaded method nothing happens.
    c.m_bMethodLoaded = false;
    c.Identify(0.0, 10000.0);
    EXPECT_EQ(Name(0), U("Старое"));
    EXPECT_EQ(c.FindPeakByName(U("b")), 1);
}

TEST_F(Identification, LinearIndices) {
    Calc().m_nIdentBy = 1;
    AddComponent("C6", 2.0, 10.0, true, 600.0);
    AddComponent("C8", 6.0, 10.0, true, 800.0);
    AddComponent("X", 0.0, 5.0, false, 702.0);
    AddPeak(1.0);
    AddPeak(2.0);
    AddPeak(4.0);
    AddPeak(6.0);
    AddPeak(7.0);
    c.Identify(0.0, 10000.0);
    EXPECT_EQ(Name(1), U("C6"));
    EXPECT_EQ(IndexText(1), U("600"));
    EXPECT_EQ(Name(3), U("C8"));
    EXPECT_NEAR(Index(2), 700.0, 1e-9);
    EXPECT_EQ(IndexText(2), U("700.00"));
    EXPECT_EQ(Name(2), U("X"));
    EXPECT_EQ(IndexText(0), U("нет репера слева"));
    EXPECT_EQ(IndexText(4), U("нет репера справа"));
    EXPECT_EQ(Index(0), 0.0);

    // The time window of an index range between the two references.
    double from = -1.0, to = -1.0;
    EXPECT_TRUE(c.RetentionIndexToTimeWindow(700.0, 10.0, from, to));
    EXPECT_NEAR(from, 3.8, 1e-9);
    EXPECT_NEAR(to, 4.2, 1e-9);
    // A reference peak missing: the method's times, and false.
    c.m_peaks[3].m_strName.clear();
    EXPECT_FALSE(c.RetentionIndexToTimeWindow(700.0, 10.0, from, to));
    EXPECT_NEAR(from, 3.8, 1e-9);
    // Outside every pair of references.
    EXPECT_FALSE(c.RetentionIndexToTimeWindow(900.0, 10.0, from, to));
    EXPECT_EQ(from, 0.0);
    EXPECT_EQ(to, 0.0);
}

TEST_F(Identification, AMethodReferenceNearerThanThePeakFoundTakesItsPlace) {
    // C7 (4.5 min) is not in the chromatogram; for a peak at 5 min it is the
    // nearer left reference than the C6 peak at 2 min.
    Calc().m_nIdentBy = 1;
    AddComponent("C6", 2.0, 10.0, true, 600.0);
    AddComponent("C7", 4.5, 1.0, true, 700.0);
    AddComponent("C8", 6.0, 10.0, true, 800.0);
    AddPeak(2.0);
    AddPeak(5.0);
    AddPeak(6.0);
    c.Identify(0.0, 10000.0);
    EXPECT_NEAR(Index(1), 100.0 * 0.5 / 1.5 + 700.0, 1e-9);
}

TEST_F(Identification, LogarithmicIndicesAndTheDeadTime) {
    Calc().m_nIdentBy = 2;
    Calc().m_dDeadTime = 1.0;
    AddComponent("C5", 0.5, 10.0, true, 500.0);
    AddComponent("C6", 3.0, 10.0, true, 600.0);
    AddComponent("C8", 9.0, 10.0, true, 800.0);
    AddPeak(0.5);   // the reference before the dead time
    AddPeak(0.8);   // before the dead time
    AddPeak(1.0);   // exactly at it
    AddPeak(2.0);   // its left reference lies before the dead time
    AddPeak(3.0);
    AddPeak(5.0);
    AddPeak(9.0);
    c.Identify(0.0, 10000.0);
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(IndexText(i), U("неправильно указано мёртвое время")) << i;
        EXPECT_EQ(Index(i), 0.0) << i;
    }
    const double expected = 200.0 * (std::log(4.0) - std::log(2.0)) / (std::log(8.0) - std::log(2.0)) + 600.0;
    EXPECT_NEAR(Index(5), expected, 1e-9);
    EXPECT_EQ(IndexText(5), wxString::Format("%.2f", expected));

    double from = 0.0, to = 0.0;
    ASSERT_TRUE(c.RetentionIndexToTimeWindow(700.0, 0.0, from, to));
    EXPECT_NEAR(from, std::exp((std::log(8.0) + std::log(2.0)) / 2) + 1.0, 1e-9);
    EXPECT_NEAR(to, from, 1e-12);
    // A reference before the dead time gives no window.
    EXPECT_FALSE(c.RetentionIndexToTimeWindow(550.0, 10.0, from, to));
    EXPECT_EQ(from, 0.0);
    EXPECT_EQ(to, 0.0);
}

}  // namespace
