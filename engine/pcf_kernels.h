// Synthesis engine: the instruction-set kernels behind PCF::filter_blocks.
#pragma once

#include "engine/pcf.h"

// Eight filters with their coefficients up to date, `count` frames each, four to a vector;
// `plain_inputs` when no input has a silent frame. To be called only where the processor
// has AVX2.
void avx2_filter_eight(PCF* const* filters, const float* const* inputs, float* const* outs, int count,
                       bool plain_inputs);
