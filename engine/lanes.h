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

// Whether every lane is all ones, as a comparison gives true.
inline bool all_lanes(INT4 lanes) { return !any_lane(~lanes); }

// Clamped to [-1, 1] lane by lane; with these operands min and max let NaN pass, as the
// outputs' clamps do.
inline FLOAT4 clamp_lanes(FLOAT4 v) { return _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), v)); }

// Four rows of four become four columns; done twice, they are rows again.
inline void transpose_lanes(FLOAT4 (&r)[4])
{
    __m128 a = r[0], b = r[1], c = r[2], d = r[3];
    _MM_TRANSPOSE4_PS(a, b, c, d);
    r[0] = a;
    r[1] = b;
    r[2] = c;
    r[3] = d;
}

} // namespace
