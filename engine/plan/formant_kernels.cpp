// The render plan's kernels of the vowel filter and the phaser: the steps of engine/formant.cpp
// over a block, the state in registers and the keys read once.
#include <algorithm>

#include "engine/formant.h"
#include "engine/numeric.h"
#include "engine/shared_field.h"

namespace {

class FORMANT_STAGE : public BLOCK_STAGE {
public:
    FORMANT_STAGE(FORMANT_PCF& filter, const float* input, float* out) : filter(filter), input(input), out(out) {}

    void run(int count) override
    {
        if (load_shared(filter.power) == 0 || !input) {
            // The step keeps its last output, clamped.
            for (int t = 0; t < count; t++)
                out[t] = std::clamp(out[t - 1], -1.0f, 1.0f);
            return;
        }
        if (load_shared(filter.bypass) != 0) {
            for (int t = 0; t < count; t++)
                out[t] = std::clamp(input[t], -1.0f, 1.0f);
            return;
        }
        const double* section = kVowelSections[std::clamp(trunc_i32(load_shared(filter.vowel)), 0, kVowels - 1)];
        const float mix = load_shared(filter.mix);
        double memory[kFormantOrder];
        std::copy_n(filter.memory, kFormantOrder, memory);
        for (int t = 0; t < count; t++) {
            const float x = input[t];
            // Silence leaves the memory as it was.
            const float v = x == 0.0f ? 0.0f : FORMANT_PCF::mixed(formant_section(section, memory, x), x, mix);
            out[t] = std::clamp(v, -1.0f, 1.0f);
        }
        std::copy_n(memory, kFormantOrder, filter.memory);
    }

private:
    FORMANT_PCF& filter;
    const float* input;
    // out[-1] is the frame before the block's first.
    float* out;
};

class PHASER_STAGE : public BLOCK_STAGE {
public:
    PHASER_STAGE(PHASER& phaser, const float* input, float* out) : phaser(phaser), input(input), out(out) {}

    void run(int count) override
    {
        if (!input) {
            std::fill_n(out, count, 0.0f);
            return;
        }
        if (load_shared(phaser.bypass) != 0) {
            // Frame by frame: the input may be the phaser's own frame before.
            for (int t = 0; t < count; t++)
                out[t] = input[t];
            return;
        }
        // The sweep does not depend on the signal: its delays first, a block of sines.
        float delays[kBlockFrames];
        const float low = load_shared(phaser.delay_min);
        const float high = load_shared(phaser.delay_max);
        const float inc = load_shared(phaser.lfo_inc);
        float phase = phaser.lfo_phase;
        for (int t = 0; t < count; t++) {
            delays[t] = PHASER::swept(phase, low, high);
            phase = PHASER::turned(phase, inc);
        }
        phaser.lfo_phase = phase;
        const float feedback = load_shared(phaser.feedback);
        const float depth = load_shared(phaser.depth);
        PHASER::AllpassDelay stages[PHASER::kStages];
        std::copy_n(phaser.stages, PHASER::kStages, stages);
        float memory = phaser.feedback_mem;
        for (int t = 0; t < count; t++) {
            const float x = input[t];
            out[t] = x + PHASER::wet(stages, delays[t], x, memory, feedback) * depth;
        }
        phaser.feedback_mem = memory;
        std::copy_n(stages, PHASER::kStages, phaser.stages);
    }

private:
    PHASER& phaser;
    const float* input;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> FORMANT_PCF::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<FORMANT_STAGE>(*this, reads.frames(INPUT::source), out);
}

std::unique_ptr<BLOCK_STAGE> PHASER::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<PHASER_STAGE>(*this, reads.frames(INPUT::source), out);
}
