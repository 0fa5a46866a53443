// The render plan against the module-by-module reference: every frame's 16-bit sample equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/keyboard_notes.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/numeric.h"
#include "engine/pcf.h"
#include "engine/plan/render_plan.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_rand.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "random_patch.h"

namespace {

std::int16_t to_pcm(float v)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(trunc_i32(static_cast<double>(v) * 32767.0)));
}

// The shared rand() is part of the output; sequencers reseed it when they are built.
std::vector<std::int16_t> render_reference(GENERATOR& patch, int frames, unsigned seed)
{
    shared_srand(seed);
    std::vector<std::int16_t> out(frames);
    for (int i = 0; i < frames; i++) {
        patch.evolue();
        out[i] = to_pcm(patch.value);
    }
    return out;
}

// Uneven requests, shorter and longer than a block, as callbacks of any buffer size make
// them: `request(done, size)` for each, up to `frames` in all or the first fatal failure.
constexpr int kLongestRequest = 3 * kBlockFrames;

template <class REQUEST>
void in_requests(int frames, REQUEST request)
{
    for (int done = 0, size = 1; done < frames && !testing::Test::HasFatalFailure();
         done += size, size = (size * 7 + 3) % kLongestRequest + 1) {
        size = std::min(size, frames - done);
        request(done, size);
    }
}

std::vector<std::int16_t> render_planned(GENERATOR& patch, int frames, unsigned seed)
{
    RENDER_PLAN plan(patch);
    shared_srand(seed);
    std::vector<std::int16_t> out(frames);
    float block[kLongestRequest];
    in_requests(frames, [&](int done, int size) {
        plan.render(block, size);
        for (int i = 0; i < size; i++)
            out[done + i] = to_pcm(block[i]);
    });
    return out;
}

// The patch's sound output, reading `source`.
void add_output(GENERATOR& patch, OUTPUT* source)
{
    auto* out = new SOUND_OUTPUT;
    bind_input(out->in, source);
    add_front(patch.sound_outputs, out);
}

std::uint32_t bits_of(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void expect_same_frames(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& planned,
                        const std::string& what)
{
    ASSERT_EQ(reference.size(), planned.size());
    for (size_t i = 0; i < reference.size(); i++)
        ASSERT_EQ(reference[i], planned[i]) << what << ", frame " << i;
}

std::vector<std::string> patches_in(const std::string& folder)
{
    std::vector<std::string> paths;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zsy") == 0)
                paths.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    return paths;
}

class RenderPlan : public testing::Test {
protected:
    static void SetUpTestSuite() { fill_NOTE2FREQ(); }
};

} // namespace

TEST_F(RenderPlan, ProjectAndBenchmarkPatchesRenderAsTheReference)
{
    std::vector<std::string> paths = patches_in("ZSY");
    const std::vector<std::string> bench = patches_in("bench/patches");
    paths.insert(paths.end(), bench.begin(), bench.end());
    ASSERT_GE(paths.size(), 12u);
    for (const std::string& path : paths) {
        GENERATOR reference(path.c_str());
        GENERATOR planned(path.c_str());
        constexpr int kFrames = 3 * 44100;
        expect_same_frames(render_reference(reference, kFrames, 7), render_planned(planned, kFrames, 7), path);
    }
}

TEST_F(RenderPlan, RandomPatchesRenderAsTheReference)
{
    constexpr int kPatches = 300;
    constexpr int kFrames = 8000;
    int sounding = 0;
    for (unsigned seed = 1; seed <= kPatches; seed++) {
        GENERATOR reference;
        GENERATOR planned;
        make_random_patch(reference, seed);
        make_random_patch(planned, seed);
        const std::vector<std::int16_t> want = render_reference(reference, kFrames, seed);
        expect_same_frames(want, render_planned(planned, kFrames, seed), "random patch " + std::to_string(seed));
        sounding += std::any_of(want.begin(), want.end(), [&](std::int16_t v) { return v != want.back(); });
    }
    // Many random patches make a changing sound, so the comparison is not of silences only.
    EXPECT_GT(sounding, kPatches / 3);
}

