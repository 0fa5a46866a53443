#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/sine_cosine_series.h"
#include "engine/sine_kernels.h"

// This file alone is compiled for AVX-512; the callers check the processor first.

namespace {

// Every lane; the masked conversions and shifts spare GCC 12 a false warning about undefined sources.
constexpr __mmask8 kAll = 0xFF;

__m512d widen(__m256 v) { return _mm512_maskz_cvtps_pd(kAll, v); }

// pi in three parts, all positive so that taking them from -0 leaves -0, and the terms of
// sin x = x (1 + s P(s)), s = x^2: P is the Chebyshev fit of degree 5 to (sin x / x - 1) / s
// for |x| <= pi/2, within 2^-41.5 of sin x, relative, found with mpmath at 40 digits.
constexpr double kPiHigh = 0x1.921fb54442d18p+1;
constexpr double kPiMiddle = 0x1.1a62633145c06p-53;
constexpr double kPiLow = 0x1.c1cd129024e09p-106;
constexpr double kInversePi = 0x1.45f306dc9c883p-2;
constexpr double kSineTerms[] = {
    -0x1.55555555549cbp-3,  0x1.1111110fc0495p-7,  -0x1.a01a0011bd436p-13,
    0x1.71dd8de2f9bb7p-19, -0x1.ae20c4df64cebp-26, 0x1.54e75e0ac660ep-33,
};

// Adding it to a number below 2^51 in size rounds that to an integer, held in the sum's low bits.
constexpr double kShifter = 0x1.8p52;

// sin(x) for |x| <= kSineLargest, inlined so that the sines of several groups overlap.
// x - k pi is exact in its first part and within 2^-52 of r = x - k pi after the others
// (|k| < 2^19); the polynomial on |r| <= pi/2, evaluated, is within 2^-41.5 of sin r
// (measured on 4 million points against quadruple precision), inside kSineBand. Written
// as r times a factor, it gives x itself for the smallest x, signed zeros included.
__m512d near_sines(__m512d x)
{
    const __m512d shifted = _mm512_fmadd_pd(x, _mm512_set1_pd(kInversePi), _mm512_set1_pd(kShifter));
    const __m512d k = _mm512_sub_pd(shifted, _mm512_set1_pd(kShifter));
    __m512d r = _mm512_fnmadd_pd(k, _mm512_set1_pd(kPiHigh), x);
    r = _mm512_fnmadd_pd(k, _mm512_set1_pd(kPiMiddle), r);
    r = _mm512_fnmadd_pd(k, _mm512_set1_pd(kPiLow), r);
    const __m512d s = _mm512_mul_pd(r, r);
    constexpr int kTerms = sizeof kSineTerms / sizeof kSineTerms[0];
    __m512d series = _mm512_set1_pd(kSineTerms[kTerms - 1]);
    for (int i = kTerms - 2; i >= 0; i--)
        series = _mm512_fmadd_pd(series, s, _mm512_set1_pd(kSineTerms[i]));
    const __m512d sine = _mm512_mul_pd(r, _mm512_fmadd_pd(s, series, _mm512_set1_pd(1.0)));
    // sin(x) = -sin(r) for odd k: k's last bit, moved to the sign.
    const __m512i odd = _mm512_maskz_slli_epi64(kAll, _mm512_castpd_si512(shifted), 63);
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(sine), odd));
}

// The floats of d = amount * sin(x) in `low`, and the lanes where they are sure to be the
// C library's.
int sure_floats(__m512d d, __m256& low)
{
    const __m512d width = _mm512_mul_pd(_mm512_abs_pd(d), _mm512_set1_pd(kSineBand));
    low = _mm512_maskz_cvtpd_ps(kAll, _mm512_sub_pd(d, width));
    const __m256 high = _mm512_maskz_cvtpd_ps(kAll, _mm512_add_pd(d, width));
    return _mm256_movemask_ps(_mm256_cmp_ps(low, high, _CMP_EQ_OQ));
}

// The same for a finite d: where d is 0 or of a normal float's size, the float it rounds to
// is its top 24 significant bits, rounded by the 29 below them, and the band is within 2^13
// of the 2^52 units of d's last place, so d is only unsure when those 29 bits lie within
// 2^13 of half their range.
int sure_bits(__m512d d, __m256& low)
{
    low = _mm512_maskz_cvtpd_ps(kAll, d);
    const __m512i tail = _mm512_and_si512(_mm512_castpd_si512(d), _mm512_set1_epi64((1 << 29) - 1));
    const __m512i from_half = _mm512_sub_epi64(tail, _mm512_set1_epi64((1 << 28) - (1 << 13)));
    const __mmask8 near_half = _mm512_cmp_epu64_mask(from_half, _mm512_set1_epi64(1 << 14), _MM_CMPINT_LT);
    const __mmask8 normal = _mm512_cmp_pd_mask(_mm512_abs_pd(d), _mm512_set1_pd(0x1p-126), _CMP_GE_OQ) |
                            _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_EQ_OQ);
    return normal & ~near_half & 0xFF;
}

// The lanes whose phase the series is trusted with.
int in_range(__m512d x)
{
    return _mm512_cmp_pd_mask(_mm512_abs_pd(x), _mm512_set1_pd(kSineLargest), _CMP_LE_OQ);
}

} // namespace

