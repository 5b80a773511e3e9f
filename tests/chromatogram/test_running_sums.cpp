#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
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
// past the last made), has the bits of the plain running sum; the object
// serves a second, shorter signal after the first.
TEST(RunningSums, EverySumHasTheBitsOfThePlainRunningSum) {
    constexpr size_t R = CRunningSums::kRing, M = CRunningSums::kMirror;
    CRunningSums sums;
    for (const size_t n : {5 * R + 123, R / 3}) {
        const std::vector<float> v = RoughSignal(n, static_cast<unsigned>(n));
        const std::vector<double> plain = SequentialSums(v);
        sums.Reset(v.data(), v.size());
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
    const std::vector<float> v = RoughSignal(3 * R, 7);
    const std::vector<double> plain = SequentialSums(v);
    CRunningSums fresh;
    fresh.Reset(v.data(), v.size());
    for (const auto& [from, count] : {std::pair<size_t, size_t>{10, 50}, {R - 20, 100}, {2 * R + 5, M}, {3 * R - 9, 10}}) {
        const double* got = fresh.Span(from, count);
        for (size_t k = 0; k < count; ++k) ASSERT_EQ(Bits(got[k]), Bits(plain[from + k])) << from << " " << k;
    }
}
