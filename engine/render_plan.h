// Synthesis engine: a patch compiled for playing, the form the callback and the renderer run.
#pragma once

#include <memory>
#include <vector>

#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/vco.h"

class GENERATOR;

// The patch's modules stepped kind by kind in the container's fixed order, one frame at a
// time, with no virtual call and with each kind's inputs resolved at build time. Built off
// the audio thread after a patch is loaded or relinked; the patch's modules stay its model.
class RENDER_PLAN {
public:
    explicit RENDER_PLAN(GENERATOR& patch);
    RENDER_PLAN(const RENDER_PLAN&) = delete;
    RENDER_PLAN& operator=(const RENDER_PLAN&) = delete;

    // Steps the patch `frames` times, at most kBlockFrames; out[i] is its output at frame i.
    void render(float* out, int frames);

private:
    // At a block boundary: the edits since the last block, and what can be computed ahead.
    void begin_block(int frames);
    void step_frame();

    GENERATOR& patch;
    VCO_BANK vcos;
    MIXER_BANK mixers;
    PCF_BANK filters;
    std::vector<std::unique_ptr<RENDER_PLAN>> subpatches;
};
