// Formant filters, phasers and delays: their object lines, their links, their saved lines, and
// their renders through zsyrender against the effects' algorithms computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "formant_table.h"
#include "patch_fixture.h"
#include "wav_fixture.h"

namespace {

// Radians a sine advances in one frame at 44100 frames a second. The arithmetic stays in double
// and is narrowed once at the end, so the tests can compare the result with == against a loaded
// phaser: 0.5 Hz gives about 7.12e-05.
float lfo_step(double hz) { return static_cast<float>(6.283185307179586 * hz / 44100.0); }
// A frequency as a fraction of 22050 Hz, half the frame rate: 440 Hz becomes about 0.01995 and
// 1600 Hz about 0.07256. As in lfo_step, the only rounding to float comes last.
float sweep_end(double hz) { return static_cast<float>(hz / 22050.0); }

} // namespace

// Loads one formant line per case and compares the fields and the printed text. A number out of
// range is pulled to the nearer limit, while text that does not parse leaves the default in place;
// both are reported. An empty parameter ends the reading of the line, so MIX=0.5 after ";;" leaves
// mix at 1, but a bare "FORMANT_1;;" has no keys to lose and prints nothing.
TEST(Effects, FormantKeysDefaultsAndLimits)
{
    const struct {
        const char* line;
        float vowel, mix;
        int bypass, power;
        // The whole expected output of the load, not a part of it; an empty string means the line
        // must load without a message.
        const char* said;
    } cases[] = {
        {"FORMANT_1;;", 0.0f, 1.0f, 0, 1, ""},
        {"FORMANT_1;VOWEL=3;MIX=0.25;BYPASS=1;POWER=0;", 3.0f, 0.25f, 1, 0, ""},
        {"FORMANT_1;VOWEL=2.5;", 2.5f, 1.0f, 0, 1, ""},
        {"FORMANT_1;VOWEL=7;", 4.0f, 1.0f, 0, 1, "patch.zsy:2: [VOWEL=7] is beyond 0 to 4 and is taken as 4\n"},
        {"FORMANT_1;VOWEL=-1;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [VOWEL=-1] is beyond 0 to 4 and is taken as 0\n"},
        {"FORMANT_1;MIX=abc;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [MIX=abc] is not a number and is ignored\n"},
        {"FORMANT_1;MIX=0.5x;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [MIX=0.5x] is not a number and is ignored\n"},
        {"FORMANT_1;MIX=nan;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [MIX=nan] is not a number and is ignored\n"},
        {"FORMANT_1;MIX=1e39;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [MIX=1e39] is not a number and is ignored\n"},
        {"FORMANT_1;BYPASS=1.5;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [BYPASS=1.5] is not a whole number and is ignored\n"},
        {"FORMANT_1;POWER=99999999999;", 0.0f, 1.0f, 0, 1,
         "patch.zsy:2: [POWER=99999999999] is not a whole number and is ignored\n"},
        {"FORMANT_1;POWER=;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [POWER=] has no value and is ignored\n"},
        {"FORMANT_1;;MIX=0.5;", 0.0f, 1.0f, 0, 1, "patch.zsy:2: [FORMANT_1] has an empty parameter (;;): the keys after it are ignored\n"},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        // Must come before the patch is used: a load that ended in an exit has no patch worth
        // reading, and ASSERT leaves the test here.
        ASSERT_FALSE(l.exited) << c.line;
        ASSERT_EQ(l.patch->formant_filters.size(), 1u) << c.line;
        const FORMANT_PCF& f = *l.patch->formant_filters[0];
        EXPECT_EQ(f.vowel, c.vowel) << c.line;
        EXPECT_EQ(f.mix, c.mix) << c.line;
        EXPECT_EQ(f.bypass, c.bypass) << c.line;
        EXPECT_EQ(f.power, c.power) << c.line;
        // Equality instead of a search, so an additional or repeated message fails the case too.
        EXPECT_EQ(l.out, c.said) << c.line;
        EXPECT_TRUE(l.patch->filters.empty()) << c.line << ": no resonant filter";
    }
}

