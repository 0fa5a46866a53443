/*
 * Holds buttons of the front panel by storing their bits in PORT_A and calling Exec_Remote_Order
 * as often as they stay down, then looks at what changed in the patch. The panel works on the
 * patch that gen points to and keeps its selection, choices and counters in globals.
 * reset_front_panel therefore runs before each test, and again between the cases of several
 * tables, where an earlier press would be felt.
 */
#include <gtest/gtest.h>

#include "engine/generator.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "remote/front_panel.h"

namespace {

enum Bits { kF1 = 1, kF2 = 2, kF3 = 4, kF4 = 8, kNextModule = 16, kNextGroup = 32, kWaveUp = 64, kWaveDown = 128 };
// The order gives the value of nr_type_instru for each group.
enum Groups { kOscillators, kAmplifiers, kSequencers, kFilters, kSamplers };

// A patch of a few modules of each kind, made the front panel's patch, with the panel at start-up.
class FrontPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; i++)
            add_front(patch.vcos, new VCO(1.0f, 110.0f, WAVE_SINE));
        add_front(patch.vcas, new VCA);
        add_front(patch.sequencers, new SEQUENCER);
        add_front(patch.filters, new PCF);
        for (int i = 0; i < 2; i++)
            add_front(patch.samplers, new SAMPLER);
        gen = &patch;
        reset_front_panel();
    }
    // patch goes away with the fixture, so gen must not keep pointing to it.
    void TearDown() override { gen = nullptr; }

    // Holds the buttons for that many calls; the last call's result.
    static int hold(int port, int calls)
    {
        // The bits stay in PORT_A after the last call; a release is a call of its own, hold(0, 1).
        PORT_A.store(port);
        int result = 0;
        for (int i = 0; i < calls; i++)
            result = Exec_Remote_Order();
        return result;
    }

    GENERATOR patch;
};

TEST_F(FrontPanel, IdlePortOnlyRunsTheCounters)
{
    for (int call = 0; call < 20; call++)
        EXPECT_EQ(hold(0, 1), 0);
    const float times[] = {toggle_BUTTON_1_time, toggle_BUTTON_2_time, toggle_BUTTON_3_time, toggle_BUTTON_4_time};
    for (float t : times)
        EXPECT_EQ(t, 0.01f);
    // After 20 calls the counters stand at 6 and 12, so they stop there and do not run on.
    EXPECT_EQ(counter_1, 6);
    EXPECT_EQ(counter_3, 12);
    EXPECT_EQ(patch.vcos[0]->freq, 110.0f);
    EXPECT_EQ(nr_vco_selected, 0);
}

TEST_F(FrontPanel, NextModuleActsEverySeventhCallAndWraps)
{
    const struct {
        int group;
        int* selected;
        // Three oscillators give 1, 2, 0 and two samplers 1, 0, 1; a single amplifier has only
        // position 0.
        int positions[3]; // after calls 7, 14 and 21
    } cases[] = {
        {kOscillators, &nr_vco_selected, {1, 2, 0}},
        {kSamplers, &nr_sampler_selected, {1, 0, 1}},
        {kAmplifiers, &nr_vca_selected, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        reset_front_panel();
        nr_type_instru = c.group;
        for (int call = 1; call <= 21; call++) {
            const int result = hold(kNextModule, 1);
            if (call % 7 == 0) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(*c.selected, c.positions[call / 7 - 1]) << "group " << c.group << " call " << call;
            } else {
                EXPECT_EQ(result, 0) << "call " << call;
            }
        }
    }
}

TEST_F(FrontPanel, NextGroupWrapsAfterSamplers)
{
    counter_2 = 6;
    const int expected[] = {kAmplifiers, kSequencers, kFilters, kSamplers, kOscillators};
    for (int group : expected) {
        hold(kNextGroup, 7);
        EXPECT_EQ(nr_type_instru, group);
    }
}

