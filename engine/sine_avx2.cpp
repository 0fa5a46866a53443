#include "engine/sine_avx2.h"

#include <cmath>
#include <immintrin.h>
#include <sleef.h>

// This file alone is compiled for AVX2; the caller checks the processor first.
void avx2_sines(const double* phase, double* s, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(s + i, Sleef_sind4_u10avx2(_mm256_loadu_pd(phase + i)));
    for (; i < n; i++)
        s[i] = std::sin(phase[i]);
}