// The file gives the phaser's rate and sweep in Hz, but the module holds per-frame values, so the
// expectations go through lfo_step and sweep_end. A sweep of 0 to 0 is accepted without a message,
// and an infinite MAX is treated as not being a number.
TEST(Effects, PhaserKeysDefaultsAndLimits)
{
    const struct {
        const char* line;
        // Kept in double, unlike feedback and depth: rounding a value such as 123.4567 to float
        // before the division would round twice and could end on a neighbouring float, which the
        // == below would reject.
        double rate, min, max;
        float feedback, depth;
        int bypass;
        const char* said;
    } cases[] = {
        {"PHASER_1;;", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 0, ""},
        {"PHASER_1;RATE=2.5;MIN=100;MAX=3000;FEEDBACK=0.2;DEPTH=0.5;BYPASS=1;", 2.5, 100.0, 3000.0, 0.2f, 0.5f, 1,
         ""},
        {"PHASER_1;RATE=0.37;MIN=123.4567;", 0.37, 123.4567, 1600.0, 0.7f, 1.0f, 0, ""},
        {"PHASER_1;MIN=0;MAX=0;", 0.5, 0.0, 0.0, 0.7f, 1.0f, 0, ""},
        {"PHASER_1;RATE=fast;", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 0,
         "patch.zsy:2: [RATE=fast] is not a number and is ignored\n"},
        {"PHASER_1;MAX=inf;", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 0, "patch.zsy:2: [MAX=inf] is not a number and is ignored\n"},
        {"PHASER_1;DEPTH=;", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 0, "patch.zsy:2: [DEPTH=] has no value and is ignored\n"},
        {"PHASER_1;BYPASS=on;", 0.5, 440.0, 1600.0, 0.7f, 1.0f, 0,
         "patch.zsy:2: [BYPASS=on] is not a whole number and is ignored\n"},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        ASSERT_FALSE(l.exited) << c.line;
        ASSERT_EQ(l.patch->phasers.size(), 1u) << c.line;
        const PHASER& p = *l.patch->phasers[0];
        EXPECT_EQ(p.lfo_inc, lfo_step(c.rate)) << c.line;
        EXPECT_EQ(p.delay_min, sweep_end(c.min)) << c.line;
        EXPECT_EQ(p.delay_max, sweep_end(c.max)) << c.line;
        EXPECT_EQ(p.feedback, c.feedback) << c.line;
        EXPECT_EQ(p.depth, c.depth) << c.line;
        EXPECT_EQ(p.bypass, c.bypass) << c.line;
        // Phase and feedback memory start at zero. PhaserModel starts from the same state, and the
        // renders can match it from the first frame only because of that.
        EXPECT_EQ(p.lfo_phase, 0.0f) << c.line;
        EXPECT_EQ(p.feedback_mem, 0.0f) << c.line;
        EXPECT_EQ(l.out, c.said) << c.line;
    }
}

TEST(Effects, DelayKeysDefaultsAndLimits)
{
    const struct {
        const char* line;
        float time;
        // Length of the ring in frames, written out as a number so that the expectation does not
        // repeat the conversion it checks.
        size_t frames;
        float feedback, mix;
        const char* said;
    } cases[] = {
        {"DELAY_1;;", 250.0f, 11025, 0.5f, 0.5f, ""},
        {"DELAY_1;TIME=10;FEEDBACK=0.25;MIX=0.75;", 10.0f, 441, 0.25f, 0.75f, ""},
        {"DELAY_1;TIME=123.4;", 123.4f, 5441, 0.5f, 0.5f, ""},
        // 90 x 44.1 is 3969 in double; a single-precision product would give 3968.
        {"DELAY_1;TIME=90;", 90.0f, 3969, 0.5f, 0.5f, ""},
        {"DELAY_1;TIME=1;", 1.0f, 44, 0.5f, 0.5f, ""},
        {"DELAY_1;TIME=0.5;", 1.0f, 44, 0.5f, 0.5f, "patch.zsy:2: [TIME=0.5] is beyond 1 to 2000 and is taken as 1\n"},
        {"DELAY_1;TIME=5000;", 2000.0f, 88200, 0.5f, 0.5f,
         "patch.zsy:2: [TIME=5000] is beyond 1 to 2000 and is taken as 2000\n"},
        {"DELAY_1;FEEDBACK=1;", 250.0f, 11025, 0.99f, 0.5f,
         "patch.zsy:2: [FEEDBACK=1] is beyond 0 to 0.99 and is taken as 0.99\n"},
        {"DELAY_1;FEEDBACK=-0.5;", 250.0f, 11025, 0.0f, 0.5f,
         "patch.zsy:2: [FEEDBACK=-0.5] is beyond 0 to 0.99 and is taken as 0\n"},
        {"DELAY_1;MIX=2;", 250.0f, 11025, 0.5f, 1.0f, "patch.zsy:2: [MIX=2] is beyond 0 to 1 and is taken as 1\n"},
        {"DELAY_1;TIME=long;MIX=x;", 250.0f, 11025, 0.5f, 0.5f,
         "patch.zsy:2: [TIME=long] is not a number and is ignored\npatch.zsy:2: [MIX=x] is not a number and is ignored\n"},
        {"DELAY_1;TIME=;", 250.0f, 11025, 0.5f, 0.5f, "patch.zsy:2: [TIME=] has no value and is ignored\n"},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        ASSERT_FALSE(l.exited) << c.line;
        ASSERT_EQ(l.patch->delays.size(), 1u) << c.line;
        const SFX_DELAY& d = *l.patch->delays[0];
        EXPECT_EQ(d.time, c.time) << c.line;
        const DELAY_RING& ring = d.ring.peek();
        EXPECT_EQ(ring.frames.size(), c.frames) << c.line;
        // A new ring holds silence and starts at index 0, the state DelayModel assumes; leftover
        // values would be heard as echoes of nothing.
        EXPECT_TRUE(std::all_of(ring.frames.begin(), ring.frames.end(), [](float v) { return v == 0.0f; })) << c.line;
        EXPECT_EQ(ring.index, 0) << c.line;
        EXPECT_EQ(d.feedback, c.feedback) << c.line;
        EXPECT_EQ(d.mix, c.mix) << c.line;
        EXPECT_EQ(l.out, c.said) << c.line;
    }
}

namespace {

const char kEffectModules[] = "VCO_1;TYPE=1;\n"
                              "VCA_1;ATTACK=1;\n"
                              "PCF_1;HICUT=500;\n"
                              "KEYBOARD_1;;\n"
                              "SEQUENCER_1;DIVIDER=2;\n"
                              "MIXER_1;V_00=1;\n"
                              "CONSTANTE_1;VALUE=1;\n"
                              "FORMANT_1;VOWEL=1;\n"
                              "PHASER_1;RATE=1;\n"
                              "DELAY_1;TIME=10;\n"
                              "SOUND_OUTPUT_1;;\n";

} // namespace

