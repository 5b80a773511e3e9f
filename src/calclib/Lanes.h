// Wide registers for loops that do one sample's operations on several
// samples side by side: each lane computes exactly what the single sample
// would, so the numbers do not depend on the number of lanes.
#pragma once

namespace lanes {

// kLanes doubles and kLanes floats in one register.
template <int kLanes>
struct Lanes;
template <>
struct Lanes<2> {
    using Doubles = double __attribute__((vector_size(16)));
    using Floats = float __attribute__((vector_size(8)));
};
template <>
struct Lanes<4> {
    using Doubles = double __attribute__((vector_size(32)));
    using Floats = float __attribute__((vector_size(16)));
};

// A function built with TALVERO_FOUR_LANES runs in four lanes (AVX) and is
// called only when FourLanes() says the processor has them; two lanes
// elsewhere. AVX brings no fused multiply-add, so the four-lane code rounds
// as the two-lane code does.
#if defined(__x86_64__) && defined(__GNUC__)
#define TALVERO_FOUR_LANES [[gnu::target("avx")]]
inline bool FourLanes() {
    static const bool four = __builtin_cpu_supports("avx");
    return four;
}
#else
#define TALVERO_FOUR_LANES
inline bool FourLanes() { return false; }
#endif

}  // namespace lanes
