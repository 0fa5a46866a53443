#include "host/midi_control.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "editor/effects_gui.h"
#include "editor/panel_kit.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/keyboard_notes.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_field.h"
#include "engine/swapped.h"
#include "engine/vca.h"
#include "engine/vco.h"

namespace {

using Step = float (*)(float);

// A knob's range and the drag rule that walks it upward: where the rule clamps, its limits; else the
// range of the table in docs/midi-bindings.md.
struct Ladder {
    float low;
    float high;
    Step up;
};

float one_more(float v) { return v + 1.0f; }
float one_degree_more(float v) { return phase_step(v, false); }
float level_step_up(float v) { return v + 0.05f; }
// The panel's sustain rule: silence, then 0.1 and on by hundredths.
float sustain_step_up(float v) { return v < 0.1f ? 0.1f : v + 0.01f; }
float tenth_more(float v) { return v + 0.1f; }
float cutoff_more(float v) { return static_cast<float>(cutoff_step_up(static_cast<int>(v))); }
// The effects' grids: a vowel every twentieth, a level by hundredths; the drag's own limits end the ladder.
constexpr float kNoLimit = std::numeric_limits<float>::max();
float vowel_more(float v) { return grid_step(v, true, kVowelSteps, -kNoLimit, kNoLimit); }
float hundredth_more(float v) { return grid_step(v, true, kLevelSteps, -kNoLimit, kNoLimit); }
// The mixer's knob turns a degree a step, kMixerDegrees to full volume.
float mixer_step_up(float v) { return static_cast<float>(std::lround(v * kMixerDegrees) + 1) / kMixerDegrees; }

const Ladder kFine{0.001f, 22050.0f, fine_step_up};
const Ladder kPulseWidth{0.001f, 1.0f, fine_step_up};
const Ladder kVolume{0.0f, 1.0f, volume_step_up};
const Ladder kPhase{-359.0f, 359.0f, one_degree_more};
const Ladder kTime{0.0f, 5000.0f, one_more};
const Ladder kSustain{0.0f, 1.0f, sustain_step_up};
const Ladder kLevel{0.0f, 1.0f, level_step_up};
const Ladder kCutoff{1.0f, 10000.0f, cutoff_more};
const Ladder kGain{-24.0f, 24.0f, tenth_more};
const Ladder kQ{0.001f, 20.0f, tenth_more};
const Ladder kSpeed{-4.0f, 4.0f, speed_step_up};
const Ladder kMixerVolume{0.0f, 1.0f, mixer_step_up};
const Ladder kVowel{0.0f, static_cast<float>(kVowels - 1), vowel_more};
const Ladder kMix{0.0f, 1.0f, hundredth_more};
const Ladder kPhaserFeedback{-kMostPhaserFeedback, kMostPhaserFeedback, hundredth_more};
const Ladder kDelayFeedback{0.0f, kDelayMostFeedback, hundredth_more};

// The position's place among `last` + 1 values reached, so that each position moves as many steps as the next.
size_t reached_index(size_t last, int position)
{
    return (last * static_cast<size_t>(position) + (MIDI_CONTROL::kPositions - 1) / 2) /
           (MIDI_CONTROL::kPositions - 1);
}

// The values a drag reaches from the low end up, then the high end itself, spread over the controller's
// positions so that each position moves the knob as many drag steps as the next.
void fill_values(MIDI_CONTROL& control, const Ladder& ladder)
{
    std::vector<float> reached{ladder.low};
    for (float v = ladder.up(ladder.low); v < ladder.high && v > reached.back(); v = ladder.up(v))
        reached.push_back(v);
    reached.push_back(ladder.high);
    for (int p = 0; p < MIDI_CONTROL::kPositions; p++)
        control.values[p] = reached[reached_index(reached.size() - 1, p)];
}

MIDI_CONTROL knob(float& field, const Ladder& ladder)
{
    MIDI_CONTROL control;
    control.knob = &field;
    fill_values(control, ladder);
    return control;
}

MIDI_CONTROL whole_knob(int& field, const Ladder& ladder)
{
    MIDI_CONTROL control;
    control.whole = &field;
    fill_values(control, ladder);
    return control;
}

MIDI_CONTROL button(int& field)
{
    MIDI_CONTROL control;
    control.button = &field;
    return control;
}

// A phaser's sweep knob, stepped in hertz by tenths of a decade as its drag: each position's field worked out
// here by the phaser's own setter, which the audio thread then only stores.
struct Sweep {
    const char* key;
    void (PHASER::*set)(double);
    float PHASER::*field;
    double low, high;
};

const Sweep kSweeps[] = {{"RATE", &PHASER::set_rate, &PHASER::lfo_inc, kLowestRate, kHighestRate},
                         {"MIN", &PHASER::set_min, &PHASER::delay_min, kLowestSweep, kHighestSweep},
                         {"MAX", &PHASER::set_max, &PHASER::delay_max, kLowestSweep, kHighestSweep}};

MIDI_CONTROL sweep_knob(PHASER& phaser, const Sweep& sweep)
{
    std::vector<double> reached{sweep.low};
    for (double v = decade_step(sweep.low, true, sweep.low, sweep.high); v < sweep.high;
         v = decade_step(v, true, sweep.low, sweep.high))
        reached.push_back(v);
    reached.push_back(sweep.high);
    MIDI_CONTROL control;
    control.knob = &(phaser.*sweep.field);
    PHASER scratch;
    for (int p = 0; p < MIDI_CONTROL::kPositions; p++) {
        (scratch.*sweep.set)(reached[reached_index(reached.size() - 1, p)]);
        control.values[p] = scratch.*sweep.field;
    }
    return control;
}

// The knobs and buttons of a module kind that controllers drive, by their keys in the patch file.
template <class M>
struct Knob {
    const char* key;
    float M::*field;
    const Ladder* ladder;
};

template <class M>
struct Button {
    const char* key;
    int M::*field;
};

const Knob<VCO> kVcoKnobs[] = {{"FREQ", &VCO::freq, &kFine},
                               {"AMOUNT", &VCO::amount, &kVolume},
                               {"PWM", &VCO::pwm, &kPulseWidth},
                               {"PHASE", &VCO::phase_offset, &kPhase}};
const Button<VCO> kVcoButtons[] = {{"POWER", &VCO::power}};
const Knob<VCA> kVcaKnobs[] = {{"ATTACK", &VCA::attack, &kTime},
                               {"DECAY", &VCA::decay, &kTime},
                               {"RELEASE", &VCA::release, &kTime},
                               {"SUSTAIN", &VCA::sustain, &kSustain}};
const Button<VCA> kVcaButtons[] = {{"BYPASS", &VCA::bypass}};
const Knob<PCF> kPcfKnobs[] = {
    {"AMOUNT", &PCF::amount, &kLevel}, {"GAIN", &PCF::gain, &kGain}, {"Q", &PCF::q, &kQ}};
const Button<PCF> kPcfButtons[] = {{"POWER", &PCF::power}, {"BYPASS", &PCF::bypass}};
const Knob<SAMPLER> kSamplerKnobs[] = {{"SPEED", &SAMPLER::speed, &kSpeed},
                                       {"VOLUME", &SAMPLER::volume, &kVolume},
                                       {"OFFSET", &SAMPLER::offset, &kPhase}};
const Button<SAMPLER> kSamplerButtons[] = {{"POWER", &SAMPLER::power}};
const Knob<FORMANT_PCF> kFormantKnobs[] = {{"VOWEL", &FORMANT_PCF::vowel, &kVowel},
                                           {"MIX", &FORMANT_PCF::mix, &kMix}};
const Button<FORMANT_PCF> kFormantButtons[] = {{"POWER", &FORMANT_PCF::power}, {"BYPASS", &FORMANT_PCF::bypass}};
const Knob<PHASER> kPhaserKnobs[] = {{"FEEDBACK", &PHASER::feedback, &kPhaserFeedback},
                                     {"DEPTH", &PHASER::depth, &kMix}};
const Button<PHASER> kPhaserButtons[] = {{"BYPASS", &PHASER::bypass}};
// Not the time: a new time swaps in a ring made for it, which the audio thread must not allocate.
const Knob<SFX_DELAY> kDelayKnobs[] = {{"FEEDBACK", &SFX_DELAY::feedback, &kDelayFeedback},
                                       {"MIX", &SFX_DELAY::mix, &kMix}};
const Knob<CONSTANTE> kConstanteKnobs[] = {{"VALUE", &CONSTANTE::constant, &kFine}};

template <class M, size_t K>
bool knob_in(M& module, const std::string& key, const Knob<M> (&knobs)[K], MIDI_CONTROL* out)
{
    for (const Knob<M>& k : knobs)
        if (key == k.key) {
            *out = knob(module.*k.field, *k.ladder);
            return true;
        }
    return false;
}

template <class M, size_t K, size_t B>
bool control_in(M& module, const std::string& key, const Knob<M> (&knobs)[K], const Button<M> (&buttons)[B],
                MIDI_CONTROL* out)
{
    if (knob_in(module, key, knobs, out))
        return true;
    for (const Button<M>& b : buttons)
        if (key == b.key) {
            *out = button(module.*b.field);
            return true;
        }
    return false;
}

// A mixer's channel volume V_00 to V_23, or its power.
bool mixer_control(MIXER& mixer, const std::string& key, MIDI_CONTROL* out)
{
    if (key == "POWER") {
        *out = button(mixer.power);
        return true;
    }
    for (int i = 0; i < kMixerChannels; i++)
        if (key == mixer_volume_key(i)) {
            *out = knob(mixer.volume[i], kMixerVolume);
            return true;
        }
    return false;
}

// The patch's own module of that name: a patch with one constant does not take it for any name here.
template <class M>
M* named(const std::vector<M*>& modules, const char* name)
{
    for (M* m : modules)
        if (std::strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}

// The control a module's key names; false for a key no controller drives, or a module the patch lacks.
bool control_of(GENERATOR& patch, const MIDI_BINDING& b, MIDI_CONTROL* out, bool* found_module)
{
    const char* name = b.module.c_str();
    *found_module = true;
    if (VCO* m = named(patch.vcos, name))
        return control_in(*m, b.knob, kVcoKnobs, kVcoButtons, out);
    if (VCA* m = named(patch.vcas, name))
        return control_in(*m, b.knob, kVcaKnobs, kVcaButtons, out);
    if (PCF* m = named(patch.filters, name)) {
        if (b.knob == "HICUT") {
            *out = whole_knob(m->hicut, kCutoff);
            return true;
        }
        return control_in(*m, b.knob, kPcfKnobs, kPcfButtons, out);
    }
    if (SAMPLER* m = named(patch.samplers, name))
        return control_in(*m, b.knob, kSamplerKnobs, kSamplerButtons, out);
    if (MIXER* m = named(patch.mixers, name))
        return mixer_control(*m, b.knob, out);
    if (SEQUENCER* m = named(patch.sequencers, name)) {
        if (b.knob != "PLAYING")
            return false;
        *out = button(m->playing);
        return true;
    }
    if (FORMANT_PCF* m = named(patch.formant_filters, name))
        return control_in(*m, b.knob, kFormantKnobs, kFormantButtons, out);
    if (PHASER* m = named(patch.phasers, name)) {
        for (const Sweep& s : kSweeps)
            if (b.knob == s.key) {
                *out = sweep_knob(*m, s);
                return true;
            }
        return control_in(*m, b.knob, kPhaserKnobs, kPhaserButtons, out);
    }
    if (SFX_DELAY* m = named(patch.delays, name))
        return knob_in(*m, b.knob, kDelayKnobs, out);
    if (CONSTANTE* m = named(patch.constantes, name))
        return knob_in(*m, b.knob, kConstanteKnobs, out);
    *found_module = false;
    return false;
}

} // namespace

std::string mixer_volume_key(int channel)
{
    char key[16];
    std::snprintf(key, sizeof key, "V_%02d", channel);
    return key;
}

std::vector<MIDI_CONTROL> bind_controls(GENERATOR& patch, const std::vector<MIDI_BINDING>& bindings,
                                        const std::string& path, std::vector<std::string>* messages)
{
    std::vector<MIDI_CONTROL> controls;
    for (const MIDI_BINDING& b : bindings) {
        MIDI_CONTROL control;
        bool found_module = false;
        if (control_of(patch, b, &control, &found_module)) {
            control.controller = b.controller;
            controls.push_back(control);
            continue;
        }
        const std::string what = path + ": [" + b.module + " " + b.knob + "] ";
        messages->push_back(what + (found_module ? "names no knob or button a controller drives"
                                                 : "names no module of the patch"));
    }
    return controls;
}

void apply_controller(std::vector<MIDI_CONTROL>& controls, int controller, int position)
{
    if (position < 0 || position >= MIDI_CONTROL::kPositions)
        return;
    for (MIDI_CONTROL& c : controls) {
        if (c.controller != controller)
            continue;
        if (c.knob) {
            store_shared(*c.knob, c.values[position]);
            continue;
        }
        if (c.whole) {
            store_shared(*c.whole, static_cast<int>(c.values[position]));
            continue;
        }
        const int side = position >= 64 ? 1 : 0;
        if (side != c.side)
            store_shared(*c.button, side);
        c.side = side;
    }
}

std::vector<MIDI_CONTROL> load_controls(GENERATOR& patch, const std::string& patch_path,
                                        std::vector<std::string>* messages)
{
    return bind_controls(patch, read_midi_bindings(patch_path, messages), patch_path + ".midi", messages);
}

namespace {

SWAPPED<std::vector<MIDI_CONTROL>> live_controls{new std::vector<MIDI_CONTROL>};
// 120 to 127 are the channel's mode messages, which drive no knob.
constexpr int kFirstModeController = 120;
// The count of live controller messages above the last one's number in the low byte; only the rendering
// thread stores it.
std::atomic<unsigned> live_moves{0};
constexpr unsigned kMoveNumberBits = 8;

} // namespace

void publish_live_controls(std::vector<MIDI_CONTROL> controls)
{
    live_controls.replace(new std::vector<MIDI_CONTROL>(std::move(controls)));
}

void apply_live_controller(int controller, int position)
{
    if (controller < 0 || controller >= kFirstModeController)
        return;
    apply_controller(live_controls.hold(), controller, position);
    live_controls.let_go();
    const unsigned count = (live_moves.load(std::memory_order_relaxed) >> kMoveNumberBits) + 1;
    live_moves.store(count << kMoveNumberBits | static_cast<unsigned>(controller), std::memory_order_release);
}

LIVE_MOVE last_live_move()
{
    const unsigned moves = live_moves.load(std::memory_order_acquire);
    return {moves >> kMoveNumberBits, static_cast<int>(moves & ((1u << kMoveNumberBits) - 1))};
}

void apply_live_input(GENERATOR& patch, const unsigned char* bytes, std::size_t size)
{
    apply_live_midi(patch, bytes, size);
    if (size >= 3 && (bytes[0] & 0xF0) == kMidiControl)
        apply_live_controller(bytes[1], bytes[2]);
}