TEST_F(FrontPanel, HeldFrequencyButtonsAccelerate)
{
    const struct {
        int button;
        float sign;
    } cases[] = {{kF1, 1.0f}, {kF2, -1.0f}};
    for (const auto& c : cases) {
        reset_front_panel();
        VCO& osc = *patch.vcos[0];
        // Each held call multiplies the step by 1.5: 0.01, 0.015, 0.0225.
        const float steps[] = {0.01f, 0.015f, 0.0225f};
        for (float step : steps) {
            const float before = osc.freq;
            EXPECT_EQ(hold(c.button, 1), 1);
            // Near 110 neighbouring floats lie about 0.0000076 apart, so the difference only comes
            // close to the step.
            EXPECT_NEAR(osc.freq - before, c.sign * step, 1e-5) << "button " << c.button;
        }
        // One call with no button down ends the press and puts the step back to 0.01.
        hold(0, 1);
        const float before = osc.freq;
        hold(c.button, 1);
        EXPECT_NEAR(osc.freq - before, c.sign * 0.01f, 1e-5) << "a new press starts slow again";
    }
}

TEST_F(FrontPanel, AmplitudeMovesByFixedSteps)
{
    VCO& osc = *patch.vcos[0];
    hold(kF3, 3);
    EXPECT_NEAR(osc.amount, 1.03f, 1e-6);
    hold(kF4, 5);
    EXPECT_NEAR(osc.amount, 0.98f, 1e-6);
}

TEST_F(FrontPanel, WaveformButtonsWrap)
{
    const struct {
        int start;
        int bit;
        int wave;
    } cases[] = {{5, kWaveUp, 1}, {0, kWaveDown, 5}, {3, kWaveDown, 2}, {1, kWaveUp, 2}};
    for (const auto& c : cases) {
        reset_front_panel();
        nr_type_onde = c.start;
        // Full counters let the waveform buttons act on the first call instead of the 13th.
        counter_3 = counter_4 = 12;
        EXPECT_EQ(hold(c.bit, 1), 1);
        EXPECT_EQ(nr_type_onde, c.wave);
        EXPECT_EQ(patch.vcos[0]->type, c.wave);
    }
}

TEST_F(FrontPanel, WaveformButtonsScaleTheSequencerTempo)
{
    nr_type_instru = kSequencers;
    SEQUENCER& seq = *patch.sequencers[0];
    // Thirteen calls hold one action of the button, which doubles the divider from 2 to 4. The two
    // holds below halve it twice, 4 to 2 to 1.
    hold(kWaveUp, 13);
    EXPECT_EQ(seq.partition.divider[0], 4.0f);
    hold(kWaveDown, 13);
    hold(kWaveDown, 13);
    EXPECT_EQ(seq.partition.divider[0], 1.0f);
    EXPECT_EQ(patch.vcos[0]->type, WAVE_SINE) << "the oscillators are not the selected group";
}

TEST_F(FrontPanel, EnvelopeTimesMoveInSteps)
{
    VCA& amp = *patch.vcas[0];
    // Going up, 9.5 gains 1 and then 10, and 95 gains 10 and then 100; 100000 rises no further.
    // Going down there is one step: 15 loses 10, 105 loses 100, and 0.5 loses 1 and ends below
    // zero. Sustain jumps straight to 1 or 0.
    const struct {
        int parameter;
        float* field;
        float start;
        int button;
        float result;
    } cases[] = {
        {0, &amp.attack, 9.5f, kF3, 20.5f},    {1, &amp.decay, 95.0f, kF3, 205.0f},
        {3, &amp.release, 100000.0f, kF3, 100000.0f}, {0, &amp.attack, 15.0f, kF4, 5.0f},
        {0, &amp.attack, 105.0f, kF4, 5.0f},   {3, &amp.release, 0.5f, kF4, -0.5f},
        {2, &amp.sustain, 0.3f, kF3, 1.0f},    {2, &amp.sustain, 0.3f, kF4, 0.0f},
    };
    for (const auto& c : cases) {
        reset_front_panel();
        nr_type_instru = kAmplifiers;
        num_fct_vca = c.parameter;
        *c.field = c.start;
        EXPECT_EQ(hold(c.button, 1), 1);
        EXPECT_EQ(*c.field, c.result) << "parameter " << c.parameter << " from " << c.start;
    }
}