// Notes played between requests, as the live input plays them: the keyboards' gates open
// and close, their pulses sync sequencers, oscillators and players, and reopen the gates that
// one-shot players closed.
TEST_F(RenderPlan, RandomPatchesPlayedByNotesRenderAsTheReference)
{
    constexpr int kPatches = 100;
    constexpr int kFrames = 6000;
    const auto play = [](GENERATOR& patch, MIDI_VOICE& voice, int request) {
        if (request % 3 == 0)
            apply_note_on(patch, voice, 30 + request * 7 % 60);
        else if (request % 7 == 1)
            apply_note_off(patch, voice, -1);
    };
    for (unsigned seed = 1; seed <= kPatches; seed++) {
        GENERATOR reference;
        GENERATOR planned;
        make_random_patch(reference, seed);
        make_random_patch(planned, seed);
        std::vector<std::int16_t> want(kFrames);
        MIDI_VOICE voice;
        int request = 0;
        shared_srand(seed);
        in_requests(kFrames, [&](int done, int size) {
            play(reference, voice, request++);
            for (int i = done; i < done + size; i++) {
                reference.evolue();
                want[i] = to_pcm(reference.value);
            }
        });
        RENDER_PLAN plan(planned);
        std::vector<std::int16_t> got(kFrames);
        voice = MIDI_VOICE();
        request = 0;
        shared_srand(seed);
        float block[kLongestRequest];
        in_requests(kFrames, [&](int done, int size) {
            play(planned, voice, request++);
            plan.render(block, size);
            for (int i = 0; i < size; i++)
                got[done + i] = to_pcm(block[i]);
        });
        expect_same_frames(want, got, "random patch " + std::to_string(seed) + " played by notes");
    }
}

// Filters at one depth in every grouping the kernels make (eight to a vector, pairs, one
// alone), some passing their input through, some inputs silent at times: every filter's own
// output and memory equal the reference's at the end of each request.
TEST_F(RenderPlan, FilterBanksRenderAsTheReference)
{
    for (int n : {3, 8, 13, 17})
        for (bool silences : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (silences ? " filters, silent frames" : " filters"));
            const auto build = [n, silences](GENERATOR& g) {
                std::mt19937 random(static_cast<unsigned>(2 * n + silences));
                const auto between = [&random](float low, float high) {
                    return std::uniform_real_distribution<float>(low, high)(random);
                };
                for (int i = 0; i < n; i++) {
                    // A saw at a quarter turn a sample comes back to exactly 0 every eighth frame.
                    auto* v = silences ? new VCO(0.8f, 11025.0f, WAVE_SAWTOOTH)
                                       : new VCO(0.8f, 300.0f + 97.0f * static_cast<float>(i), WAVE_PULSE);
                    g.vcos.push_back(v);
                    auto* f = new PCF;
                    f->INPUT::source = &v->value;
                    f->type = std::uniform_int_distribution<int>(silences ? -1 : 1, silences ? 8 : 7)(random);
                    f->bypass = 0;
                    f->hicut = static_cast<int>(between(50.0f, 15000.0f));
                    f->q = between(0.2f, 9.0f);
                    f->gain = between(-12.0f, 12.0f);
                    f->mix = between(0.0f, 1.0f);
                    f->amount = between(-1.0f, 1.0f);
                    g.filters.push_back(f);
                }
                add_output(g, g.filters.front());
            };
            GENERATOR reference;
            GENERATOR planned;
            build(reference);
            build(planned);
            RENDER_PLAN plan(planned);
            float block[kLongestRequest];
            in_requests(6000, [&](int done, int size) {
                plan.render(block, size);
                for (int i = 0; i < size; i++)
                    reference.evolue();
                for (int k = 0; k < n; k++) {
                    const PCF& want = *reference.filters[k];
                    const PCF& got = *planned.filters[k];
                    ASSERT_EQ(bits_of(want.value), bits_of(got.value)) << "filter " << k << ", frame " << done + size;
                    ASSERT_EQ(want.y1, got.y1) << "filter " << k << ", frame " << done + size;
                    ASSERT_EQ(want.x2, got.x2) << "filter " << k << ", frame " << done + size;
                }
            });
        }
}

