// Synthesis engine: the widest vector instructions the kernels may use on this processor.
#pragma once

enum SIMD_WIDTH { SIMD_SSE2, SIMD_AVX2, SIMD_AVX512 };

// Chosen once, before main(): what the processor runs, or narrower where the environment
// variable ZSY_SIMD names "sse2" or "avx2", so that one machine can play every kernel.
SIMD_WIDTH simd_width();