// Where each link line leaves the ports: the effects take what a resonant filter takes and each
// other, and feed what a resonant filter feeds.
TEST(Effects, LinksIntoAndOutOfTheEffects)
{
    using Ports = std::map<std::string, const void*>;
    // Takes a snapshot of the ports as name and bound address. The formant filter has three ports
    // with a member called source, so each is picked by its base class. The mixer channel, the
    // frequency input and the sound output's input may not exist before a link is made, and then
    // count as unconnected.
    const auto ports_of = [](const GENERATOR& g) {
        const FORMANT_PCF& f = *g.formant_filters[0];
        const MIXER& m = *g.mixers[0];
        return Ports{{"formant in", f.INPUT::source},
                     {"formant gate", f.INPUT_GATE::source},
                     {"formant sync", f.INPUT_SYNC::source},
                     {"phaser in", g.phasers[0]->INPUT::source},
                     {"delay in", g.delays[0]->INPUT::source},
                     {"vca in", g.vcas[0]->INPUT::source},
                     {"pcf in", g.filters[0]->INPUT::source},
                     {"mixer 0", m.channel_count > 0 ? m.channel[0].source : nullptr},
                     {"vco freq", g.vcos[0]->mod_freq ? g.vcos[0]->mod_freq->source : nullptr},
                     {"output", g.sound_outputs[0]->in ? g.sound_outputs[0]->in->source : nullptr}};
    };
    // One link line, the port it is about, the address that port should hold afterwards, and the
    // text the load should print.
    struct Case {
        const char* line;
        const char* port;
        // The source's output word, or null for a port that stays unconnected.
        std::function<const void*(const GENERATOR&)> source;
        const char* said;
    };
    // Builds a function that returns the address of the output word of the first module in a list.
    // It takes a pointer to the list member because the patch does not exist yet when the table is
    // built, and it is generic because the lists hold different module types.
    const auto value = [](auto list) {
        return [list](const GENERATOR& g) -> const void* { return &(g.*list)[0]->value; };
    };
    const Case cases[] = {
        {"FORMANT_1;IN=VCO_1;", "formant in", value(&GENERATOR::vcos), ""},
        {"FORMANT_1;IN=SEQUENCER_1;", "formant in", value(&GENERATOR::sequencers), ""},
        {"FORMANT_1;IN=DELAY_1;", "formant in", value(&GENERATOR::delays), ""},
        {"FORMANT_1;IN=FORMANT_1;", "formant in", value(&GENERATOR::formant_filters), ""},
        {"FORMANT_1;GATE=KEYBOARD_1;", "formant gate",
         [](const GENERATOR& g) -> const void* { return &g.keyboards[0]->gate; }, ""},
        {"FORMANT_1;SYNC=SEQUENCER_1;", "formant sync",
         [](const GENERATOR& g) -> const void* { return &g.sequencers[0]->pulse; }, ""},
        {"PHASER_1;IN=FORMANT_1;", "phaser in", value(&GENERATOR::formant_filters), ""},
        {"PHASER_1;IN=MIXER_1;", "phaser in", value(&GENERATOR::mixers), ""},
        {"DELAY_1;IN=PHASER_1;", "delay in", value(&GENERATOR::phasers), ""},
        {"DELAY_1;IN=VCA_1;", "delay in", value(&GENERATOR::vcas), ""},
        {"DELAY_1;IN=PCF_1;", "delay in", value(&GENERATOR::filters), ""},
        {"VCA_1;IN=PHASER_1;", "vca in", value(&GENERATOR::phasers), ""},
        {"PCF_1;IN=DELAY_1;", "pcf in", value(&GENERATOR::delays), ""},
        {"MIXER_1;ADD_CHANELL=FORMANT_1;", "mixer 0", value(&GENERATOR::formant_filters), ""},
        {"MIXER_1;ADD_CHANELL=DELAY_1;", "mixer 0", value(&GENERATOR::delays), ""},
        // A filter's output reaches the sound output and the oscillators' inputs through a mixer only.
        {"SOUND_OUTPUT_1;IN=DELAY_1;", "output", nullptr, "patch.zsy:15: no module [DELAY_1] can feed IN, the port stays as it was\n"},
        {"VCO_1;MOD_FREQ=PHASER_1;", "vco freq", nullptr,
         "patch.zsy:15: no module [PHASER_1] can feed MOD_FREQ, the port stays as it was\n"},
        // A constant feeds no filter, and no effect either.
        {"DELAY_1;IN=CONSTANTE_1;", "delay in", nullptr, ""},
        {"DELAY_1;IN=DELAY_9;", "delay in", nullptr,
         "patch.zsy:15: no module [DELAY_9] can feed IN, the port stays as it was\n"},
        {"PHASER_9;IN=VCO_1;", "phaser in", nullptr, "patch.zsy:15: no PHASER named [PHASER_9], its links are ignored\n"},
        {"FORMANT_9;IN=VCO_1;", "formant in", nullptr,
         "patch.zsy:15: no FORMANT_PCF named [FORMANT_9], its links are ignored\n"},
        {"DELAY_9;IN=VCO_1;", "delay in", nullptr, "patch.zsy:15: no SFX_DELAY named [DELAY_9], its links are ignored\n"},
    };
    for (const Case& c : cases) {
        const Loaded l = load_text(objects(kEffectModules) + links(std::string(c.line) + "\n"));
        ASSERT_FALSE(l.exited) << c.line;
        const Ports ports = ports_of(*l.patch);
        // Checks the whole snapshot, not just the named port: the named one must hold the expected
        // address and the others must still be null, so a link that also lands on a wrong port
        // fails. With no source function, even the named port must be null.
        for (const auto& [port, bound] : ports)
            EXPECT_EQ(bound, port == c.port && c.source ? c.source(*l.patch) : nullptr) << c.line << ": " << port;
        EXPECT_EQ(l.out, c.said) << c.line;
    }
}

