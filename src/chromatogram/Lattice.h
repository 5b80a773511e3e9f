// An evenly sampled detector signal: float samples in millivolts, the time of
// sample 0 (origin) and the time between samples (step), both in minutes.
// The time of sample i is i * step + origin.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// The allocator of a signal's samples: a sample made without a value is left
// unset instead of being set to 0, so that samples about to be read from a
// file or copied in are written once, not twice. Every other way of making a
// sample (resize with a value, assign, insert, copy) works as usual.
template <class T>
struct SampleAllocator : std::allocator<T> {
    SampleAllocator() = default;
    template <class U>
    SampleAllocator(const SampleAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
        using other = SampleAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

// The samples of a signal.
using SampleVector = std::vector<float, SampleAllocator<float>>;

class CLattice {
public:
    CLattice() = default;
    virtual ~CLattice() = default;
    CLattice(const CLattice&) = default;
    CLattice& operator=(const CLattice&) = default;
    CLattice(CLattice&&) noexcept = default;
    CLattice& operator=(CLattice&&) noexcept = default;

    // Time scale.
    void SetTimeScale(double step, double origin) {
        m_step = step;
        m_origin = origin;
    }
    double GetStep() const { return m_step; }
    double GetOrigin() const { return m_origin; }
    double GetTime(int i) const { return static_cast<double>(i) * m_step + m_origin; }

    // The array: size, checked element access, set-size and append.
    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_data.empty(); }
    // New samples are 0.
    void SetSize(int count);
    void RemoveAll() { m_data.clear(); }
    int Add(float value) {
        m_data.push_back(value);
        return GetSize() - 1;
    }
    void Append(const float* values, size_t count) { m_data.insert(m_data.end(), values, values + count); }
    // Element access outside 0 .. size-1 throws std::invalid_argument.
    float GetAt(int i) const { return m_data[Check(i)]; }
    void SetAt(int i, float v) { m_data[Check(i)] = v; }
    float& operator[](int i) { return m_data[Check(i)]; }
    float operator[](int i) const { return m_data[Check(i)]; }
    // Unchecked contiguous access for loops that keep to the bounds themselves.
    float* GetData() { return m_data.data(); }
    const float* GetData() const { return m_data.data(); }
    SampleVector& Samples() { return m_data; }
    const SampleVector& Samples() const { return m_data; }

    // Value at time x by linear interpolation; before the first sample or after
    // the last one the first or last segment is extended. Needs two samples.
    double ValueAt(double x) const;
    // Least-squares straight line through all samples (see the cases in the .cpp).
    void LeastSquaresLine(double& slope, double& intercept) const;
    // Copies count samples from first into target (resized to count, the tail
    // past the end of this signal left 0) with the matching time scale; returns
    // the index after the last sample copied.
    int CopyRange(CLattice& target, int first, int count) const;

private:
    size_t Check(int i) const {
        if (i < 0 || static_cast<size_t>(i) >= m_data.size()) throw std::invalid_argument("CLattice: index out of range");
        return static_cast<size_t>(i);
    }

    SampleVector m_data;
    double m_origin = 0.0;
    double m_step = 1.0;
};
