#include "engine/filter_lanes.h"
#include "engine/pcf_avx2.h"

// This file alone is compiled for AVX2; the caller checks the processor first.
void avx2_filter_lanes(int quads, PCF* const* filters, const float* const* inputs, float* const* outs, int count,
                       bool plain_inputs)
{
    if (quads == 2)
        filter_lanes(std::make_integer_sequence<int, 2>(), filters, inputs, outs, count, plain_inputs);
    else
        filter_lanes(std::make_integer_sequence<int, 1>(), filters, inputs, outs, count, plain_inputs);
}
