#include <immintrin.h>
#include <sleef.h>

#include "engine/sine_kernels.h"

// Every lane; the masked conversions spare GCC 12 a false warning about undefined sources.
constexpr __mmask8 kAll = 0xFF;

// This file alone is compiled for AVX-512; the caller checks the processor first.
void avx512_scaled_sines(const float* amount, const double* phase, float* out, int n)
{
    const __m512d band = _mm512_set1_pd(kSineBand);
    const __m512d smallest = _mm512_set1_pd(kSineSmallest);
    const __m512d largest = _mm512_set1_pd(kSineLargest);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_loadu_pd(phase + i);
        const __m512d d = _mm512_mul_pd(_mm512_maskz_cvtps_pd(kAll, _mm256_loadu_ps(amount + i)), Sleef_sind8_u35avx512f(x));
        const __m512d width = _mm512_mul_pd(_mm512_abs_pd(d), band);
        const __m256 low = _mm512_maskz_cvtpd_ps(kAll, _mm512_sub_pd(d, width));
        const __m256 high = _mm512_maskz_cvtpd_ps(kAll, _mm512_add_pd(d, width));
        const __m512d size = _mm512_abs_pd(x);
        const __mmask8 in_range =
            _mm512_cmp_pd_mask(size, smallest, _CMP_GE_OQ) & _mm512_cmp_pd_mask(size, largest, _CMP_LE_OQ);
        const int same = _mm256_movemask_ps(_mm256_cmp_ps(low, high, _CMP_EQ_OQ));
        const int sure = same & in_range;
        _mm256_storeu_ps(out + i, low);
        if (sure != 0xFF)
            for (int k = 0; k < 8; k++)
                if (!(sure >> k & 1))
                    out[i + k] = library_scaled_sine(amount[i + k], phase[i + k]);
    }
    for (; i < n; i++)
        out[i] = library_scaled_sine(amount[i], phase[i]);
}
