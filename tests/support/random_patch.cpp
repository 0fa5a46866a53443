/*
 * Turns a stream of 32-bit words into a patch of linked modules. MAKER works in two passes: it
 * first makes modules with their settings, entering each in the patch's list and in a pool of its
 * kind, then links the ports to modules drawn from those pools. Each decision takes its words from
 * the one stream, so the order of draws is part of the result: adding, dropping or moving one
 * changes what every later word decides. A sub-patch is filled by a nested MAKER on the same
 * stream, with pools of its own.
 */
#include "random_patch.h"

#include <algorithm>
#include <dirent.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"

// The first byte is the lowest: bytes 01 02 at the end of the input give 0x0201, the missing high
// bytes being zero. The cast comes before the shift so that a byte of 0x80 or more can't overflow
// a signed int at 24 bits.
std::uint32_t BYTE_CHOICES::operator()()
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4 && at < size; i++)
        word |= static_cast<std::uint32_t>(data[at++]) << (8 * i);
    return word;
}

namespace {

// The source kinds of the patch reader's links, each a pool of the modules made of it.
enum Kind { VCO_K, SAMPLER_K, VCA_K, PCF_K, MIXER_K, CONSTANTE_K, VARIABLE_K, VALEUR_K, OPERATION_K,
            // kKinds stays last: as the count of the kinds before it, it sizes the pools.
            SEQUENCER_K, KEY_K, GENERATOR_K, FORMANT_K, PHASER_K, DELAY_K, kKinds };

using Kinds = std::initializer_list<Kind>;

// What each port accepts, as the reader's links do.
const Kinds kValues = {VCO_K, SAMPLER_K, VCA_K, MIXER_K, CONSTANTE_K, VARIABLE_K, VALEUR_K, OPERATION_K,
                       SEQUENCER_K, KEY_K};
const Kinds kAudio = {VCO_K, PCF_K, SAMPLER_K, MIXER_K, FORMANT_K, PHASER_K, DELAY_K};
const Kinds kFilterMods = {VCO_K, SAMPLER_K, VCA_K};
const Kinds kFilterIns = {PCF_K, VCO_K, SAMPLER_K, MIXER_K, VCA_K, SEQUENCER_K, KEY_K, FORMANT_K, PHASER_K, DELAY_K};
const Kinds kSamplerMods = {VCO_K, SAMPLER_K};
const Kinds kPitches = {SEQUENCER_K, KEY_K};
const Kinds kChannels = {VCO_K, SAMPLER_K, VCA_K, PCF_K, MIXER_K, GENERATOR_K, FORMANT_K, PHASER_K, DELAY_K};

// The files of a folder with the suffix, in name order, so the same choice names the same file.
std::vector<std::string> files_in(const char* folder, const std::string& suffix)
{
    // A folder that can't be opened gives an empty list, and the callers then go without a file.
    // The size test keeps the compare position from wrapping below zero and skips a file named by
    // the suffix alone.
    std::vector<std::string> paths;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                paths.push_back(std::string(folder) + "/" + name);
        }
        closedir(dir);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Serves one patch only: the pools are never emptied, so a second fill would link the new patch to
// modules of the first. The choices and the clock are kept by reference and must outlive the
// maker.
class MAKER {
public:
    MAKER(const PATCH_CHOICES& choices, const SEED_CLOCK& clock, int depth)
        : choices(choices), clock(clock), depth(depth)
    {
    }