void avx512_scaled_sines(const float* amount, const double* phase, float* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_loadu_pd(phase + i);
        const __m512d d = _mm512_mul_pd(widen(_mm256_loadu_ps(amount + i)), near_sines(x));
        __m256 low;
        const int sure = sure_floats(d, low) & in_range(x);
        _mm256_storeu_ps(out + i, low);
        if (sure != 0xFF)
            for (int k = 0; k < 8; k++)
                if (!(sure >> k & 1))
                    out[i + k] = library_scaled_sine(amount[i + k], phase[i + k]);
    }
    for (; i < n; i++)
        out[i] = library_scaled_sine(amount[i], phase[i]);
}

namespace {

// Eight frames of eight oscillators, frame by frame, stored oscillator by oscillator from `t`.
void store_eight(const float (&frames)[8][8], float* const* outs, int t)
{
    __m256 r[8];
    for (int i = 0; i < 8; i++)
        r[i] = _mm256_load_ps(frames[i]);
    __m256 pairs[8], quads[8];
    for (int i = 0; i < 8; i += 2) {
        pairs[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        pairs[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        quads[i] = _mm256_shuffle_ps(pairs[i], pairs[i + 2], 0x44);
        quads[i + 1] = _mm256_shuffle_ps(pairs[i], pairs[i + 2], 0xEE);
        quads[i + 2] = _mm256_shuffle_ps(pairs[i + 1], pairs[i + 3], 0x44);
        quads[i + 3] = _mm256_shuffle_ps(pairs[i + 1], pairs[i + 3], 0xEE);
    }
    for (int k = 0; k < 4; k++) {
        _mm256_storeu_ps(outs[k] + t, _mm256_permute2f128_ps(quads[k], quads[k + 4], 0x20));
        _mm256_storeu_ps(outs[k + 4] + t, _mm256_permute2f128_ps(quads[k], quads[k + 4], 0x31));
    }
}

// Frame by frame, GROUPS groups of eight oscillators side by side so that their sines overlap.
// NEAR when the block's values keep every phase in range and every product finite (see
// near_block).
template <int GROUPS, bool NEAR>
void turn_groups(float* phases, const float* steps, const float* offsets, const float* amounts,
                 float* const* outs, int count)
{
    __m256 p[GROUPS], step[GROUPS];
    __m512d offset[GROUPS], amount[GROUPS];
    for (int g = 0; g < GROUPS; g++) {
        p[g] = _mm256_loadu_ps(phases + 8 * g);
        step[g] = _mm256_loadu_ps(steps + 8 * g);
        offset[g] = widen(_mm256_loadu_ps(offsets + 8 * g));
        amount[g] = widen(_mm256_loadu_ps(amounts + 8 * g));
    }
    // Eight frames of each oscillator are kept, then stored together.
    alignas(32) float frames[GROUPS][8][8];
    for (int t = 0; t < count; t++) {
        for (int g = 0; g < GROUPS; g++) {
            // The oscillator's turn in single precision: past 1 the phase starts again at -1.
            const __m256 next = _mm256_add_ps(p[g], step[g]);
            p[g] = _mm256_blendv_ps(next, _mm256_set1_ps(-1.0f), _mm256_cmp_ps(next, _mm256_set1_ps(1.0f), _CMP_GT_OQ));
            const __m512d x = _mm512_add_pd(_mm512_mul_pd(widen(p[g]), _mm512_set1_pd(kTwoPi)), offset[g]);
            const __m512d d = _mm512_mul_pd(amount[g], near_sines(x));
            __m256 low;
            const int sure = NEAR ? sure_bits(d, low) : sure_floats(d, low) & in_range(x);
            float* values = frames[g][t & 7];
            _mm256_store_ps(values, low);
            if (sure != 0xFF) {
                alignas(64) double at[8];
                _mm512_store_pd(at, x);
                for (int k = 0; k < 8; k++)
                    if (!(sure >> k & 1))
                        values[k] = library_scaled_sine(amounts[8 * g + k], at[k]);
            }
        }
        if ((t & 7) == 7)
            for (int g = 0; g < GROUPS; g++)
                store_eight(frames[g], outs + 8 * g, t - 7);
    }
    for (int t = count & ~7; t < count; t++)
        for (int g = 0; g < GROUPS; g++)
            for (int k = 0; k < 8; k++)
                outs[8 * g + k][t] = frames[g][t & 7][k];
    for (int g = 0; g < GROUPS; g++)
        _mm256_storeu_ps(phases + 8 * g, p[g]);
}

// Phases that stay finite in [-1, 1] and offsets of at most 2^19 keep x in range, and with
// finite amounts every product is finite.
bool near_block(const float* phases, const float* steps, const float* offsets, const float* amounts, int n)
{
    for (int k = 0; k < n; k++)
        if (!std::isfinite(phases[k]) || !std::isfinite(steps[k]) || !(std::fabs(offsets[k]) <= 0x1p19f) ||
            !std::isfinite(amounts[k]))
            return false;
    return true;
}

} // namespace

void avx512_turned_sines(float* phases, const float* steps, const float* offsets, const float* amounts,
                         float* const* outs, int n, int count)
{
    const bool near = near_block(phases, steps, offsets, amounts, n);
    int k = 0;
    for (; k + 16 <= n; k += 16)
        (near ? turn_groups<2, true> : turn_groups<2, false>)(phases + k, steps + k, offsets + k, amounts + k,
                                                              outs + k, count);
    for (; k + 8 <= n; k += 8)
        (near ? turn_groups<1, true> : turn_groups<1, false>)(phases + k, steps + k, offsets + k, amounts + k,
                                                              outs + k, count);
}

void avx512_sines_cosines(const double* w, double* sn, double* cs, int n) { series_sines_cosines<__m512d>(w, sn, cs, n); }
