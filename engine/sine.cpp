#include "engine/sine.h"

#include <cmath>
#include <emmintrin.h>
#include <sleef.h>

#include "engine/sine_avx2.h"

namespace {

// Both the vector sine and the C library's are within one double ulp (2^-52, relative) of
// the true sine, so their products with the amount lie within about 2^-50 of each other.
// Any float that the whole band of this relative width rounds to is therefore the C
// library's float too; a product that straddles a float rounding boundary is recomputed.
constexpr double kBand = 0x1p-40;
// Outside this magnitude the vector result is not trusted and the C library computes it.
constexpr double kSmallest = 0x1p-20;
constexpr double kLargest = 0x1p20;

bool avx2_present()
{
    static const bool present = __builtin_cpu_supports("avx2");
    return present;
}

void sse2_sines(const double* phase, double* s, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(s + i, Sleef_sind2_u10sse2(_mm_loadu_pd(phase + i)));
    if (i < n)
        s[i] = std::sin(phase[i]);
}

float exact_float(float amount, double phase, double s)
{
    const double d = amount * s;
    const double band = std::fabs(d) * kBand;
    const float low = static_cast<float>(d - band);
    const float high = static_cast<float>(d + band);
    const double size = std::fabs(phase);
    if (low == high && size >= kSmallest && size <= kLargest)
        return low;
    return static_cast<float>(amount * std::sin(phase));
}

} // namespace

void scaled_sines(const float* amount, const double* phase, float* out, int n)
{
    constexpr int kChunk = 64;
    double s[kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int count = n - start < kChunk ? n - start : kChunk;
        if (avx2_present())
            avx2_sines(phase + start, s, count);
        else
            sse2_sines(phase + start, s, count);
        for (int i = 0; i < count; i++)
            out[start + i] = exact_float(amount[start + i], phase[start + i], s[i]);
    }
}
