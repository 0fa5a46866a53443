// Synthesis engine: four lanes of floats, doubles and ints, for kernels that step several
// modules side by side with each lane's arithmetic its own module's.
#pragma once

#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

// Each instruction set's kernel file compiles its own copy.
namespace {

using FLOAT4 = float __attribute__((vector_size(16)));
using DOUBLE4 = double __attribute__((vector_size(32)));
using INT4 = int __attribute__((vector_size(16)));

// Whether any lane is not zero.
inline bool any_lane(INT4 lanes)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Clamped to [-1, 1] lane by lane; with these operands min and max let NaN pass, as the
// outputs' clamps do.
inline FLOAT4 clamp_lanes(FLOAT4 v) { return _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), v)); }

// Four rows of four become four columns; done twice, they are rows again.
inline void transpose_lanes(FLOAT4 (&r)[4])
{
    const FLOAT4 low01 = __builtin_shuffle(r[0], r[1], INT4{0, 4, 1, 5});
    const FLOAT4 low23 = __builtin_shuffle(r[2], r[3], INT4{0, 4, 1, 5});
    const FLOAT4 high01 = __builtin_shuffle(r[0], r[1], INT4{2, 6, 3, 7});
    const FLOAT4 high23 = __builtin_shuffle(r[2], r[3], INT4{2, 6, 3, 7});
    r[0] = __builtin_shuffle(low01, low23, INT4{0, 1, 4, 5});
    r[1] = __builtin_shuffle(low01, low23, INT4{2, 3, 6, 7});
    r[2] = __builtin_shuffle(high01, high23, INT4{0, 1, 4, 5});
    r[3] = __builtin_shuffle(high01, high23, INT4{2, 3, 6, 7});
}

} // namespace
