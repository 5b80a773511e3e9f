#include "chromatogram/RunningSums.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/Parallel.h"

namespace {

// The biased exponents of the largest magnitude of the samples and of the
// smallest that is not zero (255 when all are zero), or false when a sample
// is no number or infinite (x - x is 0 for every finite x and no number
// otherwise). Four samples at a time in a wide register, four registers side
// by side.
bool ExponentRange(const float* v, size_t n, uint32_t& largest, uint32_t& smallest) {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = int32_t __attribute__((vector_size(16)));
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr int kSets = 4;
    Floats hi[kSets], lo[kSets];
    Ints bad[kSets];
    for (int k = 0; k < kSets; ++k) {
        hi[k] = Floats{};
        lo[k] = Floats{} + kInf;
        bad[k] = Ints{};
    }
    auto take = [&](int k, Floats x) {
        bad[k] |= (x - x) != 0.0f;
        const Floats a = (Floats)((Ints)x & 0x7FFFFFFF);
        hi[k] = a > hi[k] ? a : hi[k];
        lo[k] = ((a < lo[k]) & (a != 0.0f)) ? a : lo[k];
    };
    size_t i = 0;
    for (; i + 4 * kSets <= n; i += 4 * kSets)
        for (int k = 0; k < kSets; ++k) {
            Floats x;
            std::memcpy(&x, v + i + 4 * k, sizeof x);
            take(k, x);
        }
    for (; i < n; ++i) take(0, Floats{} + v[i]);
    float high = 0.0f, low = kInf;
    for (int k = 0; k < kSets; ++k)
        for (int lane = 0; lane < 4; ++lane) {
            if (bad[k][lane]) return false;
            high = std::max(high, hi[k][lane]);
            low = std::min(low, lo[k][lane]);
        }
    largest = std::bit_cast<uint32_t>(high) >> 23;
    smallest = std::bit_cast<uint32_t>(low) >> 23;
    return true;
}

// ExponentRange of a long signal in parts side by side.
bool ExponentRangeInParts(const float* v, size_t n, uint32_t& largest, uint32_t& smallest) {
    constexpr size_t kLong = size_t{1} << 16;
    const int parts = n < kLong ? 1 : parallel::Parts();
    if (parts == 1) return ExponentRange(v, n, largest, smallest);
    struct Range {
        uint32_t largest = 0, smallest = 255;
        bool finite = true;
    };
    std::vector<Range> ranges(static_cast<size_t>(parts));
    parallel::For(parts, [&](int part) {
        Range& r = ranges[static_cast<size_t>(part)];
        const size_t first = n * static_cast<size_t>(part) / static_cast<size_t>(parts);
        const size_t end = n * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
        r.finite = ExponentRange(v + first, end - first, r.largest, r.smallest);
    });
    for (const Range& r : ranges) {
        if (!r.finite) return false;
        largest = std::max(largest, r.largest);
        smallest = std::min(smallest, r.smallest);
    }
    return true;
}

}  // namespace

bool CRunningSums::Reset(const float* v, size_t n) {
    uint32_t largest = 0, smallest = 255;
    if (!ExponentRangeInParts(v, n, largest, smallest)) return false;
    // Every sample is a whole multiple of 2^(max(smallest, 1) - 150) and
    // below 2^(largest - 126) in magnitude, so a sum of at most n of them
    // below 2^(ceil(log2 n) + largest - 126): it has at most
    // ceil(log2 n) + largest - max(smallest, 1) + 24 bits, exact in the 53
    // bits of a double.
    const int bits = static_cast<int>(std::bit_width(n > 1 ? n - 1 : size_t{0})) + static_cast<int>(largest) -
                     static_cast<int>(std::max<uint32_t>(smallest, 1)) + 24;
    Start(v, n, smallest == 255 || bits <= 53);
    return true;
}

void CRunningSums::ResetExact(const float* v, size_t n) { Start(v, n, true); }

void CRunningSums::Start(const float* v, size_t n, bool exact) {
    m_exact = exact;
    if (!m_ring) m_ring.reset(new double[kRing + kMirror]);
    m_v = v;
    m_n = n;
    m_blockStarts.resize(n / kBlock + 1);
    m_blockStarts[0] = m_ring[0] = m_ring[kRing] = 0.0;
    m_filled = 1;
    m_last = 0.0;
}

void CRunningSums::Extend(size_t k) {
    const size_t last = std::min(m_n, k + kAhead);
    double* ring = m_ring.get();
    // The sum is kept in a register: the loop waits for one addition per
    // sample, not for the sum to come back from memory.
    double sum = m_last;
    size_t i = m_filled;
    auto one = [&] {
        sum += m_v[i - 1];
        const size_t r = i & (kRing - 1);
        ring[r] = sum;
        if (r < kMirror) ring[kRing + r] = sum;
        if (i % kBlock == 0) m_blockStarts[i / kBlock] = sum;
        ++i;
    };
    if (m_exact) {
        // Exact sums: a group's own running sums first, each then added to
        // the sum before the group, so that the sum waits for one addition
        // per group. Groups start at multiples of their size, so a group
        // lies whole in the ring, in its mirror or not, and only its first
        // sum can start a block.
        constexpr size_t kGroup = 8;
        while (i <= last && i % kGroup != 0) one();
        for (; i + kGroup - 1 <= last; i += kGroup) {
            double own[kGroup];
            own[0] = m_v[i - 1];
            for (size_t g = 1; g < kGroup; ++g) own[g] = own[g - 1] + m_v[i - 1 + g];
            for (size_t g = 0; g < kGroup; ++g) own[g] += sum;
            const size_t r = i & (kRing - 1);
            std::memcpy(ring + r, own, sizeof own);
            if (r < kMirror) std::memcpy(ring + kRing + r, own, sizeof own);
            if (i % kBlock == 0) m_blockStarts[i / kBlock] = own[0];
            sum = own[kGroup - 1];
        }
    }
    while (i <= last) one();
    m_last = sum;
    m_filled = last + 1;
}

double CRunningSums::Rebuilt(size_t k) const {
    size_t i = k / kBlock * kBlock;
    double sum = m_blockStarts[k / kBlock];
    for (; i < k; ++i) sum += m_v[i];
    return sum;
}

const double* CRunningSums::Span(size_t from, size_t count) {
    if (count == 0) return m_ring.get();
    if (from + count > m_filled) Extend(from + count - 1);
    if (from + kRing >= m_filled && count <= kMirror) return m_ring.get() + (from & (kRing - 1));
    m_span.resize(count);
    double sum = At(from);
    m_span[0] = sum;
    for (size_t i = 1; i < count; ++i) m_span[i] = sum += m_v[from + i - 1];
    return m_span.data();
}