// A filter read both right after it and at the end of a longer chain: it waits for the
// further reader no longer than the nearer one lets it.
TEST_F(RenderPlan, FiltersReadAtSeveralDepthsRenderAsTheReference)
{
    const auto build = [](GENERATOR& g) {
        auto* saw = new VCO(0.8f, 220.0f, WAVE_SAWTOOTH);
        g.vcos.push_back(saw);
        auto* filter = new PCF;
        filter->INPUT::source = &saw->value;
        filter->bypass = 0;
        filter->type = FILTER_LOWPASS;
        filter->hicut = 900;
        g.filters.push_back(filter);
        const auto mixer = [&g](std::vector<OUTPUT*> inputs) {
            auto* m = new MIXER;
            for (OUTPUT* in : inputs)
                m->ajoute_en_entree(in, -1);
            g.mixers.push_back(m);
            return m;
        };
        OUTPUT* chain = saw;
        for (int i = 0; i < 3; i++)
            chain = mixer({chain});
        MIXER* near = mixer({filter});
        MIXER* far = mixer({chain, filter});
        add_output(g, mixer({near, far}));
    };
    GENERATOR reference;
    GENERATOR planned;
    build(reference);
    build(planned);
    expect_same_frames(render_reference(reference, 4000, 1), render_planned(planned, 4000, 1), "two readers");
}

// Noises with no input, white alone (four to a vector, with lanes left over) or mixed with
// the random-sign noise, some silent at amount 0: the shared sequence is drawn in the
// reference's order and every frame sounds the same.
TEST_F(RenderPlan, FreeNoisesDrawInTheReferenceOrder)
{
    struct NOISE_CASE {
        int wave;
        float amount, freq;
    };
    const std::vector<std::vector<NOISE_CASE>> cases = {
        {{WAVE_WHITE_NOISE, 0.5f, 3000.0f}},
        {{WAVE_WHITE_NOISE, 0.5f, 3000.0f}, {WAVE_WHITE_NOISE, 0.0f, 9000.0f}, {WAVE_WHITE_NOISE, 1.2f, 88200.0f}},
        {{WAVE_WHITE_NOISE, 0.3f, 30.0f}, {WAVE_WHITE_NOISE, 0.4f, 1000.0f}, {WAVE_WHITE_NOISE, 0.5f, 5000.0f},
         {WAVE_WHITE_NOISE, 0.6f, 20000.0f}, {WAVE_WHITE_NOISE, 0.7f, 44100.0f}, {WAVE_WHITE_NOISE, 0.8f, 88200.0f}},
        {{WAVE_WHITE_NOISE, 0.5f, 7000.0f}, {WAVE_ZEB_NOISE, 0.5f, 3000.0f}, {WAVE_WHITE_NOISE, 0.9f, 12000.0f}},
    };
    for (size_t c = 0; c < cases.size(); c++) {
        const auto build = [&](GENERATOR& g) {
            auto* mixer = new MIXER;
            add_front(g.mixers, mixer);
            for (const NOISE_CASE& n : cases[c]) {
                auto* v = new VCO(n.amount, n.freq, static_cast<type_generateur>(n.wave));
                g.vcos.push_back(v);
                mixer->ajoute_en_entree(v, -1);
            }
            add_output(g, mixer);
        };
        GENERATOR reference;
        GENERATOR planned;
        build(reference);
        build(planned);
        constexpr int kFrames = 20000;
        expect_same_frames(render_reference(reference, kFrames, 3), render_planned(planned, kFrames, 3),
                           "noises " + std::to_string(c));
        for (size_t k = 0; k < cases[c].size(); k++)
            EXPECT_EQ(reference.vcos[k]->white_noise_level, planned.vcos[k]->white_noise_level) << c << ", " << k;
    }
}

// How the k-th oscillator of a wave (k = 0 or 1) reads a pulse that flips its sign and a
// sequencer's steps and pulses.
using OSCILLATOR_WIRING = void (*)(VCO& v, int k, OUTPUT& flip, SEQUENCER& steps);

