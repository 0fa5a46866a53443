// The render plan's kernel of the resonant filters: their blocks of samples from engine/pcf.cpp,
// the filters with neither modulation nor a silent block side by side.
#include "engine/plan/pcf_kernels.h"

#include "engine/shared_field.h"

namespace {

// Every frame is looked at, so that the loop runs over whole vectors.
bool all_silence(const float* input, int count)
{
    int sound = 0;
    for (int t = 0; t < count; t++)
        sound |= input[t] != 0.0f;
    return sound == 0;
}

} // namespace

void PCF_BANK::add(PCF& pcf, const BLOCK_READS& reads, float* out)
{
    lanes.push_back({&pcf, reads.frames(pcf.INPUT::source), reads.frames(source_of(pcf.mod_amp)),
                     reads.frames(source_of(pcf.mod_freq)), out});
    plain_filters.resize(lanes.size());
    plain_inputs.resize(lanes.size());
    plain_outs.resize(lanes.size());
}

void PCF_BANK::run(int count)
{
    int plain = 0;
    for (const LANE& lane : lanes) {
        PCF& pcf = *lane.pcf;
        const bool filtering = lane.input && load_shared(pcf.power) != 0 && !load_shared(pcf.bypass);
        if (filtering && !lane.mod_amp && !lane.mod_freq) {
            if (all_silence(lane.input, count)) {
                pcf.silent_block(lane.out, count);
                continue;
            }
            plain_filters[plain] = &pcf;
            plain_inputs[plain] = lane.input;
            plain_outs[plain] = lane.out;
            plain++;
            continue;
        }
        if (filtering) {
            pcf.modulated_block(lane.input, lane.mod_amp, lane.mod_freq, lane.out, count);
            continue;
        }
        // Off, bypassed or with no input: nothing is filtered.
        for (int t = 0; t < count; t++) {
            pcf.step(at(lane.input, t), at(lane.mod_amp, t), at(lane.mod_freq, t));
            lane.out[t] = pcf.value;
        }
    }
    PCF::filter_blocks(plain_filters.data(), plain_inputs.data(), plain_outs.data(), plain, count);
}
