#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chromatogram/Filters.h"

namespace {

using Samples = std::vector<float>;

Samples Apply(void (*filter)(float*, const float*, int, int), const Samples& in, int m) {
    Samples out(in.size(), -99.0f);
    filter(out.data(), in.data(), static_cast<int>(in.size()), m);
    return out;
}

}  // namespace

TEST(Filters, WorkedExamples) {
    Samples out(5);
    FilterOutliers(out.data(), Samples{0, 0, 5, 0, 0}.data(), 5, 1, 1.0f);
    EXPECT_EQ(out, (Samples{0, 2.5f, 0, 2.5f, 0}));
    FilterOutliers(out.data(), Samples{0, 0, 0.5f, 0, 0}.data(), 5, 1, 1.0f);
    EXPECT_EQ(out, (Samples{0, 0, 0.5f, 0, 0}));

    EXPECT_EQ(Apply(FilterMedian, {1, 9, 2, 3, 4}, 1), (Samples{1, 2, 3, 3, 4}));
    int work[3];
    EXPECT_EQ(MedianOfWindow(Samples{3, 3, 1}.data(), 3, work), 3.0f);

    EXPECT_EQ(Apply(FilterMovingAverage, {0, 3, 6, 9, 12}, 1), (Samples{1, 3, 6, 9, 11}));
}

// A signal shorter than the window (for the moving average also one exactly
// as long) leaves the filters' output equal to the input.
TEST(Filters, ShortSignalsStayUnchanged) {
    const Samples three{3, 6, 9};
    EXPECT_EQ(Apply(FilterMovingAverage, three, 1), three);
    EXPECT_EQ(Apply(FilterMedian, three, 2), three);
    Samples out(3, -99.0f);
    FilterOutliers(out.data(), three.data(), 3, 2, 0.1f);
    EXPECT_EQ(out, three);
    EXPECT_EQ(Apply(FilterMedian, three, 0), three);
}

// The running median slides an order-statistics tree along the signal; it
// must give, at every sample, what ranking that window afresh gives,
// including windows with many equal values and both padded ends.
TEST(Filters, RunningMedianMatchesRankingEveryWindow) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> level(0, 6);
    for (int m : {1, 2, 5, 12}) {
        Samples in(200);
        for (float& v : in) v = static_cast<float>(level(rng)) * 0.5f;
        const Samples out = Apply(FilterMedian, in, m);
        const int n = static_cast<int>(in.size());
        std::vector<int> work(2 * m + 1);
        for (int i = 0; i < n; ++i) {
            Samples window;
            for (int k = i - m; k <= i + m; ++k) window.push_back(in[static_cast<size_t>(std::clamp(k, 0, n - 1))]);
            ASSERT_EQ(out[static_cast<size_t>(i)], MedianOfWindow(window.data(), 2 * m + 1, work.data())) << "m " << m << " i " << i;
        }
    }
}

TEST(Filters, InPlaceGivesTheSameAsSeparateOutput) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Samples in(300);
    for (float& v : in) v = noise(rng);
    in[100] = 40.0f;
    using Filter = void (*)(float*, const float*, int, int);
    for (Filter f : {static_cast<Filter>(FilterMedian), static_cast<Filter>(FilterMovingAverage)}) {
        Samples inPlace = in;
        f(inPlace.data(), inPlace.data(), 300, 4);
        EXPECT_EQ(inPlace, Apply(f, in, 4));
    }
    Samples separate(300), inPlace = in;
    FilterOutliers(separate.data(), in.data(), 300, 3, 2.0f);
    FilterOutliers(inPlace.data(), inPlace.data(), 300, 3, 2.0f);
    EXPECT_EQ(inPlace, separate);
    EXPECT_LT(separate[100], 5.0f);  // the spike is gone
}

TEST(Filters, FloatOrMarker) {
    EXPECT_EQ(FloatOrMarker(std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity())), 1234.0);
    EXPECT_EQ(FloatOrMarker(std::bit_cast<uint32_t>(-std::numeric_limits<float>::infinity())), 1234.0);
    EXPECT_EQ(FloatOrMarker(std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN())), 1234.0);
    EXPECT_EQ(FloatOrMarker(std::bit_cast<uint32_t>(1.0f)), 1.0);
    EXPECT_EQ(FloatOrMarker(std::bit_cast<uint32_t>(-2.5f)), -2.5);
    EXPECT_EQ(Sqr(-3.0), 9.0);
}

TEST(Filters, IirOrderZeroAndFirStartSettled) {
    DigFilterIIR gain(0);
    const double b0[] = {2.5}, a0[] = {1.0};
    gain.SetAllA(a0);
    gain.SetAllB(b0);
    gain.Reset(0.0);
    EXPECT_EQ(gain.Step(4.0), 10.0);

    DigFilterIIR fir(2);
    const double a[] = {1.0, 0.0, 0.0}, b[] = {0.25, 0.5, 0.25};
    fir.SetAllA(a);
    fir.SetAllB(b);
    fir.Reset(5.0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fir.Step(5.0), 5.0);
}

// The direct form II against the difference equation
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
TEST(Filters, IirStepIsTheDifferenceEquation) {
    const double a[] = {1.0, -1.2, 0.5}, b[] = {0.1, 0.15, 0.05};
    DigFilterIIR f(2);
    f.SetAllA(a);
    f.SetAllB(b);
    f.Reset(0.0);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 50; ++i) {
        const double x = std::sin(i * 0.7) + (i == 3 ? 5.0 : 0.0);
        const double y = b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
        ASSERT_NEAR(f.Step(x), y, 1e-12) << i;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
    }
}

// A low-pass cascade of two Butterworth sections (gain 1 at zero frequency)
// on a constant 100 mV: the output is 100 mV from the first sample on, with
// no transient, and a step afterwards settles on the new level.
TEST(Filters, SosCascadeStartsInSteadyState) {
    const double A[] = {1.0, -1.6329, 0.6906, 1.0, -1.7786, 0.8204};
    const double B[] = {0.01442, 0.02885, 0.01442, 0.01044, 0.02088, 0.01044};
    DigFilterSos sos(2);
    sos.LoadCoefficients(A, B);
    std::vector<float> in(400, 100.0f), out(400);
    for (size_t i = 200; i < 400; ++i) in[i] = 50.0f;
    sos.FilterArray(in.data(), out.data(), 400);
    // DC gain of each section from its own coefficients.
    const double g1 = (B[0] + B[1] + B[2]) / (A[0] + A[1] + A[2]), g2 = (B[3] + B[4] + B[5]) / (A[3] + A[4] + A[5]);
    for (size_t i = 0; i < 200; ++i) ASSERT_NEAR(out[i], 100.0 * g1 * g2, 1e-3) << i;
    EXPECT_NEAR(out[399], 50.0 * g1 * g2, 1e-2);
    sos.FilterArray(in.data(), out.data(), 0);  // nothing to do, nothing read
}
