#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calclib/CalcLib.h"

namespace {

struct Measure {
    double height = -1, area = -1, time = -1;
};

Measure Peak(const std::vector<float>& v, double start, double end, double baseStart, double baseEnd,
             double origin = 0.0, double step = 1.0) {
    Measure m;
    CCalcLib lib;
    lib.PeakProperties(static_cast<int>(v.size()), v.data(), start, end, baseStart, baseEnd, origin, step, &m.height,
                       &m.area, &m.time);
    return m;
}

}  // namespace

TEST(PeakProperties, ExternalPeakIsExactlyZero) {
    const Measure m = Peak({5, 6, 7, 8}, 0.0, 0.0, 5, 5);
    EXPECT_EQ(m.height, 0.0);
    EXPECT_EQ(m.area, 0.0);
    EXPECT_EQ(m.time, 0.0);
}

// A triangle on a sloped baseline: the trapezoid rule is exact for it.
TEST(PeakProperties, TriangleOnSlopedBaseline) {
    // Baseline 1 + 0.5 t (t = 1 + 0.1 i), triangle of height 4 at i = 4.
    std::vector<float> v;
    for (int i = 0; i <= 8; ++i) {
        const double t = 1.0 + 0.1 * i;
        v.push_back(static_cast<float>(1.0 + 0.5 * t + std::max(0.0, 4.0 - std::fabs(i - 4.0))));
    }
    const Measure m = Peak(v, 1.0, 1.8, 1.5, 1.9, 1.0, 0.1);
    EXPECT_NEAR(m.area, 4.0 * 0.8 / 2.0, 1e-5);  // base 0.8 min, height 4 mV
    EXPECT_NEAR(m.height, 4.0, 1e-5);
    EXPECT_NEAR(m.time, 1.4, 1e-6);  // the parabola through a symmetric apex stays on it
}

// The apex between two samples is found by the parabola; the area of a
// sampled Gaussian matches the analytic one.
TEST(PeakProperties, GaussianBetweenSamples) {
    const double apex = 5.033, sigma = 0.05, height = 20.0, step = 0.01;
    std::vector<float> v;
    for (int i = 0; i < 1000; ++i) {
        const double x = (i * step - apex) / sigma;
        v.push_back(static_cast<float>(3.0 + height * std::exp(-0.5 * x * x)));
    }
    const Measure m = Peak(v, apex - 0.5, apex + 0.5, 3.0, 3.0, 0.0, step);
    EXPECT_NEAR(m.time, apex, 0.001);  // far better than the half step of the sample alone
    EXPECT_NEAR(m.height, height, 0.05);
    EXPECT_NEAR(m.area, height * sigma * std::sqrt(2 * M_PI), 1e-4);
}

TEST(PeakProperties, DipHasNegativeAreaAndItsDepth) {
    const Measure m = Peak({10, 10, 8, 4, 8, 10, 10}, 0, 6, 10, 10);
    EXPECT_NEAR(m.area, -(2 + 6 + 2), 1e-9);
    EXPECT_NEAR(m.height, 6.0, 1e-9);
    EXPECT_NEAR(m.time, 3.0, 1e-9);
}

// Bounds between samples take the interpolated signal; bounds beyond the
// samples integrate only the part the samples cover.
TEST(PeakProperties, BoundsBetweenAndBeyondSamples) {
    EXPECT_NEAR(Peak({1, 1, 1, 1}, 0.25, 0.75, 0, 0).area, 0.5, 1e-12);
    EXPECT_NEAR(Peak({2, 2, 2}, 1.0, 10.0, 0, 0).area, 2.0, 1e-12);  // covered: 1 .. 2
    const Measure outside = Peak({2, 2, 2}, 20.0, 30.0, 0, 0);
    EXPECT_EQ(outside.area, 0.0);
    EXPECT_EQ(outside.height, 0.0);
    EXPECT_EQ(Peak({2, 2, 2}, 1.0, NAN, 0, 0).area, 0.0);  // a damaged bound measures nothing
}

// Of several samples as far from the baseline the apex is the first, also
// when they lie in different blocks of samples (the sum is taken 256 samples
// at a time) or lanes of a block: a flat top of height 5 from sample p on,
// after a sample at the baseline, has its parabola's vertex half a step
// after p at 5.625 (5 alone for a top of one sample); a dip likewise below.
TEST(PeakProperties, ApexIsTheFirstOfAFlatTopWhereverItLies) {
    struct Case {
        int first, width;
    };
    for (const Case c : {Case{3, 1}, Case{3, 2}, Case{254, 3}, Case{255, 2}, Case{256, 4}, Case{257, 600},
                         Case{511, 2}, Case{512, 1}, Case{1001, 7}, Case{1022, 300}}) {
        for (const float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << "top at " << c.first << ", " << c.width << " wide, sign " << sign);
            std::vector<float> v(2000, 0.0f);
            for (int i = c.first; i < c.first + c.width; ++i) v[i] = 5.0f * sign;
            const Measure m = Peak(v, 0.0, 1999.0, 0.0, 0.0);
            EXPECT_EQ(m.time, c.width == 1 ? c.first : c.first + 0.5);
            EXPECT_EQ(m.height, c.width == 1 ? 5.0 : 5.625);
            EXPECT_NEAR(m.area, sign * 5.0 * c.width, 1e-9);
        }
    }
}
