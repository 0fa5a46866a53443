// Synthesis engine: the sine and cosine of a filter's angle to about 2^-60, over vectors of
// doubles. Included only by the files compiled for FMA, which give `fused` for their vector.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstring>

// Each instruction set's kernel file compiles its own copy.
namespace {
namespace sine_cosine_series {

inline __m256d fused(__m256d a, __m256d b, __m256d c) { return _mm256_fmadd_pd(a, b, c); }
#ifdef __AVX512F__
inline __m512d fused(__m512d a, __m512d b, __m512d c) { return _mm512_fmadd_pd(a, b, c); }
#endif

// The angles the series serves: below, cos rounds to 1 and sin to the angle; above, a
// reduction would be needed.
constexpr double kSmallest = 0x1p-27;
constexpr double kLargest = 0.785;

// The C library's sin and cos were never seen further than 0.016 ulp past half an ulp in 35
// million angles, nor rounding otherwise than the series further than that from a midpoint
// over the angles of every float cut-off in range; a double is taken as theirs when
// the exact value lies more than 1/32 of an ulp from a rounding midpoint, and the series' own
// error stays below 1/128 of one.
constexpr double kSureRemainder = 0.5 - 1.0 / 32 - 1.0 / 128;

// 1/6, 1/120 and 1/24 as a double and the rest.
constexpr double kSixth = 0x1.5555555555555p-3, kSixthLow = 0x1.5555555555555p-57;
constexpr double kOneTwentieth = 0x1.1111111111111p-7, kOneTwentiethLow = 0x1.1111111111111p-63;
constexpr double kTwentyFourth = 0x1.5555555555555p-5, kTwentyFourthLow = 0x1.5555555555555p-59;

// The Taylor terms of sin from x^7 and of cos from x^6, divided by those powers; beyond
// them the terms stay under 2^-70 for x <= kLargest.
constexpr double kSineRest[] = {
    -1.0 / 5040.0,           1.0 / 362880.0,           -1.0 / 39916800.0,           1.0 / 6227020800.0,
    -1.0 / 1307674368000.0, 1.0 / 355687428096000.0, -1.0 / 121645100408832000.0,
};
constexpr double kCosineRest[] = {
    -1.0 / 720.0,
    1.0 / 40320.0,
    -1.0 / 3628800.0,
    1.0 / 479001600.0,
    -1.0 / 87178291200.0,
    1.0 / 20922789888000.0,
    -1.0 / 6402373705728000.0,
    1.0 / 2432902008176640000.0,
};

template <typename V, int N>
V horner(const double (&terms)[N], V s)
{
    V sum = V{} + terms[N - 1];
#pragma GCC unroll 8
    for (int i = N - 2; i >= 0; i--)
        sum = fused(sum, s, V{} + terms[i]);
    return sum;
}

// A value as a double and the small rest that the double leaves of it.
template <typename V>
struct DOUBLE_DOUBLE {
    V high, low;
};

template <typename V>
DOUBLE_DOUBLE<V> squared(V a)
{
    const V high = a * a;
    return {high, fused(a, a, -high)};
}

// The product to about twice a double's precision: the low parts add their first-order terms.
template <typename V>
DOUBLE_DOUBLE<V> times(DOUBLE_DOUBLE<V> a, DOUBLE_DOUBLE<V> b)
{
    const V high = a.high * b.high;
    return {high, fused(a.high, b.high, -high) + (a.high * b.low + a.low * b.high)};
}

template <typename V>
DOUBLE_DOUBLE<V> times(DOUBLE_DOUBLE<V> a, V b)
{
    const V high = a.high * b;
    return {high, fused(a.high, b, -high) + a.low * b};
}

// The double nearest to big + small, |big| >= |small|, and what it leaves of the sum.
template <typename V>
DOUBLE_DOUBLE<V> summed(V big, V small)
{
    const V sum = big + small;
    return {sum, small - (sum - big)};
}

template <typename V>
using MASK = decltype(V{} < V{});

// A vector's bits as integers and back: GCC's casts between vectors of one size keep the bits.
template <typename V>
MASK<V> bits(V v)
{
    return (MASK<V>)v;
}

template <typename V>
V from_bits(MASK<V> b)
{
    return (V)b;
}

// Where `rounded` is the double nearest to every value within the series' error of
// rounded + remainder, with the C library's margin; rounded is positive and normal.
template <typename V>
MASK<V> sure(V rounded, V remainder)
{
    // The last place of the double below: half that of a power of two itself, where the
    // midpoint beneath lies closer.
    const MASK<V> place = ((bits(rounded) - 1) & 0x7ff0000000000000) - (52LL << 52);
    const V size = from_bits<V>(bits(remainder) & 0x7fffffffffffffff);
    return size <= kSureRemainder * from_bits<V>(place);
}

// sin and cos of w, and the lanes where each is sure to be the C library's double.
template <typename V>
[[gnu::always_inline]] inline void sines_cosines(V w, V& sn, V& cs, MASK<V>& sine_sure, MASK<V>& cosine_sure)
{
    const MASK<V> sign = bits(w) & (1LL << 63);
    const V a = from_bits<V>(bits(w) ^ sign);
    const DOUBLE_DOUBLE<V> x2 = squared(a);
    const DOUBLE_DOUBLE<V> x3 = times(x2, a);
    const DOUBLE_DOUBLE<V> x4 = times(x2, x2);
    const DOUBLE_DOUBLE<V> x5 = times(x3, x2);

    // sin a = a - a^3/6 + a^5/120 + a^7 (...), the first three terms to twice a double's precision.
    const DOUBLE_DOUBLE<V> third = times(x3, {V{} - kSixth, V{} - kSixthLow});
    const DOUBLE_DOUBLE<V> fifth = times(x5, {V{} + kOneTwentieth, V{} + kOneTwentiethLow});
    const DOUBLE_DOUBLE<V> s1 = summed(a, third.high);
    const DOUBLE_DOUBLE<V> s2 = summed(s1.high, fifth.high);
    const V seventh = x5.high * x2.high * horner(kSineRest, x2.high);
    const DOUBLE_DOUBLE<V> sine = summed(s2.high, ((s1.low + s2.low) + (third.low + fifth.low)) + seventh);

    // cos a = 1 - a^2/2 + a^4/24 + a^6 (...).
    const DOUBLE_DOUBLE<V> fourth = times(x4, {V{} + kTwentyFourth, V{} + kTwentyFourthLow});
    const DOUBLE_DOUBLE<V> c1 = summed(V{} + 1.0, -0.5 * x2.high);
    const DOUBLE_DOUBLE<V> c2 = summed(c1.high, fourth.high);
    const V sixth = x4.high * x2.high * horner(kCosineRest, x2.high);
    const DOUBLE_DOUBLE<V> cosine = summed(c2.high, ((c1.low + c2.low) + (fourth.low - 0.5 * x2.low)) + sixth);

    sn = from_bits<V>(bits(sine.high) | sign);
    cs = cosine.high;
    const MASK<V> in_range = (a >= kSmallest) & (a <= kLargest);
    sine_sure = in_range & sure(sine.high, sine.low);
    cosine_sure = in_range & sure(cosine.high, cosine.low);
}

// Up to kChunk angles through the series, a last part vector filled out with copies of the
// first angle; a bit of `*_unsure` for each angle whose result is left to the C library. Kept
// out of line, so that it leaves the upper vector halves clean for the library's calls.
constexpr int kChunk = 64;

template <typename V>
[[gnu::noinline]] void chunk(const double* w, double* sn, double* cs, int count, unsigned long long& sine_unsure,
                             unsigned long long& cosine_unsure)
{
    constexpr int kLanes = sizeof(V) / sizeof(double);
    sine_unsure = 0;
    cosine_unsure = 0;
    for (int i = 0; i < count; i += kLanes) {
        const int taken = count - i < kLanes ? count - i : kLanes;
        V x, s, c;
        if (taken == kLanes) {
            std::memcpy(&x, w + i, sizeof x);
        } else {
            double angles[kLanes];
            for (int k = 0; k < kLanes; k++)
                angles[k] = w[i + (k < taken ? k : 0)];
            std::memcpy(&x, angles, sizeof x);
        }
        MASK<V> sine_sure, cosine_sure;
        sines_cosines(x, s, c, sine_sure, cosine_sure);
        std::memcpy(sn + i, &s, taken * sizeof(double));
        std::memcpy(cs + i, &c, taken * sizeof(double));
        for (int k = 0; k < taken; k++) {
            sine_unsure |= static_cast<unsigned long long>(sine_sure[k] + 1) << (i + k);
            cosine_unsure |= static_cast<unsigned long long>(cosine_sure[k] + 1) << (i + k);
        }
    }
}

} // namespace sine_cosine_series

// sn[i] = sin(w[i]) and cs[i] = cos(w[i]) as the C library gives them: the series where it
// is sure, the library elsewhere.
template <typename V>
void series_sines_cosines(const double* w, double* sn, double* cs, int n)
{
    using sine_cosine_series::kChunk;
    for (int start = 0; start < n; start += kChunk) {
        const int count = n - start < kChunk ? n - start : kChunk;
        unsigned long long sine_unsure, cosine_unsure;
        sine_cosine_series::chunk<V>(w + start, sn + start, cs + start, count, sine_unsure, cosine_unsure);
        for (; sine_unsure; sine_unsure &= sine_unsure - 1) {
            const int i = start + __builtin_ctzll(sine_unsure);
            sn[i] = std::sin(w[i]);
        }
        for (; cosine_unsure; cosine_unsure &= cosine_unsure - 1) {
            const int i = start + __builtin_ctzll(cosine_unsure);
            cs[i] = std::cos(w[i]);
        }
    }
}

} // namespace