TEST_F(FrontPanel, FunctionChoicesCycle)
{
    // Both ends wrap: amplifiers have choices 0 to 3, filters 0 to 4.
    const struct {
        int group;
        int* choice;
        int button;
        int start;
        int result;
    } cases[] = {
        {kAmplifiers, &num_fct_vca, kF1, 0, 3}, {kAmplifiers, &num_fct_vca, kF2, 3, 0},
        {kAmplifiers, &num_fct_vca, kF2, 1, 2}, {kFilters, &num_fct_pcf, kF1, 0, 4},
        {kFilters, &num_fct_pcf, kF2, 4, 0},
    };
    for (const auto& c : cases) {
        reset_front_panel();
        nr_type_instru = c.group;
        *c.choice = c.start;
        hold(c.button, 1);
        EXPECT_EQ(*c.choice, c.result) << "group " << c.group << " button " << c.button;
    }
}

TEST_F(FrontPanel, FilterButtonThreeRaisesCutoffAndLowersQAndGain)
{
    PCF& f = *patch.filters[0];
    nr_type_instru = kFilters;
    hold(kF3, 2);
    EXPECT_EQ(f.hicut, 500);
    num_fct_pcf = 1;
    hold(kF3, 1);
    EXPECT_EQ(f.q, 0.5f);
    num_fct_pcf = 2;
    hold(kF3 | kF4, 1);
    EXPECT_EQ(f.gain, 0.5f) << "button 4 does nothing to a filter";
}

TEST_F(FrontPanel, SequencerStepWrapsAndItsNoteMoves)
{
    SEQUENCER& seq = *patch.sequencers[0];
    // With 16 steps the last one is 15, so one press up gives 0 and one down gives 15 again.
    seq.partition.nbr_step[0] = 16;
    nr_type_instru = kSequencers;
    num_step_seq = 15;
    hold(kF4, 1);
    EXPECT_EQ(num_step_seq, 0);
    hold(kF3, 1);
    EXPECT_EQ(num_step_seq, 15);
    // On a sequencer button 2 raises and button 1 lowers, the reverse of the oscillator frequency:
    // 10 goes to 13 and back to 12.
    hold(kF2, 3);
    EXPECT_EQ(seq.partition.note[0][15], 13);
    hold(kF1, 1);
    EXPECT_EQ(seq.partition.note[0][15], 12);
}

TEST_F(FrontPanel, MissingModulesAreLeftAlone)
{
    GENERATOR empty;
    gen = &empty;
    for (int group = kOscillators; group <= kSamplers; group++) {
        nr_type_instru = group;
        // kNextGroup is left out, as it would change the group under test. 30 calls are enough for
        // the counters of 6 and 12 to fill, so the slower buttons get their turn.
        hold(kF1 | kF2 | kF3 | kF4 | kNextModule | kWaveUp | kWaveDown, 30);
    }
    EXPECT_EQ(nr_vco_selected, 0);

    // A selection left past the end of a list that has since shrunk.
    gen = &patch;
    reset_front_panel();
    nr_vco_selected = 7;
    counter_3 = 12;
    // Index 7 with three oscillators: the call must report that nothing was done and touch none of
    // them.
    EXPECT_EQ(hold(kF1 | kF3, 1), 0);
    for (VCO* osc : patch.vcos) {
        EXPECT_EQ(osc->freq, 110.0f);
        EXPECT_EQ(osc->amount, 1.0f);
    }
}

} // namespace
