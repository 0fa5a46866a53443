// Synthesis engine: the instruction-set kernels behind scaled_sines, and the bounds they share.
#pragma once

// The vector sines are within 2^-41.5 of the true sine, relative (3.5 ulps for SLEEF's,
// 2^-41.5 for the AVX-512 polynomial) and the C library's within one ulp, so their products
// with the amount lie within 2^-41 of each other, relative.
// Any float that the whole band of this relative width rounds to is therefore the C
// library's float too; a product that straddles a float rounding boundary is recomputed.
constexpr double kSineBand = 0x1p-40;
// Outside this magnitude SLEEF's result is not trusted and the C library computes it; the
// AVX-512 series needs only the upper bound.
constexpr double kSineSmallest = 0x1p-20;
constexpr double kSineLargest = 0x1p20;

// The C library's float, for the rare product the vector kernels leave to it.
float library_scaled_sine(float amount, double phase);

// Every x86-64 has SSE2.
void sse2_scaled_sines(const float* amount, const double* phase, float* out, int n);
// To be called only where the processor has AVX2, or AVX-512.
void avx2_scaled_sines(const float* amount, const double* phase, float* out, int n);
void avx512_scaled_sines(const float* amount, const double* phase, float* out, int n);
void avx2_sines_cosines(const double* w, double* sn, double* cs, int n);
void avx512_sines_cosines(const double* w, double* sn, double* cs, int n);
void avx512_turned_sines(float* phases, const float* steps, const float* offsets, const float* amounts,
                         float* const* outs, int n, int count);

// 2 pi, as the oscillator's sine phase uses it.
constexpr double kTwoPi = 6.283185307179586;
