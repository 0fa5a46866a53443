// Synthesis engine: the instruction-set kernels behind PCF::filter_blocks.
#pragma once

#include "engine/pcf.h"

// Four filters in each of `quads` quads (1 or 2), with their coefficients up to date,
// `count` frames each; `plain_inputs` when no input has a silent frame. To be called only
// where the processor has AVX2, whose registers hold a quad's memory and coefficients.
void avx2_filter_lanes(int quads, PCF* const* filters, const float* const* inputs, float* const* outs, int count,
                       bool plain_inputs);