    void fill(GENERATOR& patch)
    {
        const int modules = pick(2, depth == 0 ? 30 : 10);
        for (int i = 0; i < modules; i++)
            add_module(patch);
        connect(patch);
    }

private:
    // Both ends are included: pick(-1, 8) spans 10 values, so a word of 19 leaves 9 and gives 8. A
    // zero word gives low. High must not be below low, or the span could reach zero.
    int pick(int low, int high) { return low + static_cast<int>(choices() % static_cast<std::uint32_t>(high - low + 1)); }
    // The top 24 bits are as many as a float holds exactly, and 16777216 is 2 to the 24th. A word
    // of 0x80000000 gives the fraction 0.5, so between(0, 50) returns 25.
    float between(float low, float high)
    {
        return low + (high - low) * static_cast<float>(choices() >> 8) / 16777216.0f;
    }
    // Compares the word with p times 2 to the 32nd: for 0.25, words below 1073741824 say yes. A
    // zero word says yes to any p above zero, which is what a used-up byte input answers.
    bool chance(double p) { return choices() < p * 4294967296.0; }

    // An empty list gives null and takes no word from the stream.
    template <class T>
    T* one_of(const std::vector<T*>& list)
    {
        return list.empty() ? nullptr : list[static_cast<size_t>(pick(0, static_cast<int>(list.size()) - 1))];
    }

    // The list and the pool hold the same pointer, so settings made through the returned module
    // show in both.
    template <class T>
    T* made(Kind kind, std::vector<T*>& list, T* module)
    {
        add_front(list, module);
        pools[kind].push_back(module);
        return module;
    }

    void add_module(GENERATOR& patch)
    {
        // The numbers act as weights: two of 18 make a filter, and 15 to 17 all make a VCO. Inside
        // a sub-patch 14 does too, which stops the nesting at one level.
        switch (pick(0, 17)) {
        case 0: add_sequencer(patch); break;
        case 1: add_keyboard(patch); break;
        case 2: add_mixer(patch); break;
        case 3: add_sampler(patch); break;
        case 4: add_vca(patch); break;
        case 5: case 6: add_filter(patch); break;
        case 7: {
            auto* f = made(FORMANT_K, patch.formant_filters, new FORMANT_PCF);
            f->vowel = chance(0.5) ? static_cast<float>(pick(0, kVowels - 1)) : between(0.0f, kVowels - 1);
            f->mix = between(0.0f, 1.0f);
            f->bypass = chance(0.1);
            f->power = !chance(0.1);
            break;
        }
        case 8: made(CONSTANTE_K, patch.constantes, new CONSTANTE(between(-2.0f, 2.0f))); break;
        case 9: made(VARIABLE_K, patch.variables, new VARIABLE(between(-1.0f, 1.0f))); break;
        case 10: made(VALEUR_K, patch.valeurs, new VALEUR); break;
        case 11: made(OPERATION_K, patch.operations, new BASIC_OPERATION)->type = pick(0, 18); break;
        case 12: {
            auto* p = made(PHASER_K, patch.phasers, new PHASER);
            p->set_rate(between(0.1f, 8.0f));
            // The two ranges overlap from 500 to 1000, so the minimum asked for can lie above the
            // maximum.
            p->set_min(between(50.0f, 1000.0f));
            p->set_max(between(500.0f, 5000.0f));
            p->feedback = between(0.0f, 0.9f);
            p->depth = between(0.0f, 1.0f);
            p->bypass = chance(0.1);
            break;
        }
        case 13: {
            auto* d = made(DELAY_K, patch.delays, new SFX_DELAY);
            d->set_time(chance(0.8) ? between(kDelayShortestMs, 20.0f) : between(kDelayShortestMs, kDelayLongestMs));
            d->feedback = between(0.0f, kDelayMostFeedback);
            d->mix = between(0.0f, 1.0f);
            break;
        }
        case 14:
            if (depth == 0) {
                // The inner maker's pools start empty, so the sub-patch links only among its own
                // modules. The outer patch sees just the GENERATOR, which only mixer channels
                // accept.
                MAKER inner(choices, clock, depth + 1);
                inner.fill(*made(GENERATOR_K, patch.generators, new GENERATOR(nullptr, clock)));
                break;
            }
            [[fallthrough]];
        default: add_vco(patch); break;
        }
    }

