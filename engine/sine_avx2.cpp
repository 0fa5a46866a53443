/*
 * Takes four products at a time through SLEEF and the band test, and leaves the lanes that fail
 * it, and up to three elements at the end, to the scalar library; the sine and cosine pairs come
 * instead from the shared series template, instantiated for four doubles.
 */
#include <immintrin.h>
#include <sleef.h>

#include "engine/sine_cosine_series.h"
#include "engine/sine_kernels.h"

// This file alone is compiled for AVX2 and FMA; the callers check the processor first.
void avx2_scaled_sines(const float* amount, const double* phase, float* out, int n)
{
    // Only the sign bit is set, so andnot with it gives an absolute value.
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d band = _mm256_set1_pd(kSineBand);
    const __m256d smallest = _mm256_set1_pd(kSineSmallest);
    const __m256d largest = _mm256_set1_pd(kSineLargest);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(phase + i);
        const __m256d d = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(amount + i)), Sleef_sind4_u35avx2(x));
        const __m256d width = _mm256_mul_pd(_mm256_andnot_pd(sign, d), band);
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(d, width));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(d, width));
        const __m256d size = _mm256_andnot_pd(sign, x);
        const __m256d in_range =
            _mm256_and_pd(_mm256_cmp_pd(size, smallest, _CMP_GE_OQ), _mm256_cmp_pd(size, largest, _CMP_LE_OQ));
        const int sure = _mm_movemask_ps(_mm_cmpeq_ps(low, high)) & _mm256_movemask_pd(in_range);
        // All four floats are stored before amount is read again below, so out must not overlap
        // amount. With sure = 0b1011 only lane 2 is recomputed.
        _mm_storeu_ps(out + i, low);
        if (sure != 0xF)
            for (int k = 0; k < 4; k++)
                if (!(sure >> k & 1))
                    out[i + k] = library_scaled_sine(amount[i + k], phase[i + k]);
    }
    for (; i < n; i++)
        out[i] = library_scaled_sine(amount[i], phase[i]);
}

void avx2_sines_cosines(const double* w, double* sn, double* cs, int n) { series_sines_cosines<__m256d>(w, sn, cs, n); }