namespace {

// ---- the effects' algorithms, one frame at a time ---------------------------

struct FormantModel {
    // Index of the vowel's row in kPublishedVowels. Element 0 of a row scales the input, and
    // elements 1 to 10 weight the ten previous outputs, newest first.
    int row;
    float mix;
    bool bypass, power;
    // Past outputs before mixing and clamping, newest at index 0.
    double memory[10] = {};
    float value = 0.0f;

    // With the power off, value is not recomputed and stays at its initial 0. With bypass on, the
    // input passes and the memory is left alone.
    float step(float x)
    {
        if (power) {
            if (bypass) {
                value = x;
            } else if (x == 0.0f) {
                // An input of exactly 0 gives 0 at once and does not touch the memory, so the
                // filter does not ring on through silence and resumes where it stopped.
                value = 0.0f;
            } else {
                // The sum runs in double although input and output are float; the frame-exact
                // comparison depends on the same precision at each step.
                double r = kPublishedVowels[row][0] * x;
                for (int i = 1; i <= 10; i++)
                    r += kPublishedVowels[row][i] * memory[i - 1];
                // Narrowed to float before it enters the memory. The rounded value is what feeds
                // later frames, so storing the double instead would let the model drift from the
                // render.
                const float y = static_cast<float>(r);
                // Shifts from the oldest end, so that each value is copied before its place is
                // overwritten.
                for (int i = 9; i > 0; i--)
                    memory[i] = memory[i - 1];
                memory[0] = y;
                value = y * mix + (1.0f - mix) * x;
            }
        }
        // Limits the output only. The memory has already taken the unlimited y, so clipping does
        // not alter the filter's later frames.
        value = std::clamp(value, -1.0f, 1.0f);
        return value;
    }
};

// Six first-order all-pass stages in a row whose shared coefficient follows a sine, with the
// chain's last output fed back into its input. Member order matters, since phaser() fills the
// first five by position.
struct PhaserModel {
    float inc, low, high, feedback, depth;
    float a1[6] = {}, zm1[6] = {};
    float phase = 0.0f, last = 0.0f;

    float step(float x)
    {
        // Maps the sine's -1 to 1 onto low to high, so phase 0 starts midway: with the default 440
        // and 1600 Hz, d is about 0.0463. It uses the phase before this frame's increment.
        const float d = low + (high - low) * (std::sin(phase) + 1.0f) / 2.0f;
        phase += inc;
        // One subtraction is enough because the increment is far below a full turn. The constant
        // is shorter than the one in lfo_step, and a different wrap point would shift the sine in
        // the frames after it.
        if (phase >= 6.28318f)
            phase -= 6.28318f;
        float y = x + last * feedback;
        for (int i = 5; i >= 0; i--) {
            // With d at 0 the coefficient is 1 and a stage returns its input negated while its
            // memory stays 0. Six negations cancel, so without feedback and at depth 1 the result
            // is x + x = 2x; the case with MIN=0 and MAX=0 hears this at volume 0.5, which is x
            // again.
            a1[i] = (1.0f - d) / (1.0f + d);
            const float out = y * -a1[i] + zm1[i];
            // Uses both the stage's new output and its input, so it must run before y is replaced
            // by out.
            zm1[i] = out * a1[i] + y;
            y = out;
        }
        // The feedback takes the chain's output before depth scales it, so depth changes what is
        // heard but not how the phaser resonates.
        last = y;
        return x + y * depth;
    }
};

// A ring with one read and one write per frame at the same place, which makes the delay exactly
// the ring's length. The ring must not be empty, because the index is taken modulo its size.
struct DelayModel {
    std::vector<float> ring;
    float feedback, mix;
    size_t i = 0;

