/*
 * Owns a patch's modules, in one list per kind, and runs them. Each evolue call steps the lists in
 * a fixed order, then finish_frame publishes the patch's output and hands its own inputs to the
 * first sound input. Modules are found by name, or an effect by the address of its output, and
 * clear_ZSY deletes them all. A generator can itself sit in another's list, so stepping and
 * clearing both go down through nested patches.
 */
#include "engine/generator.h"

#include <cstring>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"

GENERATOR* gen = nullptr;
std::atomic<int> CALLBACK_READY{0};

namespace {

template <class T>
void step_all(const std::vector<T*>& list)
{
    for (T* module : list)
        static_cast<OUTPUT*>(module)->evolue();
}

// Emptying the list after the deletes leaves no dangling pointers in it, so clearing twice does no
// harm.
template <class T>
void destroy_all(std::vector<T*>& list)
{
    for (T* module : list)
        delete module;
    list.clear();
}

// The name of the module of the list whose output the word is, or null.
template <class T>
const char* owner_of(const std::vector<T*>& list, const float* word)
{
    // Compares addresses, not sample values: the word must be the module's own value field.
    for (const T* module : list)
        if (&module->value == word)
            return module->name;
    return nullptr;
}

// With single_answers_all, a list of one gives its module whatever the name: asking for "b" when
// only "a" exists returns "a". Otherwise the first exact match wins, and null means none.
template <class T>
T* find_by_name(const std::vector<T*>& list, const char* name, bool single_answers_all)
{
    if (single_answers_all && list.size() == 1)
        return list.front();
    for (T* module : list)
        if (std::strcmp(module->name, name) == 0)
            return module;
    return nullptr;
}

} // namespace

// A null path leaves the patch empty. Only the clock's address is kept, so the clock must outlive
// the generator.
GENERATOR::GENERATOR(const char* path, const SEED_CLOCK& clock) : seed_clock(&clock)
{
    if (path)
        load_ZSY(path);
}

GENERATOR::~GENERATOR() { clear_ZSY(); }

// The order of the kinds is part of the sound. A module reading a kind stepped earlier gets this
// frame's value; one reading a later kind gets the previous frame's. A VCA fed by a VCO is
// therefore up to date, while a VCA fed by a filter runs one frame behind.
int GENERATOR::evolue()
{
    step_all(sound_inputs);
    step_all(keyboards);
    step_all(sequencers);
    step_all(vcos);
    step_all(mixers);
    step_all(samplers);
    step_all(vcas);
    step_all(filters);
    step_all(formant_filters);
    step_all(constantes);
    step_all(generators);
    step_all(variables);
    step_all(valeurs);
    step_all(operations);
    step_all(delays);
    step_all(phasers);
    step_all(sound_outputs);
    // Comes last because it reads the value that the sound outputs have just computed.
    finish_frame();
    return 1;
}

void GENERATOR::finish_frame()
{
    // Only the first sound output is heard outside the patch; a patch without one gives silence.
    value = sound_outputs.empty() ? 0.0f : sound_outputs.front()->value;

    // The connections are copied after the step, so a change to this generator's sources reaches
    // its first sound input in the next frame.
    if (!sound_inputs.empty()) {
        SOUND_INPUT* input = sound_inputs.front();
        input->INPUT_GATE::source = INPUT_GATE::source;
        input->INPUT::source = INPUT::source;
        input->INPUT_SYNC::source = INPUT_SYNC::source;
    }
}

// Covers the same kinds that evolue steps; a kind left out here would leak its modules. Pointers
// to modules held elsewhere, such as in editor panels, dangle after this call.
int GENERATOR::clear_ZSY()
{
    destroy_all(vcos);
    destroy_all(vcas);
    destroy_all(formant_filters);
    destroy_all(filters);
    destroy_all(keyboards);
    destroy_all(mixers);
    destroy_all(samplers);
    destroy_all(sequencers);
    destroy_all(valeurs);
    destroy_all(constantes);
    destroy_all(variables);
    destroy_all(operations);
    destroy_all(sound_outputs);
    destroy_all(phasers);
    // Each nested generator's destructor calls clear_ZSY on its own patch.
    destroy_all(generators);
    destroy_all(sound_inputs);
    destroy_all(delays);
    return 1;
}

// For the kinds passing true, a lone module answers to any name.
CONSTANTE* GENERATOR::get_CONSTANTE_by_name(const char* n) { return find_by_name(constantes, n, true); }
GENERATOR* GENERATOR::get_GENERATOR_by_name(const char* n) { return find_by_name(generators, n, true); }
VARIABLE* GENERATOR::get_VARIABLE_by_name(const char* n) { return find_by_name(variables, n, true); }
VALEUR* GENERATOR::get_VALEUR_by_name(const char* n) { return find_by_name(valeurs, n, true); }
BASIC_OPERATION* GENERATOR::get_BASIC_OPERATION_by_name(const char* n) { return find_by_name(operations, n, true); }
SOUND_OUTPUT* GENERATOR::get_SOUND_OUTPUT_by_name(const char* n) { return find_by_name(sound_outputs, n, true); }
KEYBOARD* GENERATOR::get_KEYBOARD_by_name(const char* n) { return find_by_name(keyboards, n, true); }
// From here on the name must match exactly, even in a list of one.
SAMPLER* GENERATOR::get_SAMPLER_by_name(const char* n) { return find_by_name(samplers, n, false); }
PCF* GENERATOR::get_PCF_by_name(const char* n) { return find_by_name(filters, n, false); }
VCO* GENERATOR::get_VCO_by_name(const char* n) { return find_by_name(vcos, n, false); }
SEQUENCER* GENERATOR::get_SEQUENCER_by_name(const char* n) { return find_by_name(sequencers, n, false); }
VCA* GENERATOR::get_VCA_by_name(const char* n) { return find_by_name(vcas, n, false); }
MIXER* GENERATOR::get_MIXER_by_name(const char* n) { return find_by_name(mixers, n, false); }
FORMANT_PCF* GENERATOR::get_FORMANT_PCF_by_name(const char* n) { return find_by_name(formant_filters, n, false); }
PHASER* GENERATOR::get_PHASER_by_name(const char* n) { return find_by_name(phasers, n, false); }
SFX_DELAY* GENERATOR::get_SFX_DELAY_by_name(const char* n) { return find_by_name(delays, n, false); }

// All three lists are searched before the loop starts, and the first name found is returned, in
// the order vowel filters, phasers, delays. Null means the word belongs to none of them.
const char* GENERATOR::effect_by_output(const float* word) const
{
    for (const char* name : {owner_of(formant_filters, word), owner_of(phasers, word), owner_of(delays, word)})
        if (name)
            return name;
    return nullptr;
}
