// Controllers drive the bound knobs over their ranges by the drag rules' steps, and buttons at 64.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/effects_gui.h"
#include "editor/panel_kit.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "host/midi.h"
#include "host/midi_control.h"

namespace {

// Binds and fails the calling test if a binding is refused; the message is streamed only on
// failure, so front() is not reached on an empty vector. The controls returned move the patch's
// own fields without being handed the patch again, so the patch must outlive them.
std::vector<MIDI_CONTROL> bound(GENERATOR& patch, const std::vector<MIDI_BINDING>& bindings)
{
    std::vector<std::string> messages;
    std::vector<MIDI_CONTROL> controls = bind_controls(patch, bindings, "poly.zsy.midi", &messages);
    EXPECT_TRUE(messages.empty()) << messages.front();
    return controls;
}

} // namespace

TEST(MidiControl, PositionsWalkTheKnobsRangeByDragSteps)
{
    fill_NOTE2FREQ();
    GENERATOR patch("ZSY/poly.zsy");
    VCO& vco = *patch.get_VCO_by_name("VCO_1");
    VCA& vca = *patch.get_VCA_by_name("VCA_1");
    const struct {
        const char* module;
        const char* key;
        // Points into the loaded patch, so the test reads what the controller really changed.
        float* field;
        float low, high;
        float (*up)(float);
    } cases[] = {
        {"VCO_1", "FREQ", &vco.freq, 0.001f, 22050.0f, fine_step_up},
        {"VCO_1", "AMOUNT", &vco.amount, 0.0f, 1.0f, volume_step_up},
        {"VCO_1", "PHASE", &vco.phase_offset, -359.0f, 359.0f, [](float v) { return phase_step(v, false); }},
        {"VCA_1", "ATTACK", &vca.attack, 0.0f, 5000.0f, [](float v) { return v + 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::set<float> reached;
        // Collects each value dragging up from the low end can give. The count check ends the walk
        // if a step stalls on a value already seen; the high end itself is not inserted, so it is
        // accepted separately below.
        for (float v = c.low; v < c.high && !reached.count(v); v = c.up(v))
            reached.insert(v);
        std::vector<MIDI_CONTROL> controls = bound(patch, {{10, c.module, c.key}});
        float last = c.low;
        for (int position = 0; position < 128; position++) {
            apply_controller(controls, 10, position);
            const float v = *c.field;
            EXPECT_GE(v, last) << position;
            // The floats are compared exactly, so spreading the range evenly is not enough. ATTACK
            // at position 1 would be 5000 / 127 = 39.37, which no drag reaches; the knob must land
            // on a whole number.
            EXPECT_TRUE(reached.count(v) || v == c.high) << position << " gives " << v;
            last = v;
        }
        // Coming back from 127 shows that the ends are met exactly from the far side too, not just
        // at the start of a rising sweep.
        apply_controller(controls, 10, 0);
        EXPECT_EQ(*c.field, c.low);
        apply_controller(controls, 10, 127);
        EXPECT_EQ(*c.field, c.high);
    }
}

namespace {

// A phaser's sweep knob: the field its setter stores for hz, and the field a drag step up from a field gives,
// the drag reading the hertz back from the field as the panel does.
struct SweepRule {
    void (PHASER::*set)(double);
    double (PHASER::*hz)() const;
    float PHASER::*field;
    // In hertz, unlike the field, which holds whatever the setter makes of them.
    double low, high;
    float at(double v) const
    {
        // A scratch phaser does the conversion, so working out the expected values leaves the
        // patch's phaser alone.
        PHASER p;
        (p.*set)(v);
        return p.*field;
    }
    float up(float v) const
    {
        PHASER p;
        p.*field = v;
        // The step is taken in hertz and stored through the setter again. Each step thus goes
        // through the same rounding to float as a drag, which the exact comparison with the walk
        // needs.
        return at(decade_step((p.*hz)(), true, low, high));
    }
};

} // namespace

// The filter's, the sampler's, the mixer's and the effects' knobs: the same walk, the cut-off in whole hertz, the
// phaser's sweep by tenths of a decade in hertz.
TEST(MidiControl, FilterSamplerMixerAndEffectKnobsWalkTheirDragSteps)
{
    fill_NOTE2FREQ();
    GENERATOR patch("ZSY/ZZZ.zsy");
    GENERATOR drums("ZSY/sampler.zsy");
    GENERATOR effects("ZSY/effects.zsy");
    FORMANT_PCF& formant = *effects.formant_filters.front();
    PHASER& phaser = *effects.phasers.front();
    SFX_DELAY& delay = *effects.delays.front();
    // The limits -2 and 2 lie outside the range of each knob that uses this step, the widest being
    // -0.99 to 0.99, so the walk is ended by the case's own high.
    const auto hundredth_up = [](float v) { return grid_step(v, true, kLevelSteps, -2, 2); };
    const SweepRule rate{&PHASER::set_rate, &PHASER::rate, &PHASER::lfo_inc, kLowestRate, kHighestRate};
    const SweepRule min{&PHASER::set_min, &PHASER::min_hz, &PHASER::delay_min, kLowestSweep, kHighestSweep};
    const SweepRule max{&PHASER::set_max, &PHASER::max_hz, &PHASER::delay_max, kLowestSweep, kHighestSweep};
    PCF& pcf = *patch.get_PCF_by_name("PCF_BASS");
    SAMPLER& sampler = *drums.get_SAMPLER_by_name("SAMPLER_DRUM");
    MIXER& mixer = *patch.get_MIXER_by_name("MIXER_ALL");
    // The cut-off steps as an integer; the casts only let it share the float walk of the other
    // knobs.
    const auto cutoff_up = [](float v) { return static_cast<float>(cutoff_step_up(static_cast<int>(v))); };
    const auto tenth_up = [](float v) { return v + 0.1f; };
    const struct {
        GENERATOR* patch;
        const char* module;
        const char* key;
        // A function rather than a pointer, since the cut-off is converted to float on reading; it
        // is called anew after each move.
        std::function<float()> value;
        // In the units of the stored field, so the phaser's sweep ends are put through
        // SweepRule::at first.
        float low, high;
        std::function<float(float)> up;
    } cases[] = {
        {&patch, "PCF_BASS", "HICUT", [&] { return static_cast<float>(pcf.hicut); }, 1.0f, 10000.0f, cutoff_up},
        {&patch, "PCF_BASS", "GAIN", [&] { return pcf.gain; }, -24.0f, 24.0f, tenth_up},
        {&patch, "PCF_BASS", "Q", [&] { return pcf.q; }, 0.001f, 20.0f, tenth_up},
        {&drums, "SAMPLER_DRUM", "SPEED", [&] { return sampler.speed; }, -4.0f, 4.0f, speed_step_up},
        {&drums, "SAMPLER_DRUM", "OFFSET", [&] { return sampler.offset; }, -359.0f, 359.0f,
         [](float v) { return phase_step(v, false); }},
        {&patch, "MIXER_ALL", "V_03", [&] { return mixer.volume[3]; }, 0.0f, 1.0f,
         [](float v) { return static_cast<float>(std::lround(v * kMixerDegrees) + 1) / kMixerDegrees; }},
        {&effects, "FORMANT_1", "VOWEL", [&] { return formant.vowel; }, 0.0f, 4.0f,
         [](float v) { return grid_step(v, true, kVowelSteps, 0, 4); }},
        {&effects, "FORMANT_1", "MIX", [&] { return formant.mix; }, 0.0f, 1.0f, hundredth_up},
        {&effects, "PHASER_1", "RATE", [&] { return phaser.lfo_inc; }, rate.at(kLowestRate), rate.at(kHighestRate),
         [&](float v) { return rate.up(v); }},
        {&effects, "PHASER_1", "MIN", [&] { return phaser.delay_min; }, min.at(kLowestSweep), min.at(kHighestSweep),
         [&](float v) { return min.up(v); }},
        {&effects, "PHASER_1", "MAX", [&] { return phaser.delay_max; }, max.at(kLowestSweep), max.at(kHighestSweep),
         [&](float v) { return max.up(v); }},
        {&effects, "PHASER_1", "FEEDBACK", [&] { return phaser.feedback; }, -0.99f, 0.99f, hundredth_up},
        {&effects, "PHASER_1", "DEPTH", [&] { return phaser.depth; }, 0.0f, 1.0f, hundredth_up},
        {&effects, "DELAY_1", "FEEDBACK", [&] { return delay.feedback; }, 0.0f, 0.99f, hundredth_up},
        {&effects, "DELAY_1", "MIX", [&] { return delay.mix; }, 0.0f, 1.0f, hundredth_up},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::set<float> reached;
        // Steps need not meet the high end: Q goes from 0.001 by tenths to about 19.901, and the
        // next step would pass 20. Repeated addition also gathers rounding errors, which the
        // knob's values must share to be found in the set.
        for (float v = c.low; v < c.high && !reached.count(v); v = c.up(v))
            reached.insert(v);
        // Bound afresh for each case, to whichever of the three patches holds the module.
        std::vector<MIDI_CONTROL> controls = bound(*c.patch, {{10, c.module, c.key}});
        float last = c.low;
        for (int position = 0; position < 128; position++) {
            apply_controller(controls, 10, position);
            const float v = c.value();
            EXPECT_GE(v, last) << position;
            EXPECT_TRUE(reached.count(v) || v == c.high) << position << " gives " << v;
            last = v;
        }
        apply_controller(controls, 10, 0);
        EXPECT_EQ(c.value(), c.low);
        apply_controller(controls, 10, 127);
        EXPECT_EQ(c.value(), c.high);
    }
    // The sequencer's play button is its one control; its pattern is no knob.
    SEQUENCER& sequencer = *patch.get_SEQUENCER_by_name("SEQUENCER_BASS");
    std::vector<MIDI_CONTROL> play = bound(patch, {{11, "SEQUENCER_BASS", "PLAYING"}});
    // Position 0 comes first so that the move to 64 is a crossing from below.
    apply_controller(play, 11, 0);
    EXPECT_EQ(sequencer.playing, 0);
    apply_controller(play, 11, 64);
    EXPECT_EQ(sequencer.playing, 1);
    std::vector<std::string> messages;
    EXPECT_TRUE(bind_controls(patch, {{12, "SEQUENCER_BASS", "PATTERN"}}, "p.midi", &messages).empty());
    // The delay's time is no controller's: a new time makes a ring, which the audio thread must not.
    EXPECT_TRUE(bind_controls(effects, {{13, "DELAY_1", "TIME"}}, "e.midi", &messages).empty());
    // The vector also holds what the refused PATTERN binding left, so only the last message is
    // looked at.
    EXPECT_EQ(messages.back(), "e.midi: [DELAY_1 TIME] names no knob or button a controller drives");
    // The effects' buttons switch at 64 as the others do.
    const struct {
        const char* module;
        const char* key;
        int* field;
    } buttons[] = {{"FORMANT_1", "POWER", &formant.power},
                   {"FORMANT_1", "BYPASS", &formant.bypass},
                   {"PHASER_1", "BYPASS", &phaser.bypass}};
    for (const auto& b : buttons) {
        std::vector<MIDI_CONTROL> button = bound(effects, {{14, b.module, b.key}});
        // High first, then 63: the second move crosses downwards, so both directions are seen on
        // each button.
        apply_controller(button, 14, 127);
        EXPECT_EQ(*b.field, 1) << b.module << " " << b.key;
        apply_controller(button, 14, 63);
        EXPECT_EQ(*b.field, 0) << b.module << " " << b.key;
    }
}

TEST(MidiControl, ButtonsActWhenTheControllerCrosses64)
{
    fill_NOTE2FREQ();
    GENERATOR patch("ZSY/poly.zsy");
    VCO& vco = *patch.get_VCO_by_name("VCO_2");
    std::vector<MIDI_CONTROL> controls = bound(patch, {{64, "VCO_2", "POWER"}});
    const struct {
        int position;
        // Stands for a person's click between two controller moves, which the controller must not
        // undo until it crosses 64 again.
        int set_before; // the button set by hand first (-1: left)
        int power;
    } steps[] = {{63, -1, 0}, {0, 1, 1}, {64, -1, 1}, {127, 0, 0}, {20, -1, 0}, {100, -1, 1}};
    // The power follows a change of side, not the position. After 63, position 0 is still below
    // 64, so the 1 set by hand stays; after 64, position 127 is still above, so the 0 set by hand
    // stays. Then 20 crosses down, leaving 0, and 100 crosses up, giving 1.
    for (const auto& s : steps) {
        if (s.set_before >= 0)
            vco.power = s.set_before;
        apply_controller(controls, 64, s.position);
        // Sent at 0, this would switch the power off after the steps that leave it on if
        // controller numbers were mixed up.
        apply_controller(controls, 65, 0); // a controller bound to nothing
        EXPECT_EQ(vco.power, s.power) << "at " << s.position;
    }
}

TEST(MidiControl, BindingsToWhatThePatchLacksAreNamed)
{
    fill_NOTE2FREQ();
    GENERATOR patch("ZSY/poly.zsy");
    std::vector<std::string> messages;
    // A refused binding costs only itself: the first two fail for different reasons, and the third
    // is still bound.
    const std::vector<MIDI_CONTROL> controls =
        bind_controls(patch, {{1, "VCO_9", "FREQ"}, {2, "VCO_1", "TYPE"}, {3, "VCA_1", "SUSTAIN"}}, "p.midi", &messages);
    EXPECT_EQ(controls.size(), 1u);
    EXPECT_EQ(messages, (std::vector<std::string>{"p.midi: [VCO_9 FREQ] names no module of the patch",
                                                  "p.midi: [VCO_1 TYPE] names no knob or button a controller drives"}));
}

// The live input's controllers move the published bindings' knobs; bindings published anew replace them whole.
TEST(MidiControl, LiveControllersMoveThePublishedBindings)
{
    fill_NOTE2FREQ();
    GENERATOR patch("ZSY/poly.zsy");
    VCO& vco = *patch.get_VCO_by_name("VCO_1");
    publish_live_controls(bound(patch, {{7, "VCO_1", "AMOUNT"}}));
    // Control change on the fourth channel; the binding names no channel, so the move must count
    // whichever it arrives on.
    const unsigned char move[] = {0xB3, 7, 0};
    apply_live_input(patch, move, sizeof move);
    EXPECT_EQ(vco.amount, 0.0f);
    publish_live_controls(bound(patch, {{8, "VCO_1", "AMOUNT"}}));
    // Had the first list survived, controller 7 at 127 would take the amount to its top, 1;
    // staying at 0 shows it is gone.
    const unsigned char unbound[] = {0xB0, 7, 127};
    apply_live_input(patch, unbound, sizeof unbound);
    EXPECT_EQ(vco.amount, 0.0f);
    // The published controls are shared by the whole program and reach into this test's patch, so
    // they are dropped before the patch is destroyed.
    publish_live_controls({});
}