    float step(float x)
    {
        // The old value has to be read before the next line overwrites it. The ring stores the
        // input plus the scaled echo, not the mixed output, so mix has no effect on how the echoes
        // die away.
        const float d = ring[i];
        ring[i] = x + d * feedback;
        i = (i + 1) % ring.size();
        return x * (1.0f - mix) + d * mix;
    }
};

// Turns a float into a 16-bit sample: 1 becomes 32767, -1 becomes -32767, and 0.5 becomes 16383,
// since the cast drops the fraction of 16383.5. Values that are not finite become 0 first, because
// the clamp would let a NaN through to the integer cast. Clamping before the cast keeps the
// product within 16 bits.
std::int16_t pcm(float v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int16_t>(static_cast<double>(std::clamp(v, -1.0f, 1.0f)) * 32767.0);
}

// Frames in one second, the length render() asks for.
constexpr int kFrames = 44100;

// Two squares of 2/3, an octave apart, mixed: 1 where both are high, -1 where both are low, 0 elsewhere.
std::string source_lines(double hz)
{
    // The amplitude of 2/3 offsets the mixer's boost: two channels at full scale reach 1.5
    // together, so two at 2/3 reach 1. Where the squares oppose each other they cancel to exactly
    // 0, which gives the formant filter its silent input.
    return "VCO_A;TYPE=4;FREQ=" + std::to_string(hz) + ";AMOUNT=0.6666667;\nVCO_B;TYPE=4;FREQ=" +
           std::to_string(2 * hz) + ";AMOUNT=0.6666667;\nMIXER_SOURCE;V_00=1;V_01=1;\n";
}
const char kSourceLinks[] = "MIXER_SOURCE;ADD_CHANELL=VCO_A;ADD_CHANELL=VCO_B;\n";

// Runs a patch through zsyrender for one second and returns the left channel. Failures are
// recorded without stopping, so a caller may get a short or empty result and has to check the size
// before it indexes.
std::vector<std::int16_t> render(const std::string& name, const std::string& text)
{
    const std::string patch = write_file(name + ".zsy", text);
    const std::string out = scratch(name + ".wav");
    ChildProcess renderer(bin_path("zsyrender"), {patch, out, "1"});
    EXPECT_EQ(renderer.wait_exit(60), 0) << renderer.output();
    // Output containing "Line " fails the test even when the program ends with status 0.
    EXPECT_EQ(renderer.output().find("Line "), std::string::npos) << renderer.output();
    std::vector<std::int16_t> left;
    const std::vector<std::int16_t> both = wav_samples(read_file(out));
    // Samples are interleaved left and right, so the even positions are the left channel.
    for (size_t i = 0; i < both.size(); i += 2)
        left.push_back(both[i]);
    return left;
}

// The mixed squares frame by frame, read back from a render of the mix alone.
std::vector<float> source_frames(double hz)
{
    // Taking the input from a render means the models need no copy of the oscillators: their phase
    // and the frames of their edges come from the program itself.
    const std::vector<std::int16_t> s =
        render("source", objects(source_lines(hz) + "SOUND_OUTPUT_1;;\n") +
                             links(std::string(kSourceLinks) + "SOUND_OUTPUT_1;IN=MIXER_SOURCE;\n"));
    std::vector<float> x;
    for (std::int16_t v : s) {
        // Only these three values can be turned back into the exact floats -1, 0 and 1. With
        // anything in between, the models would start from rounded input and the frame-exact
        // comparison would mean nothing.
        EXPECT_TRUE(v == 32767 || v == 0 || v == -32767) << v;
        x.push_back(v == 0 ? 0.0f : v > 0 ? 1.0f : -1.0f);
    }
    EXPECT_EQ(x.size(), static_cast<size_t>(kFrames));
    EXPECT_GT(std::count(x.begin(), x.end(), 0.0f), kFrames / 4) << "silent frames to pass through";
    return x;
}

struct EffectRender {
    const char* line; // the effect, named EFFECT_1 in the line below (a formant, phaser or delay word follows)
    double hz;        // the source's lower square
    float volume;     // of the output mixer, to hear small values
    // Makes a new model on each call, so a case starts with cleared memory. It may be null where
    // only rendered() is used, which does not call it.
    std::function<std::function<float(float)>()> model;
};

std::function<float(float)> formant(int row, float mix, bool bypass, bool power)
{
    // The model lives inside the function object, and mutable lets step() change it. Copying the
    // std::function copies the state with it.
    return [m = FormantModel{row, mix, bypass, power}](float x) mutable { return m.step(x); };
}

std::function<float(float)> phaser(double rate, double low, double high, float feedback, float depth)
{
    // Uses the same conversions as the key test, so the model runs on the very floats the loaded
    // phaser is expected to hold.
    return [m = PhaserModel{lfo_step(rate), sweep_end(low), sweep_end(high), feedback, depth}](float x) mutable {
        return m.step(x);
    };
}

std::function<float(float)> delay(size_t frames, float feedback, float mix)
{
    // Takes the ring's length in frames instead of milliseconds, so the caller does the
    // conversion: TIME=3 is 132.3, passed as 132.
    return [m = DelayModel{std::vector<float>(frames, 0.0f), feedback, mix}](float x) mutable { return m.step(x); };
}

// The effect between the source mix and an output mixer, which hears it one frame late: the
// effects come after the mixers in a frame.
std::vector<std::int16_t> expected(const std::vector<float>& x, float volume, std::function<float(float)> step)
{
    std::vector<std::int16_t> out(x.size());
    float heard = 0.0f;
    for (size_t n = 0; n < x.size(); n++) {
        // Writes the previous frame's effect output before computing the new one, which produces
        // the one-frame lag. Frame 0 is therefore 0 whatever the effect does, and swapping the two
        // statements would move the result one frame early.
        out[n] = pcm(heard * volume);
        heard = step(x[n]);
    }
    return out;
}

std::vector<std::int16_t> rendered(const EffectRender& r, const std::string& name)
{
    // The module's name is the text before the first semicolon: "PHASER_1;;" gives PHASER_1, which
    // the link lines below then use.
    const std::string effect = std::string(r.line).substr(0, std::string(r.line).find(';'));
    char volume[32];
    // Nine significant digits are enough for a float to read back as the same float, so the mixer
    // gets exactly the volume expected() multiplies by.
    std::snprintf(volume, sizeof volume, "%.9g", r.volume);
    return render(name, objects(source_lines(r.hz) + r.line + "\nMIXER_OUT;V_00=" + volume + ";\nSOUND_OUTPUT_1;;\n") +
                            links(std::string(kSourceLinks) + effect + ";IN=MIXER_SOURCE;\nMIXER_OUT;ADD_CHANELL=" +
                                  effect + ";\nSOUND_OUTPUT_1;IN=MIXER_OUT;\n"));
}

// Compares without tolerance and stops at the first differing frame, since one wrong frame in a
// recursive effect usually spoils those after it. The ASSERTs leave only this function, so the
// caller goes on to its next case.
void expect_frames(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t n = 0; n < got.size(); n++)
        ASSERT_EQ(got[n], want[n]) << what << ", frame " << n;
}

} // namespace

