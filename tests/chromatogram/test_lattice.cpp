/*
 * Checks CLattice as a row of evenly spaced samples, where sample i stands at origin + i * step.
 * SetTimeScale places the samples and Add or SetSize supplies them; the tests then read between
 * and beyond them, fit a line and copy a range. Element access outside the samples throws, while
 * CopyRange accepts an end past them.
 */
#include <gtest/gtest.h>

#include "chromatogram/Lattice.h"

TEST(Lattice, ValueAtInterpolatesAndExtends) {
    CLattice s;
    s.SetTimeScale(0.1, 0.5);
    s.Add(1);
    s.Add(3);
    // Index (0.55 - 0.5) / 0.1 = 0.5 gives 1 + 0.5 * 2 = 2; time 0.3 is index -2 and gives 1 - 4 =
    // -3.
    EXPECT_NEAR(s.ValueAt(0.55), 2.0, 1e-12);
    EXPECT_NEAR(s.ValueAt(0.3), -3.0, 1e-12);
    EXPECT_NEAR(s.ValueAt(0.8), 7.0, 1e-12);
    EXPECT_DOUBLE_EQ(s.GetTime(-1), 0.5 - 0.1);
    EXPECT_EQ(s.GetStep(), 0.1);
    EXPECT_EQ(s.GetOrigin(), 0.5);
}

TEST(Lattice, LeastSquaresLine) {
    struct Case {
        std::vector<float> samples;
        double step, origin, slope, intercept;
    };
    const Case cases[] = {
        {{}, 1, 0, 0, 0},
        {{5}, 1, 0, 0, 0},  // one sample at time 0
        {{4}, 1, 2, 2, 0},  // one sample 4 at time 2: through the origin
        {{1, 3, 5}, 1, 0, 2, 1},
        {{2, 2, 2}, 0.5, 10, 0, 2},
    };
    for (const Case& c : cases) {
        CLattice s;
        s.SetTimeScale(c.step, c.origin);
        for (float v : c.samples) s.Add(v);
        double slope = -1, intercept = -1;
        s.LeastSquaresLine(slope, intercept);
        EXPECT_NEAR(slope, c.slope, 1e-9);
        EXPECT_NEAR(intercept, c.intercept, 1e-9);
    }
}

TEST(Lattice, CopyRangePastTheEnd) {
    CLattice s, t;
    s.SetTimeScale(0.01, 1.0);
    for (int i = 0; i < 100; ++i) s.Add(static_cast<float>(i + 1));
    // Samples 95 to 99 exist, so t gets five values and five zeros; the result is 100, not 95 +
    // 10.
    EXPECT_EQ(s.CopyRange(t, 95, 10), 100);
    ASSERT_EQ(t.GetSize(), 10);
    EXPECT_DOUBLE_EQ(t.GetOrigin(), s.GetTime(95));
    EXPECT_EQ(t.GetStep(), 0.01);
    EXPECT_EQ(t[0], 96.0f);
    EXPECT_EQ(t[4], 100.0f);
    for (int i = 5; i < 10; ++i) EXPECT_EQ(t[i], 0.0f);
    EXPECT_THROW(s.CopyRange(t, -1, 3), std::invalid_argument);
}

TEST(Lattice, CheckedAccess) {
    CLattice s;
    EXPECT_THROW(s.ValueAt(1.0), std::invalid_argument);  // needs two samples
    s.SetSize(3);
    EXPECT_EQ(s[2], 0.0f);
    EXPECT_THROW(s[3], std::invalid_argument);
    EXPECT_THROW(s.GetAt(-1), std::invalid_argument);
}
