// Synthesis engine: the AVX2 sine kernel, to be called only where the processor has AVX2.
#pragma once

void avx2_sines(const double* phase, double* s, int n);