    void add_sequencer(GENERATOR& patch)
    {
        auto* s = made(SEQUENCER_K, patch.sequencers, new SEQUENCER(clock));
        const std::vector<std::string> partitions = files_in("PARTITIONS", ".PAR");
        // With no partition files the chance is not drawn, so the same choices make the same patch
        // only where the folder, relative to the working directory, holds the same files. The
        // sampler's sounds work alike.
        if (!partitions.empty() && chance(0.4))
            s->load_partition(partitions[static_cast<size_t>(pick(0, static_cast<int>(partitions.size()) - 1))].c_str());
        // Writes one to three patterns over whatever was loaded. Pattern 0 is favoured because it
        // is also the likeliest to play; a pattern drawn twice keeps the later values.
        for (int p = pick(1, 3); p > 0; p--) {
            const int pattern = chance(0.5) ? 0 : pick(0, kPlayedPatterns - 1);
            s->partition.divider[pattern] = between(1.0f, 40.0f);
            s->partition.nbr_step[pattern] = pick(1, 16);
            for (int step = 0; step < kSteps; step++) {
                s->partition.note[pattern][step] = pick(0, 11);
                s->partition.octave[pattern][step] = pick(0, 8);
                s->partition.length[pattern][step] = between(0.0f, 3.0f);
                s->partition.bypass[pattern][step] = chance(0.2);
                s->partition.volume[pattern][step] = between(0.0f, 1.0f);
            }
        }
        s->next_pattern = s->pattern = chance(0.7) ? 0 : pick(0, kPlayedPatterns - 1);
        // Must follow the choice of pattern and the writes above, as it copies that pattern's own
        // divider.
        s->divider = s->partition.divider[s->pattern];
        s->playing = !chance(0.1);
    }

    void add_keyboard(GENERATOR& patch)
    {
        auto* k = made(KEY_K, patch.keyboards, new KEYBOARD);
        k->note = pick(0, 12);
        k->octave = pick(0, 10);
    }

    void add_mixer(GENERATOR& patch)
    {
        auto* m = made(MIXER_K, patch.mixers, new MIXER);
        for (float& v : m->volume)
            v = between(0.0f, 1.5f);
        for (float& mute : m->mute)
            mute = chance(0.2) ? 1.0f : 0.0f;
        m->power = !chance(0.05);
    }

    void add_sampler(GENERATOR& patch)
    {
        auto* s = made(SAMPLER_K, patch.samplers, new SAMPLER);
        const std::vector<std::string> sounds = files_in("Sounds", ".wav");
        if (!sounds.empty() && chance(0.7))
            s->load_SAMPLE(sounds[static_cast<size_t>(pick(0, static_cast<int>(sounds.size()) - 1))].c_str());
        s->play_mode = pick(0, 3);
        s->speed = between(-2.0f, 3.0f);
        s->volume = between(0.0f, 1.5f);
        s->offset = between(0.0f, 1.0f);
        s->power = !chance(0.1);
    }

    void add_vca(GENERATOR& patch)
    {
        auto* a = made(VCA_K, patch.vcas, new VCA);
        a->attack = between(0.0f, 50.0f);
        a->decay = between(0.0f, 80.0f);
        // Half the envelopes get a sustain of exactly zero, which between would hardly ever hit.
        a->sustain = chance(0.5) ? 0.0f : between(0.0f, 1.0f);
        a->release = between(0.0f, 60.0f);
        a->invert = chance(0.2);
        a->bypass = chance(0.1);
    }

    void add_filter(GENERATOR& patch)
    {
        auto* f = made(PCF_K, patch.filters, new PCF);
        f->type = pick(-1, 8);
        f->bypass = chance(0.2);
        f->set_HiCutOff(pick(20, 12000));
        f->q = between(0.3f, 8.0f);
        f->gain = between(-12.0f, 12.0f);
        // Needs the gain set above. The integer division leaves only -1, 0 or 1: a gain of 11.7
        // becomes 11 and then 1, while 9.9 gives 0.
        f->amount = chance(0.5) ? static_cast<float>(static_cast<int>(f->gain) / 10) : between(-1.0f, 1.0f);
        f->mix = between(0.0f, 1.0f);
        f->power = !chance(0.1);
    }

