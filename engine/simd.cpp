/*
 * Asks the processor and the environment once, during static initialization, and afterwards only
 * hands back the stored answer.
 */
#include "engine/simd.h"

#include <cstdlib>
#include <cstring>

namespace {

SIMD_WIDTH usable_width()
{
    const char* cap = std::getenv("ZSY_SIMD");
    const bool sse2_only = cap && std::strcmp(cap, "sse2") == 0;
    // A cap of "sse2" has to rule out AVX-512 as well, so it counts here too.
    const bool avx2_at_most = sse2_only || (cap && std::strcmp(cap, "avx2") == 0);
    if (__builtin_cpu_supports("avx512f") && !avx2_at_most)
        return SIMD_AVX512;
    if (__builtin_cpu_supports("avx2") && !sse2_only)
        return SIMD_AVX2;
    return SIMD_SSE2;
}

// Never decided on the sound thread.
const SIMD_WIDTH width = usable_width();

} // namespace

SIMD_WIDTH simd_width() { return width; }
