#include "chromatogram/Filters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

// ---------------------------------------------------------------------------
// Recursive filters

DigFilterIIR::DigFilterIIR(int order)
    : m_order(std::max(order, 0)),
      m_a(static_cast<size_t>(m_order) + 1, 0.0),
      m_b(static_cast<size_t>(m_order) + 1, 0.0),
      m_state(static_cast<size_t>(m_order) + 1, 0.0) {
    Reset(0.0);
}

void DigFilterIIR::SetAllA(const double* a) { std::copy(a, a + m_order + 1, m_a.begin()); }

void DigFilterIIR::SetAllB(const double* b) { std::copy(b, b + m_order + 1, m_b.begin()); }

// Settling by running N + 1 steps from an empty delay line does not settle a
// filter with feedback: a constant input then overshoots by orders of
// magnitude before converging. The steady state is set directly instead.
void DigFilterIIR::Reset(double x) {
    m_position = 0;
    double denominator = 1.0;
    for (int k = 1; k <= m_order; ++k) denominator += m_a[static_cast<size_t>(k)];
    const double w = denominator != 0.0 && std::isfinite(x / denominator) ? x / denominator : 0.0;
    std::fill(m_state.begin(), m_state.end(), m_order > 0 ? w : 0.0);
}

double DigFilterIIR::SteadyOutput(double x) const {
    double denominator = 1.0, gain = 0.0;
    for (int k = 1; k <= m_order; ++k) denominator += m_a[static_cast<size_t>(k)];
    for (double b : m_b) gain += b;
    if (m_order == 0 || denominator == 0.0) return x * gain;
    return x / denominator * gain;
}

double DigFilterIIR::Step(double x) {
    if (m_order == 0) return x * m_b[0];
    const int slots = m_order + 1;
    auto w = [&](int k) { return m_state[static_cast<size_t>((m_position - k + slots) % slots)]; };
    double s = 0.0;
    for (int k = 1; k <= m_order; ++k) s += m_a[static_cast<size_t>(k)] * w(k);
    m_state[static_cast<size_t>(m_position)] = x - s;
    double y = 0.0;
    for (int k = 0; k <= m_order; ++k) y += m_b[static_cast<size_t>(k)] * w(k);
    m_position = (m_position + 1) % slots;
    return y;
}

DigFilterSos::DigFilterSos(int sections) {
    for (int i = 0; i < sections; ++i) m_sections.push_back(std::make_unique<DigFilterSosSection>());
}

void DigFilterSos::LoadCoefficients(const double* A, const double* B) {
    for (size_t k = 0; k < m_sections.size(); ++k) {
        m_sections[k]->SetAllA(A + 3 * k);
        m_sections[k]->SetAllB(B + 3 * k);
    }
}

void DigFilterSos::Reset(double x) {
    for (auto& section : m_sections) {
        section->Reset(x);
        x = section->SteadyOutput(x);
    }
}

double DigFilterSos::Step(double x) {
    for (auto& section : m_sections) x = section->Step(x);
    return x;
}

void DigFilterSos::FilterArray(const float* source, float* destination, int count) {
    if (count < 1) return;
    Reset(source[0]);
    for (int i = 0; i < count; ++i) destination[i] = static_cast<float>(Step(source[i]));
}

// ---------------------------------------------------------------------------
// Array filters

namespace {

// Copies the source when the signal is shorter than the filter needs (at
// least minCount samples and m >= 1); true when the caller has nothing more to do.
bool LeaveUnchanged(float* destination, const float* source, int count, int m, long long minCount) {
    if (count >= minCount && m >= 1) return false;
    if (count > 0 && destination != source) std::memmove(destination, source, sizeof(float) * static_cast<size_t>(count));
    return true;
}

// A private copy of the source when the filter writes over it.
const float* StableSource(float* destination, const float* source, int count, std::vector<float>& copy) {
    if (destination != source) return source;
    copy.assign(source, source + count);
    return copy.data();
}

}  // namespace