    void add_vco(GENERATOR& patch)
    {
        // One choice a statement: arguments are evaluated in no set order.
        const float amount = between(0.0f, 1.2f);
        const float freq = between(0.1f, 3000.0f);
        const auto wave = static_cast<type_generateur>(pick(0, 9));
        auto* v = made(VCO_K, patch.vcos, new VCO(amount, freq, wave));
        if (chance(0.3))
            v->freq = chance(0.5) ? between(3000.0f, 90000.0f) : static_cast<float>(NOTE2FREQ[pick(0, kNoteCount - 1)]);
        v->phase_offset = chance(0.5) ? 0.0f : between(-4.0f, 4.0f);
        v->pwm = between(-1.0f, 1.0f);
        v->power = !chance(0.05);
    }

    // One module of the kinds, or null when none was made: the port stays unlinked.
    OUTPUT* any(Kinds kinds)
    {
        // Each module weighs the same, whatever its kind: three VCOs and one mixer give a VCO
        // three times in four. The order of the kinds sets the index, so reordering a list changes
        // the patches. Nothing excludes the reading module itself.
        std::vector<OUTPUT*> candidates;
        for (Kind kind : kinds)
            candidates.insert(candidates.end(), pools[kind].begin(), pools[kind].end());
        return one_of(candidates);
    }

    // The port gets the address of the source's value, so the source must live as long as the port
    // reads it.
    const float* maybe_value(Kinds kinds, double p)
    {
        OUTPUT* source = chance(p) ? any(kinds) : nullptr;
        return source ? &source->value : nullptr;
    }
    void maybe_bind(INPUT*& slot, Kinds kinds, double p)
    {
        if (OUTPUT* source = chance(p) ? any(kinds) : nullptr)
            bind_input(slot, source);
    }
    // Sequencers and keyboards are the only gate and sync sources.
    template <class T>
    T* maybe_driver(Kinds kinds, double p)
    {
        // The cast passes a null on, and also turns a module without the wanted output into null,
        // leaving the port unlinked.
        return chance(p) ? dynamic_cast<T*>(any(kinds)) : nullptr;
    }
    int* maybe_gate(double p)
    {
        auto* driver = maybe_driver<OUTPUT_GATE>(kPitches, p);
        return driver ? &driver->gate : nullptr;
    }
    const int* maybe_sync(Kinds kinds, double p)
    {
        auto* driver = maybe_driver<OUTPUT_SYNC>(kinds, p);
        return driver ? &driver->pulse : nullptr;
    }

    // Samplers come through here as well, since they are VCOs by inheritance, but with a narrower
    // list of sources.
    void connect_oscillator(VCO& v, Kinds mods)
    {
        for (INPUT** slot : {&v.mod_phase, &v.mod_freq, &v.mod_amp})
            maybe_bind(*slot, mods, 0.25);
    }

