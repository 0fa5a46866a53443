// Synthesis engine: the render plan's kernel for phasers side by side (engine/plan/formant_kernels.cpp).
#pragma once

#include <vector>

#include "engine/formant.h"

// Phasers that do not read one another, four to a vector, each lane doing its own phaser's
// arithmetic: a phaser's chain of all-pass stages and feedback is one dependent operation after
// another, so four of them take the time of one. The keys are read once a block.
class PHASER_BANK : public BLOCK_STAGE {
public:
    struct LANE {
        PHASER* phaser;
        const float* input;
        float* out;
    };

    void add(PHASER& phaser, const BLOCK_READS& reads, float* out);
    void run(int count) override;

private:
    std::vector<LANE> lanes;
    // This block's phasers that sweep.
    std::vector<LANE> sweeping;
};