void FilterOutliers(float* destination, const float* source, int count, int m, float threshold) {
    if (LeaveUnchanged(destination, source, count, m, 2LL * m + 1)) return;
    std::vector<float> copy;
    source = StableSource(destination, source, count, copy);
    const double others = 2.0 * m;
    auto decide = [&](float centre, double sum) {
        const double mean = (sum - centre) / others;
        return threshold > std::fabs(mean - centre) ? centre : static_cast<float>(mean);
    };
    for (int c = m; c <= count - m - 1; ++c) {
        double sum = 0.0;
        for (int k = c - m; k <= c + m; ++k) sum += source[k];
        destination[c] = decide(source[c], sum);
    }
    // The ends: the window is mirrored at the first and at the last sample.
    for (int i = 0; i < m; ++i) {
        double left = 0.0, right = 0.0;
        for (int j = 0; j <= 2 * m; ++j) {
            const int d = std::abs(i + j - m);
            left += source[d];
            right += source[count - d - 1];
        }
        destination[i] = decide(source[i], left);
        destination[count - 1 - i] = decide(source[count - 1 - i], right);
    }
}

float MedianOfWindow(const float* values, int count, int* work) {
    if (count < 1) return 0.0f;
    std::fill(work, work + count, 0);
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            if (values[i] > values[j])
                ++work[i];
            else
                ++work[j];
        }
    for (int i = 0; i < count; ++i)
        if (work[i] == count / 2) return values[i];
    return values[count / 2];  // only when NaNs leave no value of that rank
}

namespace {

// The order MedianOfWindow ranks by: by value, equal values by position.
// NaNs sort last so that the order stays strict.
struct RankKey {
    float value;
    int position;
};
struct RankLess {
    static bool ValueLess(float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); }
    bool operator()(const RankKey& a, const RankKey& b) const {
        if (ValueLess(a.value, b.value)) return true;
        if (ValueLess(b.value, a.value)) return false;
        return a.position < b.position;
    }
};
using RankTree = __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, RankLess, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

}  // namespace

// Every window of 2m + 1 samples of the padded signal (m copies of the first
// sample, the signal, m copies of the last) gives the value that
// MedianOfWindow would, but from an order-statistics tree that slides along
// with one insertion and one removal per sample instead of ranking each
// window afresh.
void FilterMedian(float* destination, const float* source, int count, int m) {
    if (LeaveUnchanged(destination, source, count, m, 2LL * m + 1)) return;
    std::vector<float> padded(static_cast<size_t>(count) + 2 * static_cast<size_t>(m));
    std::fill(padded.begin(), padded.begin() + m, source[0]);
    std::copy(source, source + count, padded.begin() + m);
    std::fill(padded.begin() + m + count, padded.end(), source[count - 1]);
    RankTree window;
    for (int p = 0; p <= 2 * m; ++p) window.insert({padded[static_cast<size_t>(p)], p});
    for (int i = 0; i < count; ++i) {
        destination[i] = window.find_by_order(static_cast<size_t>(m))->value;
        if (i + 1 == count) break;
        window.erase({padded[static_cast<size_t>(i)], i});
        const int in = i + 2 * m + 1;
        window.insert({padded[static_cast<size_t>(in)], in});
    }
}

void FilterMovingAverage(float* destination, const float* source, int count, int m) {
    if (LeaveUnchanged(destination, source, count, m, 2LL * m + 2)) return;
    std::vector<float> copy;
    source = StableSource(destination, source, count, copy);
    auto at = [&](int i) -> double { return source[std::clamp(i, 0, count - 1)]; };
    const double length = 2.0 * m + 1.0;
    double sum = 0.0;
    for (int k = -m; k <= m; ++k) sum += at(k);
    for (int i = 0; i < count; ++i) {
        destination[i] = static_cast<float>(sum / length);
        sum += at(i + m + 1) - at(i - m);
    }
}

double FloatOrMarker(uint32_t bits) {
    if ((bits & 0x7F800000u) == 0x7F800000u) return 1234.0;
    return std::bit_cast<float>(bits);
}
