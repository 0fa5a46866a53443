/*
 * Computes sines in double precision with vectors and keeps a product's float only where the error
 * band around it rounds to a single value; the other products go through std::sin. scaled_sines
 * picks its kernel from simd_width() on each call, and the kernels share library_scaled_sine as
 * their fallback and for the elements left after the last full vector.
 */
#include "engine/sine.h"

#include <cmath>
#include <emmintrin.h>
#include <sleef.h>

#include "engine/simd.h"
#include "engine/sine_kernels.h"

namespace {

using KERNEL = void (*)(const float*, const double*, float*, int);

KERNEL widest_kernel()
{
    switch (simd_width()) {
    case SIMD_AVX512:
        return avx512_scaled_sines;
    case SIMD_AVX2:
        return avx2_scaled_sines;
    default:
        return sse2_scaled_sines;
    }
}

float checked_float(float amount, double phase, double s)
{
    const double d = amount * s;
    const double width = std::fabs(d) * kSineBand;
    const float low = static_cast<float>(d - width);
    const float high = static_cast<float>(d + width);
    const double size = std::fabs(phase);
    // A NaN or infinite product makes low NaN, which equals nothing, so it falls through to the
    // library.
    if (low == high && size >= kSineSmallest && size <= kSineLargest)
        return low;
    return library_scaled_sine(amount, phase);
}

} // namespace

float library_scaled_sine(float amount, double phase) { return static_cast<float>(amount * std::sin(phase)); }

void sse2_scaled_sines(const float* amount, const double* phase, float* out, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        double s[2];
        _mm_storeu_pd(s, Sleef_sind2_u35sse2(_mm_loadu_pd(phase + i)));
        out[i] = checked_float(amount[i], phase[i], s[0]);
        out[i + 1] = checked_float(amount[i + 1], phase[i + 1], s[1]);
    }
    // With n = 5 the pairs cover 0 to 3 and element 4 comes here.
    for (; i < n; i++)
        out[i] = library_scaled_sine(amount[i], phase[i]);
}

bool turned_sines(float* phases, const float* steps, const float* offsets, const float* amounts,
                  float* const* outs, int n, int count)
{
    if (simd_width() != SIMD_AVX512)
        return false;
    avx512_turned_sines(phases, steps, offsets, amounts, outs, n, count);
    return true;
}

void library_sines_cosines(const double* w, double* sn, double* cs, int n)
{
    if (simd_width() == SIMD_AVX512)
        return avx512_sines_cosines(w, sn, cs, n);
    // The series needs fused multiply-add, which AVX2 does not imply, so it is asked for
    // separately; without it the scalar loop below runs.
    if (simd_width() == SIMD_AVX2 && __builtin_cpu_supports("fma"))
        return avx2_sines_cosines(w, sn, cs, n);
    for (int i = 0; i < n; i++) {
        sn[i] = std::sin(w[i]);
        cs[i] = std::cos(w[i]);
    }
}

void scaled_sines(const float* amount, const double* phase, float* out, int n)
{
    widest_kernel()(amount, phase, out, n);
}
