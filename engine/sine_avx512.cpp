#include <immintrin.h>
#include <sleef.h>

#include "engine/sine_kernels.h"

// This file alone is compiled for AVX-512; the callers check the processor first.

namespace {

// Every lane; the masked conversions spare GCC 12 a false warning about undefined sources.
constexpr __mmask8 kAll = 0xFF;

__m512d widen(__m256 v) { return _mm512_maskz_cvtps_pd(kAll, v); }

// The floats of d = amount * sin(x) in `low`, and the lanes where they are sure to be the
// C library's.
int sure_floats(__m512d x, __m512d d, __m256& low)
{
    const __m512d width = _mm512_mul_pd(_mm512_abs_pd(d), _mm512_set1_pd(kSineBand));
    low = _mm512_maskz_cvtpd_ps(kAll, _mm512_sub_pd(d, width));
    const __m256 high = _mm512_maskz_cvtpd_ps(kAll, _mm512_add_pd(d, width));
    const __m512d size = _mm512_abs_pd(x);
    const __mmask8 in_range = _mm512_cmp_pd_mask(size, _mm512_set1_pd(kSineSmallest), _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(size, _mm512_set1_pd(kSineLargest), _CMP_LE_OQ);
    return _mm256_movemask_ps(_mm256_cmp_ps(low, high, _CMP_EQ_OQ)) & in_range;
}

} // namespace

void avx512_scaled_sines(const float* amount, const double* phase, float* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_loadu_pd(phase + i);
        const __m512d d = _mm512_mul_pd(widen(_mm256_loadu_ps(amount + i)), Sleef_sind8_u35avx512f(x));
        __m256 low;
        const int sure = sure_floats(x, d, low);
        _mm256_storeu_ps(out + i, low);
        if (sure != 0xFF)
            for (int k = 0; k < 8; k++)
                if (!(sure >> k & 1))
                    out[i + k] = library_scaled_sine(amount[i + k], phase[i + k]);
    }
    for (; i < n; i++)
        out[i] = library_scaled_sine(amount[i], phase[i]);
}

void avx512_turned_sines(float* phases, const float* steps, const float* offsets, const float* amounts,
                         float* const* outs, int count)
{
    __m256 p = _mm256_loadu_ps(phases);
    const __m256 step = _mm256_loadu_ps(steps);
    const __m512d offset = widen(_mm256_loadu_ps(offsets));
    const __m512d amount = widen(_mm256_loadu_ps(amounts));
    for (int t = 0; t < count; t++) {
        // The oscillator's turn in single precision: past 1 the phase starts again at -1.
        const __m256 next = _mm256_add_ps(p, step);
        p = _mm256_blendv_ps(next, _mm256_set1_ps(-1.0f), _mm256_cmp_ps(next, _mm256_set1_ps(1.0f), _CMP_GT_OQ));
        const __m512d x = _mm512_add_pd(_mm512_mul_pd(widen(p), _mm512_set1_pd(kTwoPi)), offset);
        const __m512d d = _mm512_mul_pd(amount, Sleef_sind8_u35avx512f(x));
        __m256 low;
        const int sure = sure_floats(x, d, low);
        alignas(32) float values[8];
        _mm256_store_ps(values, low);
        if (sure != 0xFF) {
            alignas(64) double at[8];
            _mm512_store_pd(at, x);
            for (int k = 0; k < 8; k++)
                if (!(sure >> k & 1))
                    values[k] = library_scaled_sine(amounts[k], at[k]);
        }
        for (int k = 0; k < 8; k++)
            outs[k][t] = values[k];
    }
    _mm256_storeu_ps(phases, p);
}
