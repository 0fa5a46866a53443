// Synthesis engine: the instruction-set kernels behind scaled_sines, and the bounds they share.
#pragma once

// Both the vector sine and the C library's are within one double ulp (2^-52, relative) of
// the true sine, so their products with the amount lie within about 2^-50 of each other.
// Any float that the whole band of this relative width rounds to is therefore the C
// library's float too; a product that straddles a float rounding boundary is recomputed.
constexpr double kSineBand = 0x1p-40;
// Outside this magnitude the vector result is not trusted and the C library computes it.
constexpr double kSineSmallest = 0x1p-20;
constexpr double kSineLargest = 0x1p20;

// The C library's float, for the rare product the vector kernels leave to it.
float library_scaled_sine(float amount, double phase);

// Every x86-64 has SSE2.
void sse2_scaled_sines(const float* amount, const double* phase, float* out, int n);
// To be called only where the processor has AVX2.
void avx2_scaled_sines(const float* amount, const double* phase, float* out, int n);
