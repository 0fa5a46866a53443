// The render plan's kernels of the vowel filter and the phaser: the steps of engine/formant.cpp
// over a block, the state in registers and the keys read once.
#include "engine/plan/formant_kernels.h"

#include <algorithm>

#include "engine/lanes.h"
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

// Lane k of a vector, or the one value.
float lane(float v, int) { return v; }
float lane(FLOAT4 v, int k) { return v[k]; }
void set_lane(float& v, int, float x) { v = x; }
void set_lane(FLOAT4& v, int k, float x) { v[k] = x; }

// Up to a vector's lanes of phasers frame by frame, each lane PHASER::evolue's arithmetic in its
// order; lanes past the n-th repeat the first phaser, their outputs and state thrown away.
template <class V>
void sweep(const PHASER_BANK::LANE* lanes, int n, int count)
{
    constexpr int kLanes = sizeof(V) / sizeof(float);
    float spare_out[kBlockFrames];
    const float* input[kLanes];
    float* out[kLanes];
    // The sweep does not depend on the signal: its delays first, a block of sines a phaser.
    float delays[kLanes][kBlockFrames];
    V feedback, depth, memory;
    V zm1[PHASER::kStages];
    for (int k = 0; k < kLanes; k++) {
        PHASER& p = *lanes[k < n ? k : 0].phaser;
        input[k] = lanes[k < n ? k : 0].input;
        out[k] = k < n ? lanes[k].out : spare_out;
        if (k < n)
            p.sweep_ahead(delays[k], count);
        else
            std::copy_n(delays[0], count, delays[k]);
        set_lane(feedback, k, load_shared(p.feedback));
        set_lane(depth, k, load_shared(p.depth));
        set_lane(memory, k, p.feedback_mem);
        for (int i = 0; i < PHASER::kStages; i++)
            set_lane(zm1[i], k, p.stages[i].zm1);
    }
    V a1{};
    for (int t = 0; t < count; t++) {
        V x, d;
        for (int k = 0; k < kLanes; k++) {
            set_lane(x, k, input[k][t]);
            set_lane(d, k, delays[k][t]);
        }
        // PHASER::wet.
        a1 = (1.0f - d) / (1.0f + d);
        V y = x + memory * feedback;
        for (int i = PHASER::kStages - 1; i >= 0; i--) {
            const V u = y * -a1 + zm1[i];
            zm1[i] = u * a1 + y;
            y = u;
        }
        memory = y;
        const V v = x + y * depth;
        for (int k = 0; k < kLanes; k++)
            out[k][t] = lane(v, k);
    }
    for (int k = 0; k < n; k++) {
        PHASER& p = *lanes[k].phaser;
        p.feedback_mem = lane(memory, k);
        for (int i = 0; i < PHASER::kStages; i++)
            p.stages[i] = {lane(a1, k), lane(zm1[i], k)};
    }
}

} // namespace

std::unique_ptr<BLOCK_STAGE> FORMANT_PCF::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<FORMANT_STAGE>(*this, reads.frames(INPUT::source), out);
}

void PHASER_BANK::add(PHASER& phaser, const BLOCK_READS& reads, float* out)
{
    lanes.push_back({&phaser, reads.frames(phaser.INPUT::source), out});
    // run() fills it on the audio thread, where nothing allocates.
    sweeping.reserve(lanes.size());
}

void PHASER_BANK::run(int count)
{
    sweeping.clear();
    for (const LANE& lane : lanes) {
        if (!lane.input)
            std::fill_n(lane.out, count, 0.0f);
        else if (load_shared(lane.phaser->bypass) != 0)
            // Frame by frame: the input may be the phaser's own frame before.
            for (int t = 0; t < count; t++)
                lane.out[t] = lane.input[t];
        else
            sweeping.push_back(lane);
    }
    // A lone phaser's chain costs as much in a vector, and its spare lanes' work is not free.
    if (sweeping.size() == 1)
        return sweep<float>(sweeping.data(), 1, count);
    for (size_t first = 0; first < sweeping.size(); first += 4)
        sweep<FLOAT4>(&sweeping[first], static_cast<int>(std::min<size_t>(4, sweeping.size() - first)), count);
}