// Oscillators of every wave wired by `wire`, their inputs changing within blocks: side by side
// they give every frame the reference gives, their own outputs, phases and frequencies included.
void expect_oscillators_as_reference(OSCILLATOR_WIRING wire, const std::string& what)
{
    SCOPED_TRACE(what);
    const auto build = [wire](GENERATOR& g) {
        auto* flip = new VCO(1.0f, 50.0f, WAVE_PULSE);
        g.vcos.push_back(flip);
        auto* steps = new SEQUENCER;
        steps->partition.divider[0] = steps->divider = 37.0f;
        add_front(g.sequencers, steps);
        auto* mixer = new MIXER;
        add_front(g.mixers, mixer);
        for (int wave = WAVE_NONE; wave <= WAVE_ZEB_NOISE; wave++)
            for (int k = 0; k < 2; k++) {
                auto* v = new VCO(0.7f, 300.0f + 40.0f * static_cast<float>(g.vcos.size()), static_cast<type_generateur>(wave));
                wire(*v, k, *flip, *steps);
                v->phase_offset = 0.3f;
                v->pwm = 0.2f;
                g.vcos.push_back(v);
                if (mixer->channel_count < kMixerChannels)
                    mixer->ajoute_en_entree(v, -1);
            }
        add_output(g, mixer);
    };
    GENERATOR reference;
    GENERATOR planned;
    build(reference);
    build(planned);
    RENDER_PLAN plan(planned);
    shared_srand(5);
    std::vector<std::int16_t> got;
    float block[kLongestRequest];
    std::vector<std::vector<float>> ends;
    in_requests(30000, [&](int, int size) {
        plan.render(block, size);
        for (int i = 0; i < size; i++)
            got.push_back(to_pcm(block[i]));
        std::vector<float> values;
        for (const VCO* v : planned.vcos)
            values.insert(values.end(), {v->value, v->phase, v->freq_eff});
        ends.push_back(values);
    });
    shared_srand(5);
    std::vector<std::int16_t> want;
    size_t request = 0;
    in_requests(30000, [&](int done, int size) {
        for (int i = 0; i < size; i++) {
            reference.evolue();
            want.push_back(to_pcm(reference.value));
        }
        for (size_t k = 0; k < reference.vcos.size(); k++) {
            const VCO& v = *reference.vcos[k];
            const float* end = &ends[request][3 * k];
            ASSERT_EQ(bits_of(v.value), bits_of(end[0])) << "oscillator " << k << ", frame " << done + size;
            ASSERT_EQ(bits_of(v.phase), bits_of(end[1])) << "phase of " << k << ", frame " << done + size;
            ASSERT_EQ(bits_of(v.freq_eff), bits_of(end[2])) << "frequency of " << k << ", frame " << done + size;
        }
        request++;
    });
    expect_same_frames(want, got, what);
}

// Played by a pitch alone: the pulse, or the sequencer.
void pitched(VCO& v, int k, OUTPUT& flip, SEQUENCER& steps) { v.INPUT::source = k == 0 ? &flip.value : &steps.value; }

// A pitch, the amount and the frequency modulated, synced by the sequencer's pulses; or a
// frequency that replaces the pitch, a modulated phase offset, a pulse width and an amount.
void modulated(VCO& v, int k, OUTPUT& flip, SEQUENCER& steps)
{
    v.INPUT::source = &steps.value;
    if (k == 0) {
        bind_input(v.mod_freq, &flip);
        bind_input(v.mod_amp, &flip);
        v.INPUT_SYNC::source = &steps.pulse;
    } else {
        bind_input(v.alt_freq, &steps);
        bind_input(v.mod_phase, &flip);
        bind_input(v.alt_pwm, &flip);
        bind_input(v.alt_amp, &flip);
    }
}

TEST_F(RenderPlan, OscillatorsWithInputsTurnAsTheReference)
{
    expect_oscillators_as_reference(pitched, "played by a pitch alone");
    expect_oscillators_as_reference(modulated, "modulated and synced");
}

