// Numeric filters of sampled signals: a recursive (IIR) filter of any order and
// a cascade of second-order sections for low-pass filtering, and the filters
// over plain float arrays (outlier replacement, running median, centred moving
// average) with two small conversions.
//
// The array filters take a window of 2m + 1 samples. A signal shorter than its
// window (for the moving average: not longer than it), or m < 1, is copied to
// the destination unchanged. Source and destination may be the same array.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

// Direct-form-II recursive filter of order N: N + 1 denominator coefficients a
// (a[0] is taken as 1 and never read), N + 1 numerator coefficients b and a
// circular delay line of N + 1 slots. Set the coefficients, then Reset, then
// Step.
class DigFilterIIR {
public:
    explicit DigFilterIIR(int order);
    virtual ~DigFilterIIR() = default;

    int GetOrder() const { return m_order; }
    void SetAllA(const double* a);
    void SetAllB(const double* b);

    // Starts the filter in its steady state for a constant input x, so that a
    // constant input gives a constant output from the first sample on: every
    // slot of the delay line holds x / (1 + a[1] + ... + a[N]). Without
    // feedback (a[1..N] = 0) the slots hold x and the output is x * sum(b).
    // A filter with a pole at zero frequency (1 + sum(a) = 0) has no steady
    // state and starts from an empty delay line.
    void Reset(double x);
    double Step(double x);
    // Output for a constant input once the filter has settled: the DC gain
    // sum(b) / (1 + a[1] + ... + a[N]) times x (x * sum(b) without a steady state).
    double SteadyOutput(double x) const;

private:
    int m_order;
    std::vector<double> m_a, m_b, m_state;
    int m_position = 0;
};

// One second-order section.
class DigFilterSosSection : public DigFilterIIR {
public:
    DigFilterSosSection() : DigFilterIIR(2) {}
};

// A cascade of second-order sections, each section's output the next one's input.
class DigFilterSos {
public:
    explicit DigFilterSos(int sections);
    virtual ~DigFilterSos() = default;

    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    // Section k takes a = A[3k .. 3k+2], b = B[3k .. 3k+2].
    void LoadCoefficients(const double* A, const double* B);
    // Every section starts in its steady state: the first with x, each next one
    // with the settled output of the one before it.
    void Reset(double x);
    double Step(double x);
    // Reset(source[0]), then destination[i] = Step(source[i]). Nothing happens
    // for count < 1.
    void FilterArray(const float* source, float* destination, int count);

private:
    std::vector<std::unique_ptr<DigFilterSosSection>> m_sections;
};

// Replaces a sample by the mean of the 2m samples around it when it differs
// from that mean by at least threshold; the window is mirrored at both ends.
void FilterOutliers(float* destination, const float* source, int count, int m, float threshold);

// Running median over 2m + 1 samples; before the first and after the last
// sample the window repeats the end sample.
void FilterMedian(float* destination, const float* source, int count, int m);

// The median of count values: the value of rank count / 2 (0-based) when
// equal values rank in their order. work holds count counters.
float MedianOfWindow(const float* values, int count, int* work);

// Centred moving average over 2m + 1 samples; positions before the first and
// after the last sample count as the end samples.
void FilterMovingAverage(float* destination, const float* source, int count, int m);

// The float with this bit pattern, or 1234.0 for an infinity or a NaN.
double FloatOrMarker(uint32_t bits);

inline double Sqr(double x) { return x * x; }
