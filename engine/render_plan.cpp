#include "engine/render_plan.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"

PLAN_SLOT playing_plan;

namespace {

// The kind's own step, called directly rather than through the virtual table.
template <class T>
void step_each(const std::vector<T*>& list)
{
    for (T* module : list)
        module->T::evolue();
}

} // namespace

RENDER_PLAN::RENDER_PLAN(GENERATOR& patch)
    : patch(patch), vcos(patch.vcos), mixers(patch.mixers), filters(patch.filters)
{
    for (GENERATOR* sub : patch.generators)
        subpatches.push_back(std::make_unique<RENDER_PLAN>(*sub));
}

void RENDER_PLAN::render(float* out, int frames)
{
    // Longer requests are cut into blocks, the most any block computes ahead.
    for (int start = 0; start < frames; start += kBlockFrames) {
        const int count = std::min(kBlockFrames, frames - start);
        begin_block(count);
        for (int i = 0; i < count; i++) {
            step_frame();
            out[start + i] = patch.value;
        }
    }
}

void RENDER_PLAN::begin_block(int frames)
{
    mixers.refresh();
    filters.refresh();
    vcos.prepare(frames);
    for (auto& sub : subpatches)
        sub->begin_block(frames);
}

// The container's order of kinds; a module reads the current frame of the kinds before its
// own and the previous frame of the kinds after it.
void RENDER_PLAN::step_frame()
{
    step_each(patch.sound_inputs);
    step_each(patch.keyboards);
    step_each(patch.sequencers);
    vcos.step();
    mixers.step();
    step_each(patch.samplers);
    step_each(patch.vcas);
    filters.step();
    step_each(patch.formant_filters);
    step_each(patch.constantes);
    for (auto& sub : subpatches)
        sub->step_frame();
    step_each(patch.variables);
    step_each(patch.valeurs);
    step_each(patch.operations);
    step_each(patch.delays);
    step_each(patch.phasers);
    step_each(patch.sound_outputs);
    patch.finish_frame();
}

PLAN_SLOT::~PLAN_SLOT() { delete plan.load(); }

void PLAN_SLOT::publish(GENERATOR* patch)
{
    played = patch;
    RENDER_PLAN* old = plan.exchange(patch ? new RENDER_PLAN(*patch) : nullptr);
    // Both sides are sequentially consistent: an audio thread that raises its flag after
    // this load has seen false already finds the new plan.
    while (in_use.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete old;
}

RENDER_PLAN* PLAN_SLOT::enter()
{
    in_use.store(true);
    return plan.load();
}

void PLAN_SLOT::leave() { in_use.store(false, std::memory_order_release); }

bool PLAN_SLOT::plays(const GENERATOR& patch) const
{
    std::vector<const GENERATOR*> pending;
    if (played)
        pending.push_back(played);
    while (!pending.empty()) {
        const GENERATOR* g = pending.back();
        pending.pop_back();
        if (g == &patch)
            return true;
        pending.insert(pending.end(), g->generators.begin(), g->generators.end());
    }
    return false;
}

PLAN_SLOT::PAUSE::PAUSE(PLAN_SLOT& slot, const GENERATOR& patch)
    : slot(slot), resumed(slot.plays(patch) ? slot.played : nullptr)
{
    if (resumed)
        slot.publish(nullptr);
}

PLAN_SLOT::PAUSE::~PAUSE()
{
    if (resumed)
        slot.publish(resumed);
}
