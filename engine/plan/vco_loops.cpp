/*
 * Plays oscillators that feed one another by finishing each frame before starting the next. add()
 * groups them by position in their part, run() refreshes their held fields once per block, and
 * step() batches one position's sines.
 */
#include "engine/plan/vco_loops.h"

#include <algorithm>

#include "engine/shared_field.h"
#include "engine/sine.h"
#include "engine/vco_waves.h"

void VCO_LOOPS::add(const std::vector<VCO*>& part, const std::vector<VCO_SOURCES>& frames,
                    const std::vector<float*>& outs)
{
    if (places.size() < part.size())
        places.resize(part.size());
    // Parts of 3 and 2 oscillators give places of 2, 2 and 1 members; run() replaces these initial
    // block fields before step() reads them.
    for (size_t j = 0; j < part.size(); j++)
        places[j].push_back({part[j], outs[j], {frames[j], {}, WAVE_SINE, true}});
    size_t widest = 0;
    for (const std::vector<MEMBER>& place : places)
        widest = std::max(widest, place.size());
    amounts.resize(widest);
    sines.resize(widest);
    phases.resize(widest);
    sine_members.resize(widest);
}

void VCO_LOOPS::run(int count)
{
    for (std::vector<MEMBER>& place : places)
        for (MEMBER& m : place)
            m.block = m.vco->hold_with(m.block.sources);
    // Frames stay outermost because an earlier place reads the previous frame of later ones.
    for (int t = 0; t < count; t++)
        for (std::vector<MEMBER>& place : places)
            step(place, t);
}

// Frame t of one place's oscillators: the step's first half for each, then their sines at once.
void VCO_LOOPS::step(std::vector<MEMBER>& place, int t)
{
    int n = 0;
    for (MEMBER& m : place) {
        if (!m.block.on || m.block.wave != WAVE_SINE) {
            m.out[t] = m.vco->step_block(m.block, t);
            continue;
        }
        const VCO_WORKING w = m.vco->advance(m.block.sources, t, m.block.knobs);
        // n counts sine members only, so entry k in each array belongs to sine_members[k].
        amounts[n] = w.A;
        phases[n] = sine_phase(m.vco->phase, w.P);
        sine_members[n++] = &m;
    }
    if (n == 0)
        return;
    scaled_sines(amounts.data(), phases.data(), sines.data(), n);
    for (int k = 0; k < n; k++)
        sine_members[k]->out[t] = clamp_output(sines[k]);
}
