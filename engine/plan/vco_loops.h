// Synthesis engine: oscillators that read one another, compiled into one frame-by-frame loop.
#pragma once

#include <vector>

#include "engine/vco.h"

// Strongly connected parts of the frame graph made of oscillators only (FM pairs fed back
// through a phase input, an oscillator modulating itself): each frame steps a part's
// oscillators in the kind order on the block's frames, so a member reads the current frame
// of the members before it and the previous frame of the others, as the steps do. Parts of
// one depth, which do not read one another, run side by side: the members at the same place
// in their parts are advanced together and their sines computed in one vector call.
class VCO_LOOPS : public BLOCK_STAGE {
public:
    // Adds a part's oscillators in the kind order, each with its frames and its sources'.
    void add(const std::vector<VCO*>& part, const std::vector<VCO_SOURCES>& frames, const std::vector<float*>& outs);
    void run(int count) override;

private:
    struct MEMBER {
        VCO* vco;
        float* out;
        // Its sources' frames, and its fields read at the block's start.
        VCO_BLOCK block;
    };
    void step(std::vector<MEMBER>& place, int t);

    // places[j]: the j-th oscillator of every part.
    std::vector<std::vector<MEMBER>> places;
    // One frame's sines of a place.
    std::vector<float> amounts, sines;
    std::vector<double> phases;
    std::vector<MEMBER*> sine_members;
};
