// The render plan's kernels against the modules' own steps, kind by kind: patches of one
// module under test fed by oscillators, every frame's float and the module's state equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/plan/render_plan.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_rand.h"
#include "engine/vca.h"
#include "engine/vco.h"

namespace {

std::uint32_t bits_of(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Numbers by their bits, so that NaNs compare too.
std::vector<std::uint64_t> bits_of(const std::vector<double>& numbers)
{
    std::vector<std::uint64_t> bits(numbers.size());
    std::memcpy(bits.data(), numbers.data(), numbers.size() * sizeof(double));
    return bits;
}

// A module's state beyond its output, as numbers to compare.
using STATE = std::function<std::vector<double>(GENERATOR&)>;

struct KERNEL_CASE {
    std::string name;
    // Adds the module under test and what feeds it; returns the module the output plays.
    std::function<OUTPUT*(GENERATOR&)> build;
    STATE state;
    // An edit while playing, made before the request numbered by its second argument.
    std::function<void(GENERATOR&, int)> edit = nullptr;
};

// Every frame's output through the plan, in uneven requests across block boundaries, then
// through the modules' steps from the same seed of the shared sequence; the state compared
// at the end of each request.
void expect_plan_as_steps(const KERNEL_CASE& c)
{
    SCOPED_TRACE(c.name);
    const auto make = [&c](GENERATOR& g) {
        auto* out = new SOUND_OUTPUT;
        bind_input(out->in, c.build(g));
        add_front(g.sound_outputs, out);
    };
    constexpr int kFrames = 9000;
    std::vector<int> sizes;
    for (int done = 0, size = 1; done < kFrames; done += size, size = (size * 7 + 3) % (3 * kBlockFrames) + 1)
        sizes.push_back(std::min(size, kFrames - done));
    GENERATOR planned;
    make(planned);
    RENDER_PLAN plan(planned);
    std::vector<float> frames(kFrames);
    std::vector<std::vector<double>> states;
    shared_srand(5);
    for (int request = 0, done = 0; request < static_cast<int>(sizes.size()); done += sizes[request++]) {
        if (c.edit)
            c.edit(planned, request);
        plan.render(&frames[done], sizes[request]);
        if (c.state)
            states.push_back(c.state(planned));
    }
    GENERATOR reference;
    make(reference);
    shared_srand(5);
    for (int request = 0, done = 0; request < static_cast<int>(sizes.size()); done += sizes[request++]) {
        if (c.edit)
            c.edit(reference, request);
        for (int i = done; i < done + sizes[request]; i++) {
            reference.evolue();
            ASSERT_EQ(bits_of(reference.value), bits_of(frames[i])) << "frame " << i;
        }
        if (c.state) {
            ASSERT_EQ(bits_of(c.state(reference)), bits_of(states[request])) << "frame " << done + sizes[request];
        }
    }
}

// Inputs: a saw at a quarter turn a frame comes back to exactly 0 every eighth frame; a
// mixer of two full sines goes past 1.
OUTPUT* saw_with_zeros(GENERATOR& g)
{
    auto* v = new VCO(0.8f, 11025.0f, WAVE_SAWTOOTH);
    add_front(g.vcos, v);
    return v;
}

OUTPUT* loud_sines(GENERATOR& g)
{
    auto* m = new MIXER;
    for (float freq : {440.0f, 663.0f}) {
        auto* v = new VCO(1.0f, freq, WAVE_SINE);
        add_front(g.vcos, v);
        m->ajoute_en_entree(v, -1);
    }
    add_front(g.mixers, m);
    return m;
}

// A module of one input added to its list, reading `input` (or nothing).
template <class T>
T* added(GENERATOR& g, std::vector<T*> GENERATOR::*list, T* module, OUTPUT* (*input)(GENERATOR&))
{
    if (input)
        module->INPUT::source = &input(g)->value;
    add_front(g.*list, module);
    return module;
}

KERNEL_CASE formant(const std::string& name, float vowel, float mix, int bypass, int power,
                    OUTPUT* (*input)(GENERATOR&))
{
    return {"formant filter, " + name,
            [=](GENERATOR& g) {
                auto* f = new FORMANT_PCF;
                f->vowel = vowel;
                f->mix = mix;
                f->bypass = bypass;
                f->power = power;
                f->value = 0.75f;
                return added(g, &GENERATOR::formant_filters, f, input);
            },
            [](GENERATOR& g) {
                const FORMANT_PCF& f = *g.formant_filters.front();
                return std::vector<double>(f.memory, f.memory + kFormantOrder);
            }};
}

KERNEL_CASE phaser(const std::string& name, double rate, double low, double high, float feedback, float depth,
                   int bypass, OUTPUT* (*input)(GENERATOR&))
{
    return {"phaser, " + name,
            [=](GENERATOR& g) {
                auto* p = new PHASER;
                p->set_rate(rate);
                p->set_min(low);
                p->set_max(high);
                p->feedback = feedback;
                p->depth = depth;
                p->bypass = bypass;
                return added(g, &GENERATOR::phasers, p, input);
            },
            [](GENERATOR& g) {
                const PHASER& p = *g.phasers.front();
                std::vector<double> state = {p.lfo_phase, p.feedback_mem};
                for (const PHASER::AllpassDelay& s : p.stages)
                    state.insert(state.end(), {s.a1, s.zm1});
                return state;
            }};
}

// Six modules of a kind side by side, more than a vector's lanes: of a mixer, of a saw that
// falls silent, of nothing, the last of itself; the output their sum. make(i) makes the i-th.
template <class T, class MAKE>
OUTPUT* six_side_by_side(GENERATOR& g, std::vector<T*> GENERATOR::*list, MAKE make)
{
    auto* sum = new MIXER;
    for (int i = 0; i < 6; i++) {
        T* m = added(g, list, make(i), i % 3 == 0 ? loud_sines : i % 3 == 1 ? saw_with_zeros : nullptr);
        if (i == 5)
            m->INPUT::source = &m->value;
        sum->ajoute_en_entree(m, -1);
    }
    add_front(g.mixers, sum);
    return sum;
}

// Six vowel filters side by side, one bypassed and one off now and then.
KERNEL_CASE vowels_side_by_side()
{
    return {"vowel filters side by side",
            [](GENERATOR& g) {
                return six_side_by_side(g, &GENERATOR::formant_filters, [](int i) {
                    auto* f = new FORMANT_PCF;
                    f->vowel = 0.9f * static_cast<float>(i);
                    f->mix = 1.0f - 0.15f * static_cast<float>(i);
                    f->value = 0.5f;
                    return f;
                });
            },
            [](GENERATOR& g) {
                std::vector<double> state;
                for (const FORMANT_PCF* f : g.formant_filters)
                    state.insert(state.end(), f->memory, f->memory + kFormantOrder);
                return state;
            },
            [](GENERATOR& g, int request) {
                g.formant_filters[1]->bypass = request % 5 == 2;
                g.formant_filters[3]->power = request % 7 != 3;
            }};
}

// Six phasers side by side, one bypassed now and then.
KERNEL_CASE phasers_side_by_side()
{
    return {"phasers side by side",
            [](GENERATOR& g) {
                return six_side_by_side(g, &GENERATOR::phasers, [](int i) {
                    const double rates[] = {0.5, 400.0, 3.0, 2.0, 7.0, 0.1};
                    auto* p = new PHASER;
                    p->set_rate(rates[i]);
                    p->set_min(100.0 + 300.0 * i);
                    p->set_max(4000.0 - 500.0 * i);
                    p->feedback = 0.9f - 0.3f * static_cast<float>(i);
                    p->depth = 0.25f * static_cast<float>(i);
                    return p;
                });
            },
            [](GENERATOR& g) {
                std::vector<double> state;
                for (const PHASER* p : g.phasers) {
                    state.insert(state.end(), {p->lfo_phase, p->feedback_mem});
                    for (const PHASER::AllpassDelay& s : p->stages)
                        state.insert(state.end(), {s.a1, s.zm1});
                }
                return state;
            },
            [](GENERATOR& g, int request) { g.phasers[1]->bypass = request % 5 == 2; }};
}

KERNEL_CASE delay(const std::string& name, float ms, float feedback, float mix, OUTPUT* (*input)(GENERATOR&))
{
    return {"delay, " + name,
            [=](GENERATOR& g) {
                auto* d = new SFX_DELAY;
                d->set_time(ms);
                d->feedback = feedback;
                d->mix = mix;
                return added(g, &GENERATOR::delays, d, input);
            },
            [](GENERATOR& g) {
                const DELAY_RING& ring = g.delays.front()->ring.hold();
                std::vector<double> state(ring.frames.begin(), ring.frames.end());
                state.push_back(ring.index);
                g.delays.front()->ring.let_go();
                return state;
            }};
}

OUTPUT* square(GENERATOR& g)
{
    auto* v = new VCO(1.0f, 1300.0f, WAVE_SQUARE);
    add_front(g.vcos, v);
    return v;
}

OUTPUT* sine(GENERATOR& g)
{
    auto* v = new VCO(0.9f, 310.0f, WAVE_SINE);
    add_front(g.vcos, v);
    return v;
}

const float* source(GENERATOR& g, OUTPUT* (*input)(GENERATOR&)) { return input ? &input(g)->value : nullptr; }

void bind(GENERATOR& g, INPUT*& slot, OUTPUT* (*input)(GENERATOR&))
{
    if (input)
        bind_input(slot, input(g));
}

KERNEL_CASE operation(int type, OUTPUT* (*a)(GENERATOR&), OUTPUT* (*b)(GENERATOR&), OUTPUT* (*c)(GENERATOR&))
{
    return {"operation row " + std::to_string(type), [=](GENERATOR& g) {
                auto* op = new BASIC_OPERATION;
                op->type = type;
                op->value = 0.25f;
                bind(g, op->in2, a);
                bind(g, op->in1, b);
                bind(g, op->in_if, c);
                add_front(g.operations, op);
                return op;
            },
            nullptr};
}

KERNEL_CASE variable(const std::string& name, OUTPUT* (*input)(GENERATOR&), OUTPUT* (*assign)(GENERATOR&))
{
    return {"variable, " + name,
            [=](GENERATOR& g) {
                auto* v = new VARIABLE(-0.5f);
                v->INPUT::source = source(g, input);
                bind(g, v->assign, assign);
                add_front(g.variables, v);
                return v;
            },
            [](GENERATOR& g) { return std::vector<double>{g.variables.front()->held}; }};
}

KERNEL_CASE probe(const std::string& name, OUTPUT* (*input)(GENERATOR&))
{
    return {"probe, " + name,
            [=](GENERATOR& g) {
                auto* p = new VALEUR;
                p->INPUT::source = source(g, input);
                add_front(g.valeurs, p);
                return p;
            },
            [](GENERATOR& g) { return std::vector<double>{g.valeurs.front()->shown}; }};
}

VCO* oscillator(GENERATOR& g, float amount, float freq, int wave, float offset)
{
    auto* v = new VCO(amount, freq, static_cast<type_generateur>(wave));
    v->phase_offset = offset;
    add_front(g.vcos, v);
    return v;
}

MIXER* mixer_of(GENERATOR& g, std::initializer_list<OUTPUT*> inputs)
{
    auto* mixer = new MIXER;
    add_front(g.mixers, mixer);
    for (OUTPUT* o : inputs)
        mixer->ajoute_en_entree(o, -1);
    return mixer;
}

// Oscillators reading one another one frame late, as FM patches feed back: carrier and
// modulator pairs through their phase inputs, in both orders of the list, some not sines,
// one switched off; an oscillator modulating its own frequency; a ring of three, played by
// a keyboard and synced by it.
OUTPUT* feedback_oscillators(GENERATOR& g)
{
    auto* mixer = new MIXER;
    add_front(g.mixers, mixer);
    for (int k = 0; k < 8; k++) {
        const float shift = static_cast<float>(k);
        VCO* carrier = oscillator(g, 0.8f, 200.0f + 37.0f * shift, WAVE_SINE, 0.4f + 0.1f * shift);
        VCO* modulator = oscillator(g, 0.5f + 0.05f * shift, 300.0f + 53.0f * shift,
                                    k % 3 == 2 ? WAVE_TRIANGLE : WAVE_SINE, -0.7f);
        if (k % 2)
            std::swap(g.vcos[0], g.vcos[1]);
        bind_input(carrier->mod_phase, modulator);
        bind_input(modulator->mod_phase, carrier);
        modulator->power = k != 5;
        mixer->ajoute_en_entree(carrier, -1);
    }
    VCO* itself = oscillator(g, 0.9f, 880.0f, WAVE_SINE, 0.0f);
    bind_input(itself->mod_freq, itself);
    mixer->ajoute_en_entree(itself, -1);
    auto* keys = new KEYBOARD;
    add_front(g.keyboards, keys);
    VCO* ring[3];
    for (int k = 0; k < 3; k++)
        ring[k] = oscillator(g, 0.7f, 1.0f + static_cast<float>(k), k == 1 ? WAVE_PULSE : WAVE_SINE, 1.5f);
    for (int k = 0; k < 3; k++) {
        ring[k]->INPUT::source = &keys->value;
        bind_input(ring[k]->mod_phase, ring[(k + 1) % 3]);
    }
    ring[0]->INPUT_SYNC::source = &keys->pulse;
    bind_input(ring[2]->mod_amp, ring[0]);
    mixer->ajoute_en_entree(ring[2], -1);
    return mixer;
}

// The case's module reading its own output, one frame late, instead of its input.
template <class T>
KERNEL_CASE reading_itself(KERNEL_CASE c)
{
    const auto build = c.build;
    c.name += ", reading itself";
    c.build = [build](GENERATOR& g) {
        auto* m = static_cast<T*>(build(g));
        m->INPUT::source = &m->value;
        m->value = 0.375f;
        return m;
    };
    return c;
}

// The case's phaser fed back through a low-pass filter of its output and a mixer of the filter and
// a sine: the three step together frame by frame. Bypassed now and then.
KERNEL_CASE phaser_through_a_filter(KERNEL_CASE c)
{
    const auto build = c.build;
    c.name += ", fed back through a filter";
    c.build = [build](GENERATOR& g) {
        auto* m = static_cast<PHASER*>(build(g));
        auto* f = new PCF;
        f->INPUT::source = &m->value;
        f->type = FILTER_LOWPASS;
        f->hicut = 2000;
        f->bypass = 0;
        add_front(g.filters, f);
        m->INPUT::source = &mixer_of(g, {f, sine(g)})->value;
        return m;
    };
    c.edit = [](GENERATOR& g, int request) { g.phasers.front()->bypass = request % 4 == 1; };
    return c;
}

// An operation of its own output (a) and a sine (b).
KERNEL_CASE operation_of_itself(int type)
{
    return {"operation row " + std::to_string(type) + " of itself", [type](GENERATOR& g) {
                auto* op = new BASIC_OPERATION;
                op->type = type;
                op->value = 0.5f;
                bind_input(op->in2, op);
                bind(g, op->in1, sine);
                add_front(g.operations, op);
                return op;
            },
            nullptr};
}

// A mixer of its own output and of other channels, stepped in a frame group: now and then a
// channel is muted, a volume turned or the mixer switched off, between requests.
KERNEL_CASE mixer_of_itself(const std::string& name, std::function<std::vector<OUTPUT*>(GENERATOR&)> others)
{
    return {"mixer of itself, " + name,
            [=](GENERATOR& g) {
                MIXER* m = mixer_of(g, {});
                for (OUTPUT* o : others(g))
                    m->ajoute_en_entree(o, -1);
                m->ajoute_en_entree(m, -1);
                m->value = 0.375f;
                return m;
            },
            nullptr,
            [](GENERATOR& g, int request) {
                MIXER& m = *g.mixers.front();
                m.mute[0] = request % 4 == 1 ? 1.0f : 0.0f;
                m.volume[m.channel_count - 1] = request % 3 == 2 ? 0.5f : 0.9f;
                m.power = request % 9 != 4;
            }};
}

class PlanKernels : public testing::Test {
protected:
    static void SetUpTestSuite() { fill_NOTE2FREQ(); }
};

} // namespace

TEST_F(PlanKernels, EffectsRenderAsTheirSteps)
{
    const KERNEL_CASE cases[] = {
        formant("vowel a, silences", 0.0f, 1.0f, 0, 1, saw_with_zeros),
        formant("vowel i between whole numbers, half mixed", 2.7f, 0.5f, 0, 1, loud_sines),
        formant("vowel past u", 9.0f, 0.3f, 0, 1, saw_with_zeros),
        formant("vowel below a", -3.0f, 1.0f, 0, 1, loud_sines),
        formant("bypassed past 1", 1.0f, 1.0f, 1, 1, loud_sines),
        formant("off", 1.0f, 1.0f, 0, 0, loud_sines),
        formant("no input", 3.0f, 1.0f, 0, 1, nullptr),
        vowels_side_by_side(),
        phaser("the defaults", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 0, loud_sines),
        phaser("fast sweep wrapping often", 400.0, 50.0, 5000.0, 0.95f, 0.5f, 0, saw_with_zeros),
        phaser("depth 0", 3.0, 200.0, 900.0, 0.3f, 0.0f, 0, loud_sines),
        phaser("lowest above highest", 2.0, 3000.0, 100.0, -0.8f, 1.0f, 0, loud_sines),
        phaser("bypassed", 2.0, 440.0, 1600.0, 0.7f, 1.0f, 1, loud_sines),
        phaser("no input", 2.0, 440.0, 1600.0, 0.7f, 1.0f, 0, nullptr),
        phasers_side_by_side(),
        reading_itself<FORMANT_PCF>(formant("vowel o", 3.0f, 0.8f, 0, 1, nullptr)),
        reading_itself<FORMANT_PCF>(formant("bypassed", 3.0f, 0.8f, 1, 1, nullptr)),
        reading_itself<PHASER>(phaser("the defaults", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 0, nullptr)),
        reading_itself<PHASER>(phaser("bypassed", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 1, nullptr)),
        phaser_through_a_filter(phaser("fast sweep", 40.0, 100.0, 3000.0, 0.8f, 0.7f, 0, nullptr)),
        delay("a ring shorter than a block", 1.0f, 0.6f, 0.4f, loud_sines),
        delay("no input", 5.0f, 0.6f, 0.4f, nullptr),
        reading_itself<SFX_DELAY>(delay("a ring shorter than a block", 1.0f, 0.9f, 0.7f, nullptr)),
        reading_itself<SFX_DELAY>(delay("a ring of three blocks", 4.4f, -0.5f, 1.0f, nullptr)),
    };
    for (const KERNEL_CASE& c : cases)
        expect_plan_as_steps(c);
}

TEST_F(PlanKernels, ValuesRenderAsTheirSteps)
{
    std::vector<KERNEL_CASE> cases = {
        variable("assigned by a square", sine, square),
        variable("no assignment", sine, nullptr),
        variable("no input", nullptr, square),
        probe("of a sine", sine),
        probe("no input", nullptr),
        operation(3, sine, nullptr, square),
        operation(1, nullptr, sine, nullptr),
        reading_itself<VARIABLE>(variable("assigned by a square", nullptr, square)),
        reading_itself<VALEUR>(probe("", nullptr)),
        operation_of_itself(1),
        operation_of_itself(4),
        mixer_of_itself("a sine and a square", [](GENERATOR& g) { return std::vector<OUTPUT*>{sine(g), square(g)}; }),
        mixer_of_itself("alone", [](GENERATOR&) { return std::vector<OUTPUT*>{}; }),
    };
    // Every row, past the table's ends too, dividing by the saw's zeros.
    for (int type = -1; type <= 18; type++)
        cases.push_back(operation(type, sine, saw_with_zeros, square));
    cases.push_back(operation(17, square, sine, nullptr));
    for (const KERNEL_CASE& c : cases)
        expect_plan_as_steps(c);
}

// Noises in the loops, drawing in turn: a white noise and a sine modulating each other's
// frequency, a random-sign noise modulating its own, the sine between them in the list, and a
// white noise with no input, whose draws come between theirs.
OUTPUT* noises_fed_back(GENERATOR& g)
{
    VCO* white = oscillator(g, 0.8f, 9000.0f, WAVE_WHITE_NOISE, 0.0f);
    VCO* sine = oscillator(g, 0.6f, 300.0f, WAVE_SINE, 0.2f);
    VCO* zeb = oscillator(g, 0.9f, 5000.0f, WAVE_ZEB_NOISE, 0.0f);
    VCO* free_white = oscillator(g, 0.5f, 7000.0f, WAVE_WHITE_NOISE, 0.0f);
    bind_input(white->mod_freq, sine);
    bind_input(sine->mod_freq, white);
    bind_input(zeb->mod_freq, zeb);
    return mixer_of(g, {white, zeb, free_white});
}

TEST_F(PlanKernels, OscillatorsFedBackRenderAsTheirSteps)
{
    const STATE phases = [](GENERATOR& g) {
        std::vector<double> state;
        for (const VCO* v : g.vcos)
            state.insert(state.end(), {v->value, v->phase});
        return state;
    };
    const KERNEL_CASE cases[] = {
        {"oscillators fed back", feedback_oscillators, phases},
        {"noises fed back", noises_fed_back, phases},
    };
    for (const KERNEL_CASE& c : cases)
        expect_plan_as_steps(c);
}

// A sub-patch of g whose output is a mixer, which plays() adds to.
GENERATOR* sub_patch(GENERATOR& g)
{
    auto* sub = new GENERATOR;
    auto* out = new SOUND_OUTPUT;
    bind_input(out->in, mixer_of(*sub, {}));
    add_front(sub->sound_outputs, out);
    add_front(g.generators, sub);
    return sub;
}

void plays(GENERATOR& sub, OUTPUT* sound) { sub.mixers.front()->ajoute_en_entree(sound, -1); }

// An oscillator of g swept in frequency by another.
VCO* swept(GENERATOR& g, float amount, float freq, int wave, VCO* sweep)
{
    VCO* v = oscillator(g, amount, freq, wave, 0.0f);
    bind_input(v->mod_freq, sweep);
    return v;
}

// Noises beside sub-patches that hold noises, all drawing frame by frame in the kind order:
// a free white noise, a random-sign noise swept by a sine, a sub-patch with a swept white
// noise and a free random-sign one, and a sub-patch of a sub-patch with a random-sign noise
// swept by a square. With `fed_back`, a white noise also reads, through a mixer, what it and
// the others drew, so that its wraps follow their draws.
OUTPUT* noises_and_sub_patches(GENERATOR& g, bool fed_back)
{
    VCO* free_white = oscillator(g, 0.5f, 7000.0f, WAVE_WHITE_NOISE, 0.0f);
    VCO* swept_zeb = swept(g, 0.9f, 5000.0f, WAVE_ZEB_NOISE, oscillator(g, 0.7f, 300.0f, WAVE_SINE, 0.0f));
    GENERATOR* first = sub_patch(g);
    plays(*first, swept(*first, 0.8f, 9000.0f, WAVE_WHITE_NOISE, oscillator(*first, 0.6f, 200.0f, WAVE_SINE, 0.3f)));
    plays(*first, oscillator(*first, 0.4f, 11000.0f, WAVE_ZEB_NOISE, 0.0f));
    GENERATOR* second = sub_patch(g);
    GENERATOR* deep = sub_patch(*second);
    plays(*deep, swept(*deep, 0.3f, 3000.0f, WAVE_ZEB_NOISE, oscillator(*deep, 0.5f, 150.0f, WAVE_SQUARE, 0.0f)));
    plays(*second, deep);
    MIXER* sum = mixer_of(g, {free_white, swept_zeb, first, second});
    if (fed_back) {
        VCO* reading = oscillator(g, 0.6f, 6000.0f, WAVE_WHITE_NOISE, 0.0f);
        bind_input(reading->mod_freq, sum);
        sum->ajoute_en_entree(reading, -1);
    }
    return sum;
}

// Every oscillator's output and phase, in the patch and its sub-patches.
std::vector<double> oscillators_within(GENERATOR& g)
{
    std::vector<double> state;
    for (const VCO* v : g.vcos)
        state.insert(state.end(), {v->value, v->phase, v->white_noise_level, v->zeb_noise_level});
    for (GENERATOR* sub : g.generators) {
        const std::vector<double> inner = oscillators_within(*sub);
        state.insert(state.end(), inner.begin(), inner.end());
    }
    return state;
}

TEST_F(PlanKernels, NoisesAndSubPatchesDrawInTheReferenceOrder)
{
    const KERNEL_CASE cases[] = {
        {"noises and sub-patches holding noises", [](GENERATOR& g) { return noises_and_sub_patches(g, false); },
         oscillators_within},
        {"the same with a noise reading their sum", [](GENERATOR& g) { return noises_and_sub_patches(g, true); },
         oscillators_within},
    };
    for (const KERNEL_CASE& c : cases)
        expect_plan_as_steps(c);
}

// A sample player gated by a keyboard and an envelope on the same gate, looping when the plan
// is built, turned to one-shots that close the gate (and back) while playing; the gate reopens
// now and then.
OUTPUT* looping_sampler(GENERATOR& g)
{
    auto* keys = new KEYBOARD;
    keys->gate = 1;
    add_front(g.keyboards, keys);
    auto* player = new SAMPLER;
    player->play_mode = 2;
    player->speed = 0.7f;
    std::vector<std::int16_t> frames(2 * 40);
    for (size_t i = 0; i < frames.size(); i++)
        frames[i] = static_cast<std::int16_t>(i * 797 % 20000 - 10000);
    player->data.replace(new SAMPLE_DATA{frames, 40});
    player->INPUT_GATE::source = &keys->gate;
    add_front(g.samplers, player);
    auto* envelope = new VCA;
    envelope->INPUT::source = &sine(g)->value;
    envelope->INPUT_GATE::source = &keys->gate;
    add_front(g.vcas, envelope);
    auto* mixer = new MIXER;
    add_front(g.mixers, mixer);
    mixer->ajoute_en_entree(player, -1);
    mixer->ajoute_en_entree(envelope, -1);
    return mixer;
}

void turn_to_one_shots(GENERATOR& g, int request)
{
    // Forward and backward loops, then forward and backward one-shots, a few requests each.
    if (request % 6 == 2)
        g.samplers.front()->play_mode = request / 6 % 4;
    if (request % 5 == 0)
        g.keyboards.front()->gate = 1;
}

// A white noise beside a sub-patch of a sub-patch whose oscillator is turned into a noise
// and back while playing, the noise's draws then interleaving with the other's.
OUTPUT* noise_and_nested_oscillator(GENERATOR& g)
{
    auto* inner = new GENERATOR;
    VCO* turned = oscillator(*inner, 0.6f, 3000.0f, WAVE_SINE, 0.0f);
    auto* inner_out = new SOUND_OUTPUT;
    bind_input(inner_out->in, turned);
    add_front(inner->sound_outputs, inner_out);
    auto* outer = new GENERATOR;
    add_front(outer->generators, inner);
    auto* outer_out = new SOUND_OUTPUT;
    bind_input(outer_out->in, inner);
    add_front(outer->sound_outputs, outer_out);
    add_front(g.generators, outer);
    auto* mixer = new MIXER;
    add_front(g.mixers, mixer);
    mixer->ajoute_en_entree(oscillator(g, 0.5f, 5000.0f, WAVE_WHITE_NOISE, 0.0f), -1);
    mixer->ajoute_en_entree(outer, -1);
    return mixer;
}

void turn_to_noise(GENERATOR& g, int request)
{
    if (request % 7 == 3) {
        VCO* v = g.generators.front()->generators.front()->vcos.front();
        v->type = v->type == WAVE_SINE ? WAVE_WHITE_NOISE : WAVE_SINE;
    }
}

TEST_F(PlanKernels, EditsThatChangeWhatThePlanJoinedRenderAsTheSteps)
{
    const KERNEL_CASE cases[] = {
        {"a looping sample player turned to a one-shot", looping_sampler, nullptr, turn_to_one_shots},
        {"a sub-patch's oscillator turned into a noise", noise_and_nested_oscillator, nullptr, turn_to_noise},
    };
    for (const KERNEL_CASE& c : cases)
        expect_plan_as_steps(c);
}

// A player of a short sample, in a play mode, on a gate (or none).
SAMPLER* player(GENERATOR& g, int mode, int* gate)
{
    auto* p = new SAMPLER;
    p->play_mode = mode;
    p->speed = 0.7f;
    p->value = 0.25f;
    std::vector<std::int16_t> frames(2 * 40);
    for (size_t i = 0; i < frames.size(); i++)
        frames[i] = static_cast<std::int16_t>(i * 797 % 20000 - 10000);
    p->data.replace(new SAMPLE_DATA{frames, 40});
    p->INPUT_GATE::source = gate;
    add_front(g.samplers, p);
    return p;
}

// A sequencer of short steps: notes, rests, bypassed steps and lengths past the step.
SEQUENCER* fast_sequencer(GENERATOR& g)
{
    auto* s = new SEQUENCER;
    s->partition.divider[0] = s->divider = 400.0f;
    s->partition.nbr_step[0] = 7;
    for (int step = 0; step < kSteps; step++) {
        s->partition.length[0][step] = 0.3f * static_cast<float>(step % 5);
        s->partition.note[0][step] = step % 3 == 2 ? 0 : step % 12;
        s->partition.bypass[0][step] = step % 4 == 3;
    }
    add_front(g.sequencers, s);
    return s;
}

// What the players and sequencers hold between frames.
std::vector<double> players_and_steps(GENERATOR& g)
{
    std::vector<double> state;
    for (const SAMPLER* p : g.samplers)
        state.insert(state.end(), {p->position, p->value});
    for (const SEQUENCER* s : g.sequencers)
        state.insert(state.end(), {s->counter, static_cast<double>(s->step), static_cast<double>(s->gate)});
    for (const KEYBOARD* k : g.keyboards)
        state.insert(state.end(), {static_cast<double>(k->gate), static_cast<double>(k->pulse)});
    return state;
}

// A one-shot player with no gate plays nothing: it keeps its word.
OUTPUT* one_shot_without_gate(GENERATOR& g)
{
    SAMPLER* p = player(g, 0, nullptr);
    bind_input(p->mod_amp, sine(g));
    return p;
}

// A one-shot player closing a sequencer's gate, a looping player of that gate before it in
// the list, an envelope on the gate, and a player with no gate in a loop with the closer.
OUTPUT* players_closing_a_sequencer_gate(GENERATOR& g)
{
    SEQUENCER* s = fast_sequencer(g);
    SAMPLER* closer = player(g, 1, &s->gate);
    SAMPLER* reader = player(g, 2, &s->gate);
    SAMPLER* gateless = player(g, 0, nullptr);
    bind_input(closer->mod_amp, gateless);
    bind_input(gateless->mod_freq, closer);
    reader->INPUT::source = &s->value;
    auto* envelope = new VCA;
    envelope->INPUT::source = &sine(g)->value;
    envelope->INPUT_GATE::source = &s->gate;
    add_front(g.vcas, envelope);
    return mixer_of(g, {closer, reader, envelope, s});
}

// Two one-shots closing a keyboard's gate, which the edits reopen and pulse now and then; a
// sequencer synced by the keyboard.
OUTPUT* players_closing_a_keyboard_gate(GENERATOR& g)
{
    auto* keys = new KEYBOARD;
    keys->gate = 1;
    add_front(g.keyboards, keys);
    SAMPLER* forward = player(g, 0, &keys->gate);
    SAMPLER* backward = player(g, 1, &keys->gate);
    backward->INPUT_SYNC::source = &keys->pulse;
    SEQUENCER* s = fast_sequencer(g);
    s->INPUT_SYNC::source = &keys->pulse;
    return mixer_of(g, {forward, backward, s, keys});
}

// One-shots closing a keyboard's gate and the gate of a sequencer the keyboard syncs; the
// keyboard's player plays at the sequencer's pitch, so that the two drivers step together.
OUTPUT* players_closing_two_drivers_gates(GENERATOR& g)
{
    auto* keys = new KEYBOARD;
    keys->gate = 1;
    add_front(g.keyboards, keys);
    SEQUENCER* s = fast_sequencer(g);
    s->INPUT_SYNC::source = &keys->pulse;
    SAMPLER* on_keys = player(g, 0, &keys->gate);
    on_keys->INPUT::source = &s->value;
    SAMPLER* on_steps = player(g, 1, &s->gate);
    return mixer_of(g, {on_keys, on_steps, s, keys});
}

// A sequencer synced by a keyboard whose note and pulse the edits change.
OUTPUT* synced_sequencer(GENERATOR& g)
{
    auto* keys = new KEYBOARD;
    add_front(g.keyboards, keys);
    SEQUENCER* s = fast_sequencer(g);
    s->INPUT_SYNC::source = &keys->pulse;
    return mixer_of(g, {s, keys});
}

void press_keys(GENERATOR& g, int request)
{
    KEYBOARD* keys = g.keyboards.front();
    if (request % 4 == 1) {
        keys->TRIG();
        keys->pending = 1;
        keys->note = request % 12;
    }
}

TEST_F(PlanKernels, PitchSourcesAndPlayersRenderAsTheirSteps)
{
    const KERNEL_CASE cases[] = {
        {"a one-shot player with no gate", one_shot_without_gate, players_and_steps},
        {"players closing a sequencer's gate", players_closing_a_sequencer_gate, players_and_steps},
        {"players closing a keyboard's gate", players_closing_a_keyboard_gate, players_and_steps, press_keys},
        {"a sequencer synced by a keyboard", synced_sequencer, players_and_steps, press_keys},
        {"players closing the gates of a keyboard and a sequencer it syncs", players_closing_two_drivers_gates,
         players_and_steps, press_keys},
    };
    for (const KERNEL_CASE& c : cases)
        expect_plan_as_steps(c);
}

// An oscillator and an operation that read each other are stepped together; both read a
// constant, the oscillator its frame before, the operation the frame itself. Edits change the
// constant between blocks, so that for one frame the two read different values of its word.
OUTPUT* loop_reading_a_constant(GENERATOR& g)
{
    auto* constant = new CONSTANTE(0.5f);
    add_front(g.constantes, constant);
    VCO* v = oscillator(g, 0.7f, 440.0f, WAVE_SINE, 0.0f);
    auto* op = new BASIC_OPERATION;
    op->type = 1;
    bind_input(op->in1, v);
    bind_input(op->in2, constant);
    add_front(g.operations, op);
    bind_input(v->mod_amp, op);
    bind_input(v->mod_freq, constant);
    return op;
}

void change_constant(GENERATOR& g, int request)
{
    if (request % 3 == 1)
        g.constantes.front()->constant = static_cast<float>(request % 7) * 0.25f;
}

TEST_F(PlanKernels, FrameGroupsReadOutsideWordsAsTheStepsDo)
{
    expect_plan_as_steps({"a loop reading a constant", loop_reading_a_constant, nullptr, change_constant});
}
