// Synthesis engine: the render plan's kernel for filters side by side (engine/plan/pcf_kernels.cpp).
#pragma once

#include <vector>

#include "engine/pcf.h"

// The render plan's kernel for filters that do not read one another. Unless its cut-off is
// modulated, a filter brings its coefficients up to date once a block, not at every sample:
// an edit of its cut-off, Q, gain or response is heard from the next block.
class PCF_BANK : public BLOCK_STAGE {
public:
    void add(PCF& pcf, const BLOCK_READS& reads, float* out);
    void run(int count) override;

private:
    struct LANE {
        PCF* pcf;
        const float* input;
        const float* mod_amp;
        const float* mod_freq;
        float* out;
    };
    static const float* at(const float* frames, int t) { return frames ? frames + t : nullptr; }

    std::vector<LANE> lanes;
    // This block's filters with an input and no modulation.
    std::vector<PCF*> plain_filters;
    std::vector<const float*> plain_inputs;
    std::vector<float*> plain_outs;
};
