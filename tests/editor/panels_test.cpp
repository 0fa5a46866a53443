/*
 * Checks the editor's panels against the engine modules they edit. Most tests build a module as a
 * local, hand its address to a panel, imitate the user with drag and click, then compare the
 * module's field with the panel's caption or picture, so both ends of each edit are covered. A
 * drag down raises the value, except for the oscillator's phase and the filter's cutoff, which
 * fall. The module must outlive its panel, and start values are often written straight into the
 * module, before or after the panel exists. The file-stepping test also needs a Sounds/ folder
 * reachable from the working directory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/effects_gui.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "panel_fixture.h"

// Builds each kind of panel from a table and looks up its widgets by name, so a widget renamed or
// dropped in the panel's construction shows up here. SAMPLER_GUI and SEQ_GUI have two rows each,
// because the view they start in offers other widgets than their front view.
TEST(Panels, EveryPanelFindsEveryWidgetItUses)
{
    // The lambdas in the table capture these modules by reference and hand out their addresses, so
    // they have to be declared before the table and live until the last panel is gone.
    VCO vco;
    VCA vca;
    PCF pcf;
    SAMPLER sampler;
    SEQUENCER seq;
    KEYBOARD keyboard;
    MIXER mixer;
    CONSTANTE constant(1.0f);
    VARIABLE variable(1.0f);
    VALEUR value;
    BASIC_OPERATION operation;
    SOUND_OUTPUT output;
    FORMANT_PCF formant;
    PHASER phaser;
    SFX_DELAY delay;
    const struct {
        // A factory instead of a ready panel: each row gets a fresh panel, destroyed at the end of
        // its loop turn, so switching the view in one row can't affect another row that uses the
        // same module.
        std::function<std::unique_ptr<OBJET>()> make;
        std::function<void(OBJET&)> front;  // shows the front view where the panel starts elsewhere
        // Names are given without the panel's identifier. A widget's full NAME carries it as a
        // prefix, as the mixer test shows with 4_SLD_CANAL_9 for a panel built with "4".
        std::vector<const char*> widgets;
    } panels[] = {
        {[&] { return std::make_unique<VCO_GUI>(&vco, 0, 0, "0"); }, nullptr,
         {"SLD_FREQUENCE", "SLD_VOLUME", "SLD_PHASE", "SLD_PWM", "LABEL_FREQUENCE", "LABEL_VOLUME", "LABEL_PHASE",
          "LABEL_PWM", "label_NAME", "POWER", "AFFICHAGE_TYPE_ONDE", "IMAGE_FOND", "FOND_MASK"}},
        {[&] { return std::make_unique<VCA_GUI>(&vca, 0, 0, "0"); }, nullptr,
         {"LABEL_ATTACK", "LABEL_DECAY", "LABEL_SUSTAIN", "LABEL_RELEASE", "label_NAME", "POWER", "IMAGE_FOND"}},
        {[&] { return std::make_unique<VCF_GUI>(&pcf, 0, 0, "0"); }, nullptr,
         {"SLD_HICUTOFF", "SLD_GAIN", "SLD_LEVEL", "SLD_QRATIO", "LABEL_HICUTOFF", "LABEL_GAIN", "LABEL_QRATIO",
          "LABEL_LEVEL", "LABEL_TYPE", "label_NAME", "POWER", "BYPASS", "AFFICHAGE_TYPE_FILTRE", "IMAGE_FOND"}},
        {[&] { return std::make_unique<SAMPLER_GUI>(&sampler, 0, 0, "0"); },
         [](OBJET& p) { p.toggle_view_mode(1); },
         {"VIEW", "POWER", "FILE_UP", "FILE_DOWN", "AFFICHAGE_TYPE_LOOP", "LABEL_FREQUENCE", "LABEL_VOLUME",
          "LABEL_PHASE", "LABEL_FILENAME", "label_NAME", "AFFWAVE", "IMAGE_FOND"}},
        {[&] { return std::make_unique<SAMPLER_GUI>(&sampler, 0, 0, "0"); }, nullptr, {"VIEW", "IMAGE_FOND"}},
        {[&] { return std::make_unique<SEQ_GUI>(&seq, 0, 0, "0"); }, [](OBJET& p) { p.toggle_view_mode(1); },
         {"label_NAME", "LABEL_DIVIDER", "LABEL_WISHED_DIVIDER", "LABEL_MAX_STEP", "LABEL_FILENAME", "POWER", "VIEW",
          "BT_LOAD", "BT_SAVE", "FILE_UP", "FILE_DOWN", "BUTTON_DIVIDER_UP", "BUTTON_DIVIDER_DOWN",
          "BUTTON_MAX_STEP_UP", "BUTTON_MAX_STEP_DOWN", "BUTTON_PATTERN_0", "BUTTON_PATTERN_7", "SLD_VOL_32",
          "LAMPE_STEP_1", "LABEL_TXT_12_NOTE", "IMAGE_FOND"}},
        {[&] { return std::make_unique<SEQ_GUI>(&seq, 0, 0, "0"); }, nullptr, {"VIEW", "IMAGE_FOND"}},
        {[&] { return std::make_unique<KEYBOARD_GUI>(&keyboard, 0, 0, "0"); }, nullptr,
         {"label_NAME", "POWER", "BUTTON_OCT_UP", "BUTTON_OCT_DOWN", "SPRITE_OCT", "IMAGE_FOND"}},
        {[&] { return std::make_unique<MIXER_GUI>(&mixer, 0, 0, "0"); }, nullptr,
         {"label_NAME", "POWER", "SLD_CANAL_21", "BYPASS_CANAL_1", "LABEL_CANAL_7_TXT", "IMAGE_FOND"}},
        {[&] { return std::make_unique<CONSTANTE_GUI>(&constant, 0, 0, "0"); }, nullptr,
         {"LABEL_CST_VALUE", "BUTTON_OCT_UP", "BUTTON_OCT_DOWN", "IMAGE_FOND"}},
        {[&] { return std::make_unique<VARIABLE_GUI>(&variable, 0, 0, "0"); }, nullptr,
         {"label_NAME", "LABEL_VAR_VALUE", "IMAGE_FOND"}},
        {[&] { return std::make_unique<VALEUR_GUI>(&value, 0, 0, "0"); }, nullptr,
         {"label_NAME", "LABEL_CST_VALUE", "LAMPE", "IMAGE_FOND"}},
        {[&] { return std::make_unique<BASIC_OPERATION_GUI>(&operation, 0, 0, "0"); }, nullptr,
         {"label_NAME", "TYPE", "LABEL_OPERATION", "IMAGE_FOND"}},
        {[&] { return std::make_unique<SOUND_OUTPUT_GUI>(&output, 0, 0, "0"); }, nullptr, {"IMAGE_FOND"}},
        {[&] { return std::make_unique<FORMANT_VCF_GUI>(&formant, 0, 0, "0"); }, nullptr,
         {"label_NAME", "SLD_VOWEL", "SLD_MIX", "LABEL_VOWEL", "LABEL_MIX", "POWER", "BYPASS", "IMAGE_FOND"}},
        {[&] { return std::make_unique<PHASER_GUI>(&phaser, 0, 0, "0"); }, nullptr,
         {"label_NAME", "SLD_RATE", "SLD_MIN", "SLD_MAX", "SLD_FEEDBACK", "SLD_DEPTH", "LABEL_RATE", "LABEL_MIN",
          "LABEL_MAX", "LABEL_FEEDBACK", "LABEL_DEPTH", "BYPASS", "IMAGE_FOND"}},
        {[&] { return std::make_unique<DELAY_GUI>(&delay, 0, 0, "0"); }, nullptr,
         {"label_NAME", "SLD_TIME", "SLD_FEEDBACK", "SLD_MIX", "LABEL_TIME", "LABEL_FEEDBACK", "LABEL_MIX",
          "IMAGE_FOND"}},
    };
    for (const auto& p : panels) {
        std::unique_ptr<OBJET> panel = p.make();
        // An empty std::function must not be called, as that throws, so rows with nullptr here
        // stay in the view their panel starts in.
        if (p.front)
            p.front(*panel);
        // EXPECT rather than ASSERT lets the loop go on after a miss, so one run reports every
        // missing name, each with its panel.
        for (const char* w : p.widgets)
            EXPECT_NE(panel->get_SPRITE_by_name(w), nullptr) << panel->sprite_NAME << ": " << w;
        // Comes after the lookups because it changes the view, and the names listed belong to the
        // view shown before it. After the switch the back view must hold at least one child.
        panel->toggle_view_mode(4);
        EXPECT_FALSE(panel->back_children.empty()) << panel->sprite_NAME;
    }
    // The constant's knob is found by a part of its name.
    CONSTANTE_GUI panel(&constant, 0, 0, "0");
    // The name alone isn't enough: the cast also demands that the match is a SLIDER, so a label or
    // picture with the same text in its name would not pass for the knob.
    bool knob = false;
    for (const auto& c : panel.children)
        knob |= std::strstr(c->NAME, "SLD_VALUE") != nullptr && dynamic_cast<SLIDER*>(c.get()) != nullptr;
    EXPECT_TRUE(knob);
}

// Each row starts a new oscillator at a given value, drags one knob and compares field, caption
// and knob angle. The steps differ by direction: from 50 the frequency falls to 48.5 with one step
// up but rises only to 51 with one step down.
TEST(Panels, OscillatorKnobsFollowTheirRules)
{
    const struct {
        const char* knob;
        // A pointer to member lets one loop set and read whichever float field the row's knob
        // drives, through vco.*c.field.
        float VCO::*field;
        float start;
        // For the phase, 361 steps down from 0 end at -1, not -361: a full turn of 360 brings it
        // back to 0 and one step remains. The phase also runs against the other knobs, since three
        // steps up give 3.
        int steps;
        bool down;
        // Compared exactly, so sums such as 1.0f + 0.0125f are spelled out to round the same way
        // in float. Near zero the volume has its own rule: 0.005 drops to exactly 0 with one step
        // up, and one step down from 0 gives 0.01, not 0.0125.
        float expected;
        const char* label;
        // The caption is rounded while the field is not: 1.0125 reads 1.013 and 0.50625 reads
        // 0.506. Phases are shown without decimals.
        const char* shown;
    } cases[] = {
        {"SLD_FREQUENCE", &VCO::freq, 50.0f, 1, false, 48.5f, "LABEL_FREQUENCE", "48.5"},
        {"SLD_FREQUENCE", &VCO::freq, 50.0f, 1, true, 51.0f, "LABEL_FREQUENCE", "51.0"},
        {"SLD_VOLUME", &VCO::amount, 1.0f, 1, true, 1.0f + 0.0125f, "LABEL_VOLUME", "1.013"},
        {"SLD_VOLUME", &VCO::amount, 0.005f, 1, false, 0.0f, "LABEL_VOLUME", "0.0"},
        {"SLD_VOLUME", &VCO::amount, 0.0f, 1, true, 0.01f, "LABEL_VOLUME", "0.01"},
        {"SLD_PWM", &VCO::pwm, 0.5f, 1, true, 0.5f + 0.00625f, "LABEL_PWM", "0.506"},
        {"SLD_PHASE", &VCO::phase_offset, 0.0f, 361, true, -1.0f, "LABEL_PHASE", "-1"},
        {"SLD_PHASE", &VCO::phase_offset, 0.0f, 3, false, 3.0f, "LABEL_PHASE", "3"},
    };
    for (const auto& c : cases) {
        VCO vco;
        vco.*c.field = c.start;
        VCO_GUI panel(&vco, 0, 0, "0");
        // Read before the drag, as the check further down compares the knob's angle with this
        // starting point.
        const int angle = widget(panel, c.knob)->angle;
        drag(panel, c.knob, c.steps, c.down);
        EXPECT_EQ(vco.*c.field, c.expected) << c.knob << " from " << c.start;
        EXPECT_EQ(caption(panel, c.label), c.shown) << c.knob;
        // A knob turns with each step it receives; phase steps are taken from the queue first.
        const bool phase = std::string(c.knob) == "SLD_PHASE";
        panel.evolue();
        // One degree of angle per step, growing when dragged down: a single step down gives angle
        // + 1, a single step up angle - 1. For the phase knob the angle must be the same as before
        // the drag.
        const int turned = phase ? angle : angle + (c.down ? c.steps : -c.steps);
        EXPECT_EQ(widget(panel, c.knob)->angle, turned) << c.knob;
    }
}

// Covers the two click controls of the oscillator: the power button, and the waveform display that
// steps through the types 1 to 9 in a ring.
TEST(Panels, OscillatorPowerAndWaveform)
{
    VCO vco(1.0f, 110.0f, WAVE_LORENZ_NOISE);
    // Set before the panel is built, because the button takes its starting state from the flag at
    // that moment.
    vco.power = 1;
    VCO_GUI panel(&vco, 0, 0, "0");
    EXPECT_EQ(vco.type, WAVE_LORENZ_NOISE);  // building the panel changes nothing
    EXPECT_EQ(picture(panel, "AFFICHAGE_TYPE_ONDE"), "DISP_NOISE_LORENZ");
    auto* power = dynamic_cast<BUTTON*>(widget(panel, "POWER"));
    ASSERT_NE(power, nullptr);
    // The button holds the inverse of the flag, read before it toggles: the first click switches the oscillator off.
    EXPECT_EQ(power->state, 0);
    click(panel, "POWER");
    EXPECT_EQ(vco.power, 0);
    EXPECT_EQ(power->state, 1);
    click(panel, "POWER");
    EXPECT_EQ(vco.power, 1);
    EXPECT_EQ(power->state, 0);

    const struct {
        int button;
        int type;
    } turns[] = {{4, 9}, {1, 1}, {5, 9}, {5, 8}, {3, 7}, {1, 8}, {1, 9}};
    // The rows form a chain, each starting from the type the one before left, so their order
    // matters. Button 1 steps forward and wraps from 9 to 1; buttons 3 and 5 step back, and 5
    // wraps from 1 to 9.
    for (const auto& t : turns) {
        click(panel, "AFFICHAGE_TYPE_ONDE", t.button);
        EXPECT_EQ(vco.type, t.type) << t.button;
    }
    EXPECT_EQ(picture(panel, "AFFICHAGE_TYPE_ONDE"), "DISP_NOISE_ZEB");
    // Changes the type behind the panel's back. The next click must step from the module's current
    // value, 1, back to 9; a panel that kept its own copy of 9 would land on 8.
    vco.type = 1;
    click(panel, "AFFICHAGE_TYPE_ONDE", 5);
    EXPECT_EQ(vco.type, 9);
}

// The cutoff gets its own table because its steps depend on direction and stop at limits; the
// other knobs, the buttons and the type display are then tried on one shared filter.
TEST(Panels, FilterKnobsButtonsAndType)
{
    // Dragging down lowers the cutoff by 150 at 5000, and dragging up raises it by 100. Two steps
    // up from 9999 stop at 10099, so the second has no effect. At 12001 a step down changes
    // nothing, three steps down from 2 stop at 1, and a cutoff of 0 stays at 0 when dragged up.
    const struct {
        int start;
        bool down;
        int steps;
        int expected;
        const char* shown;
    } cutoffs[] = {{5000, true, 1, 4850, "4850"},  {5000, false, 1, 5100, "5100"}, {9999, false, 2, 10099, "10099"},
                   {12001, true, 1, 12001, "12001"}, {2, true, 3, 1, "1"},         {0, false, 1, 0, "0"}};
    for (const auto& c : cutoffs) {
        PCF pcf;
        pcf.hicut = c.start;
        VCF_GUI panel(&pcf, 0, 0, "0");
        drag(panel, "SLD_HICUTOFF", c.steps, c.down);
        EXPECT_EQ(pcf.hicut, c.expected) << c.start;
        EXPECT_EQ(caption(panel, "LABEL_HICUTOFF"), c.shown) << c.start;
    }
    PCF pcf;
    pcf.power = 1;
    // Start values within one step of a limit: one step up takes q from 0.05 to its floor of
    // 0.001, and one step down takes the level from 0.98 to its ceiling of 1.
    pcf.q = 0.05f;
    pcf.amount = 0.98f;
    pcf.type = 6;
    VCF_GUI panel(&pcf, 0, 0, "12");
    EXPECT_EQ(caption(panel, "LABEL_TYPE"), "HIGHSHELF");
    drag(panel, "SLD_QRATIO", 1, false);
    EXPECT_EQ(pcf.q, 0.001f);
    drag(panel, "SLD_LEVEL", 1, true);
    EXPECT_EQ(pcf.amount, 1.0f);
    drag(panel, "SLD_GAIN", 2, false);
    // Subtracted twice, as the two steps do it. In float the result differs from 0.8f in its last
    // bit, so the shorter form would fail this exact comparison.
    EXPECT_EQ(pcf.gain, 1.0f - 0.1f - 0.1f);
    EXPECT_EQ(dynamic_cast<BUTTON*>(widget(panel, "POWER"))->state, 0);
    click(panel, "POWER");
    EXPECT_EQ(pcf.power, 0);
    click(panel, "POWER");
    EXPECT_EQ(pcf.power, 1);
    // Button 5 steps back from 6 to 5, and the caption and the picture must both follow the new
    // type.
    click(panel, "AFFICHAGE_TYPE_FILTRE", 5);
    EXPECT_EQ(pcf.type, 5);
    EXPECT_EQ(caption(panel, "LABEL_TYPE"), "LOWSHELF");
    EXPECT_EQ(picture(panel, "AFFICHAGE_TYPE_FILTRE"), "DISP_FILTRE_LOWSHELF");
}

// Each effect's knobs from a start value, dragged down (up the value) or up, to their ends and past them.
TEST(Panels, EffectKnobsStepWithinTheirRanges)
{
    // The modules and panels are shared by all the rows below, so each row's start function sets
    // the value it depends on. The panel is not rebuilt, which means a drag has to work from the
    // module's current value.
    FORMANT_PCF formant;
    PHASER phaser;
    SFX_DELAY delay;
    FORMANT_VCF_GUI formant_panel(&formant, 0, 0, "0");
    PHASER_GUI phaser_panel(&phaser, 0, 0, "1");
    DELAY_GUI delay_panel(&delay, 0, 0, "2");
    // The phaser hands out these values as doubles through getters, while the table compares
    // floats. The lambda takes the getter as a pointer to member and narrows its result.
    const auto hz = [](double (PHASER::*read)() const, const PHASER& p) { return static_cast<float>((p.*read)()); };
    const struct {
        const char* what;
        OBJET& panel;
        const char* knob;
        // The phaser's rate and sweep bounds and the delay's time go through setters, the rest are
        // plain fields. Steps for the phaser's rate and bounds are a tenth of the decade's first
        // value: 0.5 lies in the decade from 0.1, so three steps of 0.01 give 0.53. Going down
        // from 1000 the lower decade counts, so the step is 10 and the result 990.
        std::function<void()> start;
        int steps;
        bool down;
        std::function<float()> value;
        float expected;
        // The vowel's letter comes from the whole part of the value: 3 plus 19 steps of 0.05 is
        // 3.95, which still reads o, and u appears only at 4.
        const char* label;
        const char* shown;
    } cases[] = {
        {"a vowel every 20 steps", formant_panel, "SLD_VOWEL", [&] { formant.vowel = 0; }, 20, true,
         [&] { return formant.vowel; }, 1.0f, "LABEL_VOWEL", "e"},
        {"the vowel a fraction short of u", formant_panel, "SLD_VOWEL", [&] { formant.vowel = 3; }, 19, true,
         [&] { return formant.vowel; }, 3.95f, "LABEL_VOWEL", "o"},
        {"the vowel stops at u", formant_panel, "SLD_VOWEL", [&] { formant.vowel = 3.9f; }, 9, true,
         [&] { return formant.vowel; }, 4.0f, "LABEL_VOWEL", "u"},
        {"the vowel stops at a", formant_panel, "SLD_VOWEL", [&] { formant.vowel = 0.1f; }, 5, false,
         [&] { return formant.vowel; }, 0.0f, "LABEL_VOWEL", "a"},
        {"the mix in hundredths, at most 1", formant_panel, "SLD_MIX", [&] { formant.mix = 0.97f; }, 5, true,
         [&] { return formant.mix; }, 1.0f, "LABEL_MIX", "1.0"},
        {"the rate by tenths of its decade", phaser_panel, "SLD_RATE", [&] { phaser.set_rate(0.5); }, 3, true,
         [&] { return hz(&PHASER::rate, phaser); }, 0.53f, "LABEL_RATE", "0.53"},
        {"the lowest rate", phaser_panel, "SLD_RATE", [&] { phaser.set_rate(0.012); }, 5, false,
         [&] { return hz(&PHASER::rate, phaser); }, 0.01f, "LABEL_RATE", "0.01"},
        {"down from a decade's first value", phaser_panel, "SLD_MIN", [&] { phaser.set_min(1000); }, 1, false,
         [&] { return hz(&PHASER::min_hz, phaser); }, 990.0f, "LABEL_MIN", "990.0"},
        {"the sweep up to half the rate", phaser_panel, "SLD_MAX", [&] { phaser.set_max(19000); }, 5, true,
         [&] { return hz(&PHASER::max_hz, phaser); }, 22050.0f, "LABEL_MAX", "22050"},
        {"the feedback within -0.99", phaser_panel, "SLD_FEEDBACK", [&] { phaser.feedback = -0.97f; }, 4, false,
         [&] { return phaser.feedback; }, -0.99f, "LABEL_FEEDBACK", "-0.99"},
        {"the depth from 0", phaser_panel, "SLD_DEPTH", [&] { phaser.depth = 0; }, 2, true,
         [&] { return phaser.depth; }, 0.02f, "LABEL_DEPTH", "0.02"},
        {"the time up to 2000 ms", delay_panel, "SLD_TIME", [&] { delay.set_time(1900); }, 3, true,
         [&] { return delay.time; }, 2000.0f, "LABEL_TIME", "2000.0"},
        {"the time down to 1 ms", delay_panel, "SLD_TIME", [&] { delay.set_time(1.2f); }, 3, false,
         [&] { return delay.time; }, 1.0f, "LABEL_TIME", "1.0"},
        {"the echo's feedback below 1", delay_panel, "SLD_FEEDBACK", [&] { delay.feedback = 0.95f; }, 9, true,
         [&] { return delay.feedback; }, 0.99f, "LABEL_FEEDBACK", "0.99"},
        {"the echoes' share down to 0", delay_panel, "SLD_MIX", [&] { delay.mix = 0.02f; }, 3, false,
         [&] { return delay.mix; }, 0.0f, "LABEL_MIX", "0.0"},
    };
    for (const auto& c : cases) {
        c.start();
        drag(c.panel, c.knob, c.steps, c.down);
        // A tolerance, because many small float steps such as 20 times 0.05 need not add up
        // exactly. At 2000 and 22050 neighbouring floats lie further apart than 1e-4, so those
        // limits must be hit exactly.
        EXPECT_NEAR(c.value(), c.expected, 1e-4) << c.what;
        EXPECT_EQ(caption(c.panel, c.label), c.shown) << c.what;
    }
    // The ring follows the time: 2000 ms hold 88200 frames.
    delay.set_time(1990);
    // One step from 1990 reaches the 2000 ms limit. At 44100 frames a second that is 2 * 44100 =
    // 88200 frames, so the buffer has to be resized by the drag itself.
    drag(delay_panel, "SLD_TIME", 1, true);
    EXPECT_EQ(delay.ring.peek().frames.size(), 88200u);
    // The buttons light with the flags they hold the inverse of, and a click flips the module's flag.
    for (const auto& [panel, button, flag] : {std::tuple<OBJET*, const char*, int*>{&formant_panel, "POWER", &formant.power},
                                              {&formant_panel, "BYPASS", &formant.bypass},
                                              {&phaser_panel, "BYPASS", &phaser.bypass}}) {
        const int before = *flag;
        click(*panel, button);
        EXPECT_EQ(*flag, 1 - before) << button;
        // The state is the inverse of the flag. After one click the flag is 1 - before, so the
        // button must hold before.
        EXPECT_EQ(dynamic_cast<BUTTON*>(widget(*panel, button))->state, before) << button;
        click(*panel, button);
        EXPECT_EQ(*flag, before) << button;
    }
}

// Covers the envelope panel, where building the panel may itself change the module: a sustain of
// 0.005 becomes 0 in the constructor.
TEST(Panels, EnvelopeTimesAndSustain)
{
    VCA vca;
    vca.attack = 0.5f;
    vca.sustain = 0.005f;
    VCA_GUI panel(&vca, 0, 0, "0");
    EXPECT_EQ(vca.sustain, 0.0f);  // a sustain near silence is silence
    // One step up from 0.5 has to stop at 0 rather than give a negative time.
    drag(panel, "SLD_ATTACK", 1, false);
    EXPECT_EQ(vca.attack, 0.0f);
    EXPECT_EQ(caption(panel, "LABEL_ATTACK"), "0.0");
    drag(panel, "SLD_RELEASE", 3, true);
    // The starting release is the one a new VCA brings along, so this number changes if that
    // default does.
    EXPECT_EQ(vca.release, 1003.0f);
    drag(panel, "SLD_SUSTAIN", 5, true);
    EXPECT_EQ(vca.sustain, 0.0f);  // 0.06 is still below 0.1
    // Moved well above the 0.1 threshold by hand, since small steps from 0 are pulled back to 0.
    // From here a single step of 0.01 takes effect.
    vca.sustain = 0.5f;
    drag(panel, "SLD_SUSTAIN", 1, false);
    EXPECT_EQ(vca.sustain, 0.5f - 0.01f);
    // Its one button switches the bypass from the first click.
    click(panel, "POWER");
    EXPECT_EQ(vca.bypass, 1);
    click(panel, "POWER");
    EXPECT_EQ(vca.bypass, 0);
}

// Whatever a module's flag is when its panel is built, the first click on the button that switches it turns the
// flag over and the button's picture with it; the second turns both back.
TEST(Panels, EveryFlagButtonTurnsItsFlagAndPictureFromTheFirstClick)
{
    VCO vco;
    VCA vca;
    PCF pcf;
    SAMPLER sampler;
    KEYBOARD keyboard;
    MIXER mixer;
    SEQUENCER seq;
    const struct {
        const char* button;
        // A reference to the module's own field. The table is const, but that doesn't reach
        // through the reference, so the loop can still write the flag.
        int& flag;
        std::function<std::unique_ptr<OBJET>()> make;
    } cases[] = {
        {"POWER", vco.power, [&] { return std::make_unique<VCO_GUI>(&vco, 0, 0, "0"); }},
        {"POWER", vca.bypass, [&] { return std::make_unique<VCA_GUI>(&vca, 0, 0, "0"); }},
        {"BYPASS", pcf.bypass, [&] { return std::make_unique<VCF_GUI>(&pcf, 0, 0, "0"); }},
        {"POWER", sampler.power, [&] { return std::make_unique<SAMPLER_GUI>(&sampler, 0, 0, "0"); }},
        {"POWER", keyboard.power, [&] { return std::make_unique<KEYBOARD_GUI>(&keyboard, 0, 0, "0"); }},
        {"POWER", mixer.power, [&] { return std::make_unique<MIXER_GUI>(&mixer, 0, 0, "0"); }},
        {"POWER", seq.playing, [&] { return std::make_unique<SEQ_GUI>(&seq, 0, 0, "0"); }},
    };
    for (const auto& c : cases)
        for (int flag : {0, 1}) {
            // Written before c.make(), since the case under test is a panel built while the flag
            // already has this value. Both values are tried because a button that assumes one of
            // them would need an extra click for the other.
            c.flag = flag;
            const std::unique_ptr<OBJET> panel = c.make();
            SCOPED_TRACE(std::string(panel->sprite_NAME) + " built with the flag " + std::to_string(flag));
            // The picture is remembered instead of named, as its name may differ from panel to
            // panel. It only has to change with the first click and return with the second.
            const std::string first = picture(*panel, c.button);
            click(*panel, c.button);
            EXPECT_EQ(c.flag, 1 - flag);
            EXPECT_NE(picture(*panel, c.button), first);
            click(*panel, c.button);
            EXPECT_EQ(c.flag, flag);
            EXPECT_EQ(picture(*panel, c.button), first);
        }
}

// Follows the sampler from its small starting view to the full one and back, editing in between;
// the knobs are used only while the full view is current.
TEST(Panels, SamplerSpeedVolumeModeAndViews)
{
    SAMPLER sampler;
    SAMPLER_GUI panel(&sampler, 0, 0, "0");
    // current points to the list of widgets on display, so comparing addresses tells which view is
    // active. view_mode is already 1 here although the small view is shown.
    EXPECT_EQ(panel.current, &panel.mini_view);
    EXPECT_EQ(panel.view_mode, 1);
    click(panel, "VIEW");
    EXPECT_EQ(panel.current, &panel.children);
    EXPECT_EQ(caption(panel, "LABEL_FILENAME"), "Sounds/phaser.wav");
    sampler.speed = 0.0f;
    drag(panel, "SLD_FREQUENCE", 1, false);
    // Speed can go below zero: one step up from exactly 0 gives a small negative value instead of
    // stopping there.
    EXPECT_EQ(sampler.speed, -0.003125f);
    sampler.speed = -0.5f;
    drag(panel, "SLD_FREQUENCE", 1, true);
    EXPECT_EQ(sampler.speed, -0.5f + 0.00625f + 0.003125f);
    drag(panel, "SLD_VOLUME", 1, true);
    EXPECT_EQ(sampler.volume, 1.0f + 0.0125f);
    // The last mode, so the click has to wrap to 0.
    sampler.play_mode = 3;
    click(panel, "AFFICHAGE_TYPE_LOOP");
    EXPECT_EQ(sampler.play_mode, 0);
    EXPECT_EQ(picture(panel, "AFFICHAGE_TYPE_LOOP"), "SMP_PLAY_AV");
    click(panel, "VIEW");
    EXPECT_EQ(panel.current, &panel.mini_view);
}

// Goes through the small panels one after the other: constant, operation, keyboard and value
// display. Each has its own module, so the blocks don't depend on one another.
TEST(Panels, SimplePanelsEditTheirModules)
{
    CONSTANTE constant(50.0f);
    CONSTANTE_GUI c(&constant, 0, 0, "3");
    EXPECT_EQ(caption(c, "LABEL_CST_VALUE"), "50.0");
    SPRITE* knob = nullptr;
    for (const auto& w : c.children)
        if (std::strstr(w->NAME, "SLD_VALUE"))
            knob = w.get();
    ASSERT_NE(knob, nullptr);
    // The message is queued with the knob as its sender and takes effect when evolue handles the
    // queue. One SLD_UP takes 50 to 48.5, the same step as the oscillator's frequency knob.
    c.ajoute_message(text_message("SLD_UP", knob));
    c.evolue();
    EXPECT_EQ(constant.constant, 48.5f);
    constant.constant = 0.5f;
    // The button subtracts a whole 1 and doesn't stop at zero, so 0.5 becomes -0.5.
    click(c, "BUTTON_OCT_DOWN");
    EXPECT_EQ(constant.constant, -0.5f);
    EXPECT_EQ(caption(c, "LABEL_CST_VALUE"), "-0.5");

    BASIC_OPERATION operation;
    // 17 is the highest type: button 1 wraps from it to 1, and button 5 wraps back from 1 to 17.
    operation.type = 17;
    BASIC_OPERATION_GUI o(&operation, 0, 0, "0");
    EXPECT_EQ(picture(o, "TYPE"), "DISP_OPERATION_17");
    EXPECT_EQ(caption(o, "LABEL_OPERATION"), "Switch");
    click(o, "TYPE", 1);
    EXPECT_EQ(operation.type, 1);
    EXPECT_EQ(caption(o, "LABEL_OPERATION"), "addition");
    click(o, "TYPE", 5);
    EXPECT_EQ(operation.type, 17);

    KEYBOARD keyboard;
    // The top octave, where a further step up must do nothing. The display counts from 1, so
    // octave 7 shows the picture ending in 8 and octave 0 the one ending in 1.
    keyboard.octave = 7;
    KEYBOARD_GUI k(&keyboard, 0, 0, "0");
    click(k, "BUTTON_OCT_UP");
    EXPECT_EQ(keyboard.octave, 7);
    EXPECT_EQ(picture(k, "SPRITE_OCT"), "LED_NUMERIC_1_8");
    keyboard.octave = 0;
    click(k, "BUTTON_OCT_DOWN");
    EXPECT_EQ(keyboard.octave, 0);
    EXPECT_EQ(picture(k, "SPRITE_OCT"), "LED_NUMERIC_1_1");
    click(k, "POWER");
    EXPECT_EQ(keyboard.power, 0);  // the button was off before this click
    click(k, "POWER");
    EXPECT_EQ(keyboard.power, 1);

    VALEUR value;
    // Different numbers in the two fields show which one feeds what: the caption has to read 0.25
    // from shown, while the lamp is lit with value at 1.
    value.shown = 0.25f;
    value.value = 1.0f;
    VALEUR_GUI v(&value, 0, 0, "0");
    v.evolue();
    EXPECT_EQ(caption(v, "LABEL_CST_VALUE"), "0.25");
    EXPECT_EQ(picture(v, "LAMPE"), "CHK_1_ON");
    // Away from the full view only the name is refreshed.
    v.toggle_view_mode(2);
    std::snprintf(value.name, sizeof value.name, "%s", "probe");
    // Altered along with the name so that the two can be told apart: the new name must arrive, the
    // lamp must keep its old picture. There is no evolue after returning to the full view, as that
    // could refresh the lamp and hide the difference.
    value.value = 0.0f;
    v.evolue();
    v.toggle_view_mode(1);
    EXPECT_EQ(picture(v, "LAMPE"), "CHK_1_ON");
    EXPECT_EQ(caption(v, "label_NAME"), "probe");
}

// A mixer knob sets its volume from its angle, at 1800 per unit of volume, and only while pressed.
TEST(Panels, MixerKnobsSetVolumesWhilePressed)
{
    MIXER mixer;
    MIXER_GUI panel(&mixer, 0, 0, "4");
    SPRITE* knob = widget(panel, "SLD_CANAL_9");
    EXPECT_EQ(std::string(knob->NAME), "4_SLD_CANAL_9");
    // Channel 9 has index 8 and sits in the second column, first row: x is 96 + 52 = 148 and y is
    // 67.
    EXPECT_EQ(knob->x, 96 * 1 + 52);
    EXPECT_EQ(knob->y, 18 * 0 + 67);
    EXPECT_EQ(knob->angle, 1800);  // where the volume of 1 is
    const float before = mixer.volume[8];
    drag(panel, "SLD_CANAL_9", 10, true);
    EXPECT_EQ(mixer.volume[8], before);  // not pressed: the knob turns, the volume stays
    // Pressing is imitated by setting the field. The next evolue then takes over the angle the
    // earlier drag left: 1800 + 10 gives 1810 / 1800, about 1.0056, shown as 1.006.
    knob->pressed = 1;
    panel.evolue();
    EXPECT_EQ(mixer.volume[8], 1810.0f / 1800.0f);
    EXPECT_EQ(caption(panel, "LABEL_CANAL_9"), "1.006");
    click(panel, "BYPASS_CANAL_3");
    panel.evolue();
    // Widget names count channels from 1 and the arrays from 0, so channel 3 is mute[2]. Its
    // neighbour is checked too, to catch an index that is off by one.
    EXPECT_EQ(mixer.mute[2], 1.0f);
    EXPECT_EQ(mixer.mute[3], 0.0f);
    // Every channel the mixer has, up to its 24th, has its strip.
    click(panel, "BYPASS_CANAL_24");
    panel.evolue();
    EXPECT_EQ(mixer.mute[23], 1.0f);
    click(panel, "POWER");
    EXPECT_EQ(mixer.power, 0);
}

// Steps through the sample files with the two buttons. The expected names depend on the exact
// contents of Sounds/, so adding a file there can break this test.
TEST(Panels, FileSteppingWalksTheDirectoryList)
{
    SAMPLER sampler;
    SAMPLER_GUI panel(&sampler, 0, 0, "0");
    // The panel starts in its small view; the file buttons belong to the front view, which this
    // call brings up.
    panel.toggle_view_mode(1);
    // Sounds/ holds drum, phaser and pluck; the list comes in reverse name order and its ends hold.
    const struct {
        const char* from;
        const char* button;
        const char* to;
    } cases[] = {
        {"Sounds/phaser.wav", "FILE_UP", "Sounds/drum.wav"},   {"Sounds/drum.wav", "FILE_UP", "Sounds/drum.wav"},
        {"Sounds/drum.wav", "FILE_DOWN", "Sounds/phaser.wav"}, {"Sounds/phaser.wav", "FILE_DOWN", "Sounds/pluck.wav"},
        {"Sounds/pluck.wav", "FILE_DOWN", "Sounds/pluck.wav"},
    };
    for (const auto& c : cases) {
        // Written straight into the module, which makes each row independent of the last. In the
        // list pluck, phaser, drum, FILE_UP moves towards drum and FILE_DOWN towards pluck.
        std::snprintf(sampler.sample_file, sizeof sampler.sample_file, "%s", c.from);
        click(panel, c.button);
        EXPECT_EQ(std::string(sampler.sample_file), c.to) << c.from << ", " << c.button;
        EXPECT_EQ(caption(panel, "LABEL_FILENAME"), c.to) << c.from << ", " << c.button;
    }
    // A sample file that is not in the folder: nothing is loaded.
    std::snprintf(sampler.sample_file, sizeof sampler.sample_file, "%s", "Sounds/none.wav");
    click(panel, "FILE_UP");
    // With no position in the list to step from, the name must stay as it was rather than jump to
    // some other file.
    EXPECT_EQ(std::string(sampler.sample_file), "Sounds/none.wav");
}