TEST(Effects, RendersFollowTheAlgorithmSampleForSample)
{
    // Each row states the settings twice, as a patch line and as model arguments, and the two must
    // be changed together. Defaults are spelled out on the model's side: "DELAY_1;;" is 250 ms,
    // hence 11025 frames.
    const EffectRender cases[] = {
        {"FORMANT_1;VOWEL=0;", 441, 1.0f, [] { return formant(0, 1.0f, false, true); }},
        {"FORMANT_1;VOWEL=4;MIX=0.5;", 441, 1.0f, [] { return formant(4, 0.5f, false, true); }},
        {"FORMANT_1;VOWEL=2;MIX=0.3;", 110.25, 4.0f, [] { return formant(2, 0.3f, false, true); }},
        {"FORMANT_1;BYPASS=1;", 441, 0.5f, [] { return formant(0, 1.0f, true, true); }},
        {"FORMANT_1;POWER=0;", 441, 1.0f, [] { return formant(0, 1.0f, false, false); }},
        {"PHASER_1;;", 441, 0.3f, [] { return phaser(0.5, 440, 1600, 0.7f, 1.0f); }},
        {"PHASER_1;RATE=30;MIN=200;MAX=4000;FEEDBACK=0.3;DEPTH=0.8;", 220.5, 0.4f,
         [] { return phaser(30, 200, 4000, 0.3f, 0.8f); }},
        {"PHASER_1;DEPTH=0;", 441, 1.0f, [] { return phaser(0.5, 440, 1600, 0.7f, 0.0f); }},
        {"PHASER_1;MIN=0;MAX=0;FEEDBACK=0;", 441, 0.5f, [] { return phaser(0.5, 0, 0, 0.0f, 1.0f); }},
        {"DELAY_1;TIME=10;FEEDBACK=0.5;MIX=0.5;", 11.025, 0.5f, [] { return delay(441, 0.5f, 0.5f); }},
        {"DELAY_1;;", 5.5125, 0.5f, [] { return delay(11025, 0.5f, 0.5f); }},
        {"DELAY_1;TIME=3;FEEDBACK=0.99;MIX=0.2;", 110.25, 0.05f, [] { return delay(132, 0.99f, 0.2f); }},
        {"DELAY_1;TIME=20;FEEDBACK=0;MIX=1;", 441, 1.0f, [] { return delay(882, 0.0f, 1.0f); }},
    };
    // Source frames by frequency, so that cases sharing a frequency share one render. Exact double
    // keys work because the lookups use the table's own values.
    std::map<double, std::vector<float>> sources;
    int number = 0;
    for (const EffectRender& c : cases) {
        SCOPED_TRACE(c.line);
        if (!sources.count(c.hz))
            sources[c.hz] = source_frames(c.hz);
        const std::vector<float>& x = sources[c.hz];
        const std::vector<std::int16_t> want = expected(x, c.volume, c.model());
        const std::vector<std::int16_t> got = rendered(c, "effect" + std::to_string(number++));
        expect_frames(got, want, c.line);
        // Not a comparison of silences.
        if (std::string(c.line) != "FORMANT_1;POWER=0;") {
            // Requires more than 4410 non-zero frames in the expected signal. The case with the
            // power off is left out because silence is its correct result.
            EXPECT_GT(std::count_if(want.begin(), want.end(), [](std::int16_t v) { return v != 0; }), kFrames / 10);
        }
    }
}