// Edits land between blocks, where the plan and the reference see them at the same frame.
// This patch draws no random numbers, so the two may run interleaved.
TEST_F(RenderPlan, EditsBetweenBlocksAreHeardFromTheNextBlock)
{
    GENERATOR reference("ZSY/ZZZ.zsy");
    GENERATOR planned("ZSY/ZZZ.zsy");
    RENDER_PLAN plan(planned);
    float block[kBlockFrames];
    for (int b = 0; b < 1500; b++) {
        if (b % 100 == 10) {
            for (GENERATOR* g : {&reference, &planned}) {
                for (PCF* f : g->filters) {
                    f->q += 0.5f;
                    f->gain -= 1.0f;
                    f->type = (f->type + 1) % 8;
                    f->set_HiCutOff_Lower();
                }
                g->mixers.front()->mute[b / 100 % 4] = b % 200 == 10 ? 1.0f : 0.0f;
            }
        }
        plan.render(block, kBlockFrames);
        for (int i = 0; i < kBlockFrames; i++) {
            reference.evolue();
            ASSERT_EQ(to_pcm(reference.value), to_pcm(block[i])) << "block " << b << ", frame " << i;
        }
    }
}

// An oscillator turned into a noise while the patch plays, or a noise into a sine: the shared
// sequence is drawn in the same order as by the modules one by one.
TEST_F(RenderPlan, WaveformEditsKeepTheDrawsInOrder)
{
    const auto build = [](GENERATOR& g) {
        auto* mixer = new MIXER;
        add_front(g.mixers, mixer);
        for (int wave : {WAVE_WHITE_NOISE, WAVE_SINE, WAVE_ZEB_NOISE, WAVE_SAWTOOTH, WAVE_SINE}) {
            auto* v = new VCO(0.5f, 2000.0f + 1500.0f * static_cast<float>(g.vcos.size()),
                              static_cast<type_generateur>(wave));
            g.vcos.push_back(v);
            mixer->ajoute_en_entree(v, -1);
        }
        add_output(g, mixer);
    };
    const auto edit = [](GENERATOR& g, int b) {
        if (b % 40 == 20) {
            VCO* v = g.vcos[1 + b / 40 % 4];
            v->type = v->type == WAVE_WHITE_NOISE ? WAVE_SINE : WAVE_WHITE_NOISE;
        }
    };
    constexpr int kBlocks = 400;
    GENERATOR reference;
    GENERATOR planned;
    build(reference);
    build(planned);
    RENDER_PLAN plan(planned);
    std::vector<std::int16_t> got;
    shared_srand(11);
    float block[kBlockFrames];
    for (int b = 0; b < kBlocks; b++) {
        edit(planned, b);
        plan.render(block, kBlockFrames);
        for (float v : block)
            got.push_back(to_pcm(v));
    }
    std::vector<std::int16_t> want;
    shared_srand(11);
    for (int b = 0; b < kBlocks; b++) {
        edit(reference, b);
        for (int i = 0; i < kBlockFrames; i++) {
            reference.evolue();
            want.push_back(to_pcm(reference.value));
        }
    }
    expect_same_frames(want, got, "waveform edits");
}

// The editor reloads a sub-patch while the patch plays: the played plan lets go of the
// modules the load destroys and the new plan plays the new sub-patch.
TEST_F(RenderPlan, ReloadingAPlayingSubpatchPlaysTheNewOne)
{
    GENERATOR reference("ZSY/subpatch.zsy");
    GENERATOR played("ZSY/subpatch.zsy");
    ASSERT_EQ(played.generators.size(), 2u);
    playing_plan.publish(&played);
    float block[kBlockFrames];
    for (int b = 0; b < 400; b++) {
        if (b == 100) {
            reference.generators.front()->load_ZSY("ZSY/vco.zsy");
            played.generators.front()->load_ZSY("ZSY/vco.zsy");
        }
        RENDER_PLAN* plan = playing_plan.enter();
        ASSERT_NE(plan, nullptr);
        plan->render(block, kBlockFrames);
        playing_plan.leave();
        for (int i = 0; i < kBlockFrames; i++) {
            reference.evolue();
            ASSERT_EQ(to_pcm(reference.value), to_pcm(block[i])) << "block " << b << ", frame " << i;
        }
    }
    playing_plan.publish(nullptr);
}
