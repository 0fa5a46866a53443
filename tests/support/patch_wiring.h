// Test support: steps of a patch edit for scripts of cases, and a patch's modules and connections as text.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/patch_edit.h"
#include "patchfile/zsy_links.h"

// Every module's name by each word a port may read.
inline std::map<const void*, std::string> word_names(GENERATOR& g)
{
    std::map<const void*, std::string> names;
    const auto add = [&names](const auto& list) {
        for (auto* m : list) {
            // The key is the address of the word itself, which is what a linked port holds, so a
            // plain lookup finds the source. A module S1 with both a gate and a sync gets three
            // keys, named S1, S1.gate and S1.sync.
            names[&static_cast<OUTPUT*>(m)->value] = m->name;
            if (auto* gate = dynamic_cast<OUTPUT_GATE*>(m))
                names[&gate->gate] = m->name + std::string(".gate");
            if (auto* sync = dynamic_cast<OUTPUT_SYNC*>(m))
                names[&sync->pulse] = m->name + std::string(".sync");
        }
    };
    add(g.keyboards);
    add(g.sequencers);
    add(g.vcos);
    add(g.mixers);
    add(g.samplers);
    add(g.vcas);
    add(g.filters);
    add(g.constantes);
    add(g.variables);
    add(g.valeurs);
    add(g.operations);
    add(g.sound_outputs);
    add(g.formant_filters);
    add(g.phasers);
    add(g.delays);
    add(g.generators);
    return names;
}

// The patch's modules and what each port and mixer channel reads, one line each.
inline std::string wiring(GENERATOR& g)
{
    std::map<const void*, std::string> names = word_names(g);
    // The map is ordered by address, which can differ between two copies of a patch; the set sorts
    // by name, so their texts can be compared. Modules sharing a name give one line.
    std::set<std::string> modules;
    for (const auto& [word, name] : names)
        modules.insert(name);
    std::string text;
    for (const std::string& name : modules)
        text += name + "\n";
    // An unlinked port prints as "-". A word outside the patch's lists makes at() throw, so a
    // stray link can't pass as text.
    const auto source = [&names](const void* word) { return word ? names.at(word) : "-"; };
    for_each_port(g, [&](const char* module, const char* port, PortSignal, const PORT_REF& ref) {
        // The first non-null member decides, in the order value, held, gate, sync, so sync must be
        // set when the others are not. A held port keeps an INPUT, whose source is one step
        // further.
        const void* word = ref.value ? static_cast<const void*>(*ref.value)
                           : ref.held ? (*ref.held ? static_cast<const void*>((*ref.held)->source) : nullptr)
                           : ref.gate ? static_cast<const void*>(*ref.gate)
                                      : static_cast<const void*>(*ref.sync);
        text += std::string(module) + "." + port + "=" + source(word) + "\n";
    });
    // A muted channel at half volume reads "M1.CHANNEL_0=V1 at 0.500000 muted".
    for (const MIXER* m : g.mixers)
        for (int i = 0; i < m->channel_count; i++)
            text += std::string(m->name) + ".CHANNEL_" + std::to_string(i) + "=" + source(m->channel[i].source) +
                    " at " + std::to_string(m->volume[i]) + (m->mute[i] != 0.0f ? " muted" : "") + "\n";
    return text;
}


// One step of a script: "" when made, else the refusal.
using Step = std::function<std::string(GENERATOR&, PATCH_EDIT&)>;

// The steps capture the pointers, not the text, so the strings must outlive the step, as literals
// do.
inline Step connect(const char* target, const char* port, const char* source)
{
    return [=](GENERATOR&, PATCH_EDIT& e) { return e.connect(target, port, source); };
}
inline Step disconnect(const char* target, const char* port)
{
    return [=](GENERATOR&, PATCH_EDIT& e) { return e.disconnect(target, port); };
}
inline Step add_channel(const char* mixer, const char* source)
{
    return [=](GENERATOR&, PATCH_EDIT& e) { return e.add_channel(mixer, source); };
}
// The name string dies with the step, so a later step must already know what the new module is
// called.
inline Step add_module(const char* kind)
{
    return [=](GENERATOR&, PATCH_EDIT& e) {
        std::string name;
        return e.add_module(kind, name);
    };
}
inline Step add_subpatch(const char* file)
{
    return [=](GENERATOR&, PATCH_EDIT& e) {
        std::string name;
        return e.add_module("GENERATOR", name, std::string("FILE=") + file + ";");
    };
}
inline Step remove_module(const char* name)
{
    return [=](GENERATOR&, PATCH_EDIT& e) { return e.remove_module(name); };
}
// The VCO is looked up when the step runs, so an earlier step may have made it; the name must
// exist by then.
inline Step set_freq(const char* vco, float freq)
{
    return [=](GENERATOR& g, PATCH_EDIT& e) {
        e.set_field(g.get_VCO_by_name(vco)->freq, freq);
        return std::string();
    };
}
inline Step undo()
{
    return [](GENERATOR&, PATCH_EDIT& e) { return e.undo() ? "" : std::string("nothing to undo"); };
}
inline Step redo()
{
    return [](GENERATOR&, PATCH_EDIT& e) { return e.redo() ? "" : std::string("nothing to redo"); };
}