// The design's own cases, as a listener hears them: the rows' first output, silence kept as
// silence, depth 0, and an echo that repeats the input N frames later and dies away.
TEST(Effects, EdgeCasesAsHeard)
{
    const std::vector<float> x = source_frames(441);
    // The first-output check below needs a non-zero first frame; at 0 the filter would return 0
    // without using its row.
    ASSERT_NE(x[0], 0.0f);
    // Heard one frame late, times 1000: 3.11044e-06 x 1000 x 32767 = 101.9.
    const std::vector<std::int16_t> row0 = rendered({"FORMANT_1;VOWEL=0;", 441, 1000.0f, nullptr}, "row0");
    ASSERT_EQ(row0.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(row0[0], 0);
    // In the first frame the memory is still empty, so only the row's input gain counts. The
    // conversion drops the fraction, which makes 101.9 into 101, with the sign of the input.
    EXPECT_EQ(row0[1], x[0] > 0 ? 101 : -101);

    // Where the input is exactly 0 the output is 0 and the filter carries on afterwards as if the
    // silent frames had not been there.
    const std::vector<std::int16_t> vowel = rendered({"FORMANT_1;VOWEL=1;", 441, 1.0f, nullptr}, "vowel");
    FormantModel skipping{1, 1.0f, false, true};
    // Input frame n is heard at n + 1, so the loop ends one frame early; the last input has no
    // output frame to compare with.
    for (size_t n = 0; n + 1 < x.size(); n++) {
        if (x[n] == 0.0f) {
            ASSERT_EQ(vowel[n + 1], 0) << "frame " << n;
        }
        // Checks the model itself: a zero input must leave the newest remembered output unchanged.
        // The sample-for-sample test above ties that model to the renders.
        const double before = skipping.memory[0];
        skipping.step(x[n]);
        if (x[n] == 0.0f) {
            ASSERT_EQ(skipping.memory[0], before);
        }
    }

    const std::vector<std::int16_t> dry = rendered({"PHASER_1;DEPTH=0;", 441, 1.0f, nullptr}, "dry");
    // At depth 0 the step returns x + y * 0, so the output is the input one frame late, although
    // the all-pass chain still runs.
    for (size_t n = 0; n + 1 < x.size(); n++)
        ASSERT_EQ(dry[n + 1], pcm(x[n])) << "depth 0 passes the input, frame " << n;

    // A pure echo: nothing for the ring's 441 frames, then the input itself.
    const std::vector<std::int16_t> echo = rendered({"DELAY_1;TIME=10;FEEDBACK=0;MIX=1;", 441, 1.0f, nullptr}, "echo");
    for (size_t n = 0; n + 1 < x.size(); n++)
        ASSERT_EQ(echo[n + 1], n < 441 ? 0 : pcm(x[n - 441])) << "frame " << n;

    // With no dry part, while the input is silent each echo is the one a round before times the
    // feedback, 0.5 (within the 16-bit rounding).
    const std::vector<float> slow = source_frames(11.025);
    // Input frame n reads ring value d, heard at n + 1. If the input is 0 there, the ring stores d
    // / 2 and reads it 441 frames later, heard at n + 442. At volume 0.5 a d of 1 is heard as
    // 16383 and its repeat as 8191.
    const std::vector<std::int16_t> decay =
        rendered({"DELAY_1;TIME=10;FEEDBACK=0.5;MIX=1;", 11.025, 0.5f, nullptr}, "decay");
    int loud = 0;
    for (size_t n = 0; n + 442 < slow.size(); n++) {
        if (slow[n] != 0.0f)
            continue;
        ASSERT_LE(std::abs(decay[n + 442] - decay[n + 1] / 2), 1) << "frame " << n;
        // Counts the frames where the earlier echo is clearly audible, so the comparison cannot
        // pass on near silence alone, where a difference of 1 would always be allowed.
        loud += std::abs(decay[n + 1]) > 4000;
    }
    EXPECT_GT(loud, 1000);
}

namespace {

// Saves the patch and returns the file's text. The links section is framed here by hand around the
// effects' link lines. The file has to be closed before it is read back, or buffered lines could
// be missing.
std::string saved_with_effect_links(GENERATOR& patch)
{
    const std::string path = scratch("effects_saved.zsy");
    std::FILE* file = std::fopen(path.c_str(), "w");
    patch.save_ZSY(file);
    std::fprintf(file, "BEGIN_LINKS_DECLARE\n");
    patch.save_effect_links(file);
    std::fprintf(file, "END_LINKS_DECLARE\n");
    std::fclose(file);
    return read_file(path);
}

// Copies the names into strings in list order, so comparing two results compares text, not
// addresses, and also checks each module's place in its list.
template <class T>
std::vector<std::string> names(const std::vector<T*>& list)
{
    std::vector<std::string> n;
    for (const T* m : list)
        n.emplace_back(m->name);
    return n;
}

} // namespace

// Saved and read back, every effect keeps its fields to the bit, its links and its place in its list.
TEST(Effects, SavedLinesReadBackAsTheyWere)
{
    // The effects form a chain from VCO_1 through FORMANT_1, PHASER_1, DELAY_1 and DELAY_2 to
    // FORMANT_2, so the last link leads back to a module declared before its source.
    Loaded l = load_text(objects("VCO_1;TYPE=1;\nKEYBOARD_1;;\n"
                                 "FORMANT_1;VOWEL=2.5;MIX=0.7;\nFORMANT_2;BYPASS=1;POWER=0;\n"
                                 "PHASER_1;RATE=0.37;MIN=123.4567;\n"
                                 "DELAY_1;TIME=123.4;FEEDBACK=0.3;MIX=0.3;\nDELAY_2;;\n") +
                         links("FORMANT_1;IN=VCO_1;GATE=KEYBOARD_1;SYNC=KEYBOARD_1;\nPHASER_1;IN=FORMANT_1;\n"
                               "DELAY_1;IN=PHASER_1;\nDELAY_2;IN=DELAY_1;\nFORMANT_2;IN=DELAY_2;\n"));
    ASSERT_FALSE(l.exited);
    GENERATOR& g = *l.patch;
    // Values no file line gives, as an editor's knob may leave them.
    g.get_FORMANT_PCF_by_name("FORMANT_2")->mix = 1.0f / 3.0f;
    // The maximum is given in Hz but held as a fraction of 22050, so saving has to turn it back
    // into Hz; the file is expected to show 1234.5679.
    g.phasers[0]->set_max(1234.56789);
    g.phasers[0]->depth = 0.123456789f;
    g.get_SFX_DELAY_by_name("DELAY_2")->feedback = 0.98765432f;

    const std::string text = saved_with_effect_links(g);
    // The line breaks on both sides make each search match a whole line, so a missing, additional
    // or differently rounded key is noticed. Numbers are expected in short form that still
    // restores the float: 0.7 stays 0.7, and a third is 0.33333334.
    for (const char* line : {"\nFORMANT_1;VOWEL=2.5;MIX=0.7;BYPASS=0;POWER=1;\n",
                             "\nFORMANT_2;VOWEL=0;MIX=0.33333334;BYPASS=1;POWER=0;\n",
                             "\nPHASER_1;RATE=0.37;MIN=123.4567;MAX=1234.5679;FEEDBACK=0.7;DEPTH=0.12345679;BYPASS=0;\n",
                             "\nDELAY_1;TIME=123.4;FEEDBACK=0.3;MIX=0.3;\n",
                             "\nDELAY_2;TIME=250;FEEDBACK=0.9876543;MIX=0.5;\n",
                             "\nFORMANT_1;IN=VCO_1;GATE=KEYBOARD_1;SYNC=KEYBOARD_1;\n", "\nPHASER_1;IN=FORMANT_1;\n",
                             "\nDELAY_1;IN=PHASER_1;\n", "\nDELAY_2;IN=DELAY_1;\n", "\nFORMANT_2;IN=DELAY_2;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    Loaded again = load_text(text, "effects_again.zsy");
    ASSERT_FALSE(again.exited);
    // Reading the saved text must print nothing; a message would mean the save wrote a value or
    // link that the loader adjusts or ignores.
    EXPECT_EQ(again.out, "");
    GENERATOR& h = *again.patch;
    EXPECT_EQ(names(h.formant_filters), names(g.formant_filters));
    EXPECT_EQ(names(h.phasers), names(g.phasers));
    EXPECT_EQ(names(h.delays), names(g.delays));
    for (size_t i = 0; i < g.formant_filters.size(); i++) {
        const FORMANT_PCF &a = *g.formant_filters[i], &b = *h.formant_filters[i];
        EXPECT_EQ(std::vector<float>({a.vowel, a.mix}), std::vector<float>({b.vowel, b.mix})) << a.name;
        EXPECT_EQ(std::vector<int>({a.bypass, a.power}), std::vector<int>({b.bypass, b.power})) << a.name;
    }
    const PHASER &p = *g.phasers[0], &q = *h.phasers[0];
    // Equality of the per-frame values shows that the Hz figures in the file convert back to the
    // same floats, which is stricter than comparing the figures themselves.
    EXPECT_EQ(std::vector<float>({p.lfo_inc, p.delay_min, p.delay_max, p.feedback, p.depth}),
              std::vector<float>({q.lfo_inc, q.delay_min, q.delay_max, q.feedback, q.depth}));
    EXPECT_EQ(p.bypass, q.bypass);
    for (size_t i = 0; i < g.delays.size(); i++) {
        const SFX_DELAY &a = *g.delays[i], &b = *h.delays[i];
        EXPECT_EQ(std::vector<float>({a.time, a.feedback, a.mix}), std::vector<float>({b.time, b.feedback, b.mix}))
            << a.name;
        EXPECT_EQ(a.ring.peek().frames.size(), b.ring.peek().frames.size()) << a.name;
    }

    // Names the module that feeds a port. The two patches hold different objects, so their
    // addresses cannot be compared with each other, but names can. Effects are tried first, then
    // oscillators; another source gives "(other)" and an unconnected port "(none)".
    const auto input_of = [](const GENERATOR& patch, const INPUT& in) -> std::string {
        if (const char* effect = patch.effect_by_output(in.source))
            return effect;
        for (const VCO* v : patch.vcos)
            if (&v->value == in.source)
                return v->name;
        return in.source ? "(other)" : "(none)";
    };
    // Runs the same checks on both patches, so a wrong link is traced either to the first load or
    // to the saving and reading back.
    for (GENERATOR* patch : {&g, &h}) {
        SCOPED_TRACE(patch == &g ? "loaded" : "read back");
        const FORMANT_PCF& f1 = *patch->get_FORMANT_PCF_by_name("FORMANT_1");
        EXPECT_EQ(input_of(*patch, f1), "VCO_1");
        // Gate and sync are compared with addresses inside the same patch. A keyboard linked to
        // SYNC must supply its pulse, not its gate, and the two checks together would reveal a
        // swap.
        EXPECT_EQ(f1.INPUT_GATE::source, &patch->keyboards[0]->gate);
        EXPECT_EQ(f1.INPUT_SYNC::source, &patch->keyboards[0]->pulse);
        EXPECT_EQ(input_of(*patch, *patch->phasers[0]), "FORMANT_1");
        EXPECT_EQ(input_of(*patch, *patch->get_SFX_DELAY_by_name("DELAY_1")), "PHASER_1");
        EXPECT_EQ(input_of(*patch, *patch->get_SFX_DELAY_by_name("DELAY_2")), "DELAY_1");
        EXPECT_EQ(input_of(*patch, *patch->get_FORMANT_PCF_by_name("FORMANT_2")), "DELAY_2");
    }
}
