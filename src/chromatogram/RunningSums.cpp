#include "chromatogram/RunningSums.h"

#include <algorithm>

void CRunningSums::Reset(const float* v, size_t n) {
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
    for (size_t i = m_filled; i <= last; ++i) {
        sum += m_v[i - 1];
        const size_t r = i & (kRing - 1);
        ring[r] = sum;
        if (r < kMirror) ring[kRing + r] = sum;
        if (i % kBlock == 0) m_blockStarts[i / kBlock] = sum;
    }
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
