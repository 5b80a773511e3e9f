#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "chromatogram/RunningSums.h"

namespace {

// Samples whose running sums round at nearly every step: large and tiny
// values of both signs.
std::vector<float> RoughSignal(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> big(-3000.0f, 3000.0f), tiny(-1e-3f, 1e-3f);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = i % 3 == 0 ? big(rng) : tiny(rng) + 0.1f * static_cast<float>(i % 7);
    return v;
}

// Samples like a detector's on an offset baseline: 2 mV and up, noise of
// 0.01 mV, peaks of up to 200 mV; no sum of them rounds in a double.
std::vector<float> OffsetSignal(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = 2.0f + 1e-5f * static_cast<float>(i) + noise(rng) + (i % 5000 < 300 ? 198.0f * static_cast<float>(i % 300) / 300.0f : 0.0f);
    return v;
}

// sums[k] = v[0] + ... + v[k - 1], one addition after the other.
std::vector<double> SequentialSums(const std::vector<float>& v) {
    std::vector<double> sums(v.size() + 1, 0.0);
    double sum = 0.0;
    for (size_t i = 0; i < v.size(); ++i) sums[i + 1] = sum += v[i];
    return sums;
}

uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

}  // namespace

// Every sum, reached in any order (ahead of those made, in the ring, behind
// it, in spans across the ring's end, longer than its mirror, or reaching
// past the last made), has the bits of the plain running sum, for samples
// whose sums round (made one by one) and for samples whose sums are exact
// (made a group at a time); the object serves a second, shorter signal after
// the first.
TEST(RunningSums, EverySumHasTheBitsOfThePlainRunningSum) {
    constexpr size_t R = CRunningSums::kRing, M = CRunningSums::kMirror;
    CRunningSums sums;
    for (const auto& [make, exact] : {std::pair{&RoughSignal, false}, std::pair{&OffsetSignal, true}})
    for (const size_t n : {5 * R + 123, R / 3}) {
        const std::vector<float> v = make(n, static_cast<unsigned>(n));
        const std::vector<double> plain = SequentialSums(v);
        ASSERT_TRUE(sums.Reset(v.data(), v.size()));
        EXPECT_EQ(sums.Exact(), exact) << n;
        auto expectSpan = [&](size_t from, size_t count) {
            const double* got = sums.Span(from, count);
            for (size_t k = 0; k < count; ++k)
                ASSERT_EQ(Bits(got[k]), Bits(plain[from + k])) << "n " << n << " from " << from << " k " << k;
        };
        // Forward, as the scan goes, with spans now and then.
        for (size_t k = 0; k <= n; k += 37) {
            ASSERT_EQ(Bits(sums.At(k)), Bits(plain[k])) << k;
            if (k % 3700 == 0 && k + 300 <= n + 1) expectSpan(k, 300);
        }
        ASSERT_EQ(Bits(sums.At(n)), Bits(plain[n]));
        // Back over the whole signal, most of it behind the ring now.
        for (size_t k = n + 1; k-- > 0;) {
            if (k % 13 == 0 || k + 64 > n) {
                ASSERT_EQ(Bits(sums.At(k)), Bits(plain[k])) << k;
            }
        }
        if (n < 2 * R) continue;
        expectSpan(n - R + 1, 500);         // the oldest sums of the ring
        expectSpan(R + R - 100, 300);       // behind the ring, across its end
        expectSpan(n + 1 - (M + 10), M + 10);  // longer than the mirror, to the end
        expectSpan(1000, M + 1000);         // long and behind the ring
    }
    // A fresh object whose spans reach past the sums made.
    for (auto* make : {&RoughSignal, &OffsetSignal}) {
        const std::vector<float> v = make(3 * R, 7);
        const std::vector<double> plain = SequentialSums(v);
        CRunningSums fresh;
        ASSERT_TRUE(fresh.Reset(v.data(), v.size()));
        for (const auto& [from, count] :
             {std::pair<size_t, size_t>{10, 50}, {R - 20, 100}, {2 * R + 5, M}, {3 * R - 9, 10}, {3, 2 * R}}) {
            const double* got = fresh.Span(from, count);
            for (size_t k = 0; k < count; ++k) ASSERT_EQ(Bits(got[k]), Bits(plain[from + k])) << from << " " << k;
        }
    }
}

// Which samples count as summing exactly: a sum of any of them must fit the
// 53 bits of a double; a sample that is no number or infinite leaves no sums.
TEST(RunningSums, ExactOnlyWhereNoSumCanRound) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> v;
        bool finite, exact;
    };
    const std::vector<float> millionTwos(1 << 20, 2.0f);
    std::vector<float> withTiny = millionTwos;
    withTiny[500] = 1e-6f;  // steps of 2^-43 beside sums up to 2^21: 65 bits
    std::vector<float> withLarge = millionTwos;
    withLarge[7] = 3e9f;    // counted as sums below 2^52 in steps of 2^-22: 74 bits
    const Case cases[] = {
        {{}, true, true},
        {{0.0f, -0.0f, 0.0f}, true, true},
        {{1.0f, 2.5f, -3.25f}, true, true},
        {millionTwos, true, true},
        {withTiny, true, false},
        {withLarge, true, false},
        {{1.0f, 1e-30f}, true, false},
        {{1.0f, inf}, false, false},
        {{nan, 1.0f}, false, false},
        {{-inf}, false, false},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        CRunningSums sums;
        const Case& k = cases[c];
        ASSERT_EQ(sums.Reset(k.v.data(), k.v.size()), k.finite) << c;
        if (!k.finite) continue;
        EXPECT_EQ(sums.Exact(), k.exact) << c;
        const std::vector<double> plain = SequentialSums(k.v);
        for (size_t i = 0; i <= k.v.size(); i += 1 + i / 3) ASSERT_EQ(Bits(sums.At(i)), Bits(plain[i])) << c << " " << i;
    }
}
