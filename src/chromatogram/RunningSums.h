// Running sums of a signal for the chord areas of automatic marking.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

// The running sums of a signal, sums[k] = v[0] + ... + v[k - 1] added one
// sample after the other in double precision (sums[0] = 0), k = 0 .. n,
// made as the marking reaches them instead of all at once: they are kept for
// the last stretch of the signal (a ring of about a hundred kilobytes, which
// stays in the processor's cache), with the sum at the start of every block
// of samples kept for the whole signal, so that a sum behind the ring is
// made again from its block's start by the same additions. Every sum has the
// same bits however it was reached. When the samples are such that no sum of
// any of them rounds in double precision (their magnitudes and finest steps
// lie close enough together), the sums are made a group of samples at a
// time, which gives the same exact sums in a quarter of the time.
class CRunningSums {
public:
    static constexpr size_t kRing = size_t{1} << 13;  // sums kept behind the furthest one made
    static constexpr size_t kMirror = 4096;           // the ring's start again after its end
    static constexpr size_t kBlock = 1024;            // samples per block
    static constexpr size_t kAhead = 1024;            // sums made beyond the one asked for

    // The sums of v[0 .. n - 1]; v is kept and must not change meanwhile.
    // False, and no sums to ask for, when a sample is no number or infinite.
    bool Reset(const float* v, size_t n);
    // The sums of samples known to make exact sums: those of a part of a
    // signal whose sums are exact (Exact()), whose differences then have the
    // bits of the whole signal's.
    void ResetExact(const float* v, size_t n);
    // True when every sum of the samples is exact, in whatever order they
    // are added.
    bool Exact() const { return m_exact; }

    double At(size_t k) {
        if (k >= m_filled) Extend(k);
        if (k + kRing >= m_filled) return m_ring[k & (kRing - 1)];
        return Rebuilt(k);
    }
    // sums[from .. from + count - 1] in a row; the pointer holds until the
    // next call.
    const double* Span(size_t from, size_t count);

private:
    void Start(const float* v, size_t n, bool exact);
    // Makes the sums up to k and a little beyond.
    void Extend(size_t k);
    // A sum behind the ring, from the start of its block.
    double Rebuilt(size_t k) const;

    const float* m_v = nullptr;
    size_t m_n = 0;
    size_t m_filled = 0;  // sums 0 .. m_filled - 1 are made
    double m_last = 0.0;  // sums[m_filled - 1]
    bool m_exact = false;
    std::vector<double> m_blockStarts;   // sums[j * kBlock]
    std::unique_ptr<double[]> m_ring;    // kRing + kMirror sums
    std::vector<double> m_span;          // a span not in the ring
};