    // Runs once all modules exist, so a port can read a module made after its own.
    void connect(GENERATOR& patch)
    {
        // Guarantees a source for the sound output. When all words are zero, fill makes two
        // sequencers, this adds a VCO, and the output reads that VCO, the first candidate of
        // kValues.
        if (pools[VCO_K].empty())
            add_vco(patch);
        for (VCO* v : patch.vcos) {
            connect_oscillator(*v, kValues);
            for (INPUT** slot : {&v->mod_pwm, &v->alt_phase, &v->alt_freq, &v->alt_amp, &v->alt_pwm})
                maybe_bind(*slot, kValues, 0.1);
            // The base must be named, because a module inherits a separate source from each of its
            // input classes.
            v->INPUT::source = maybe_value(kValues, 0.4);
            v->INPUT_SYNC::source = maybe_sync(kPitches, 0.2);
        }
        for (SAMPLER* s : patch.samplers) {
            connect_oscillator(*s, kSamplerMods);
            s->INPUT::source = maybe_value(kPitches, 0.4);
            s->INPUT_GATE::source = maybe_gate(0.7);
            s->INPUT_SYNC::source = maybe_sync(kPitches, 0.3);
        }
        // Only keyboards are offered, so sequencers can't sync each other or themselves.
        for (SEQUENCER* s : patch.sequencers)
            s->INPUT_SYNC::source = maybe_sync({KEY_K}, 0.3);
        for (MIXER* m : patch.mixers)
            for (int i = pick(0, 6); i > 0; i--)
                if (OUTPUT* source = any(kChannels))
                    m->ajoute_en_entree(source, -1);
        for (VCA* a : patch.vcas) {
            a->INPUT::source = maybe_value(kAudio, 0.8);
            a->INPUT_GATE::source = maybe_gate(0.7);
        }
        for (PCF* f : patch.filters) {
            f->INPUT::source = maybe_value(kFilterIns, 0.9);
            for (INPUT** slot : {&f->mod_amp, &f->mod_freq, &f->mod_phase})
                maybe_bind(*slot, kFilterMods, 0.2);
            f->INPUT_GATE::source = maybe_gate(0.2);
            f->INPUT_SYNC::source = maybe_sync(kPitches, 0.2);
        }
        for (FORMANT_PCF* f : patch.formant_filters) {
            f->INPUT::source = maybe_value(kFilterIns, 0.8);
            f->INPUT_GATE::source = maybe_gate(0.2);
            f->INPUT_SYNC::source = maybe_sync(kPitches, 0.2);
        }
        for (PHASER* p : patch.phasers)
            p->INPUT::source = maybe_value(kFilterIns, 0.8);
        for (SFX_DELAY* d : patch.delays)
            d->INPUT::source = maybe_value(kFilterIns, 0.8);
        for (VARIABLE* v : patch.variables) {
            v->INPUT::source = maybe_value(kValues, 0.5);
            maybe_bind(v->assign, kValues, 0.6);
        }
        for (VALEUR* v : patch.valeurs)
            v->INPUT::source = maybe_value(kValues, 0.7);
        for (BASIC_OPERATION* op : patch.operations) {
            maybe_bind(op->in1, kValues, 0.9);
            maybe_bind(op->in2, kValues, 0.9);
            maybe_bind(op->in_if, kValues, 0.4);
        }
        // Mostly a mixer of what sounds, as patches end; now and then any value.
        auto* out = new SOUND_OUTPUT;
        // Without a mixer the chance is not drawn and the choice falls to kValues, which has at
        // least the VCO ensured above, so the source bound is never null.
        bind_input(out->in, !pools[MIXER_K].empty() && chance(0.8) ? any({MIXER_K}) : any(kValues));
        add_front(patch.sound_outputs, out);
    }

    const PATCH_CHOICES& choices;
    const SEED_CLOCK& clock;
    int depth;
    std::vector<OUTPUT*> pools[kKinds];
};

} // namespace

void make_random_patch(GENERATOR& patch, const PATCH_CHOICES& choices, const SEED_CLOCK& clock)
{
    MAKER(choices, clock, 0).fill(patch);
}

void make_random_patch(GENERATOR& patch, unsigned seed)
{
    // Sub-patches keep the clock for later loads: it outlives them.
    static const RENDER_CLOCK loading(0);
    SEEDED_CHOICES words(seed);
    // The wrapper refers to words instead of copying the twister; both last until the call
    // returns, which is as long as the maker needs them.
    make_random_patch(patch, PATCH_CHOICES(std::ref(words)), loading);
}
