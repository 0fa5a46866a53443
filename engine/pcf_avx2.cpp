#include "engine/filter_lanes.h"
#include "engine/pcf_kernels.h"

// This file alone is compiled for AVX2; the caller checks the processor first.
void avx2_filter_eight(PCF* const* filters, const float* const* inputs, float* const* outs, int count,
                       bool plain_inputs)
{
    filter_lanes(std::make_integer_sequence<int, 2>(), filters, inputs, outs, count, plain_inputs);
}
