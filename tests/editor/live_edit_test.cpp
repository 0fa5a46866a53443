/*
 * Plays one patch on a render thread while the test's own thread works its panels with the
 * fixture's drag and click, then compares some of the modules' fields with what those edits must
 * have left. The two threads meet in the modules and in playing_plan, from which the sound thread
 * takes its plan between enter and leave. Panels are built from the patch gen points to, and the
 * results are compared after the sound thread has been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "editor/effects_gui.h"
#include "editor/scene.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/plan/render_plan.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vco.h"
#include "panel_fixture.h"

namespace {

// Gives the first panel in list order whose type is PANEL or derives from it, or null when there
// is none, so a patch with several oscillators has just its first one edited.
template <class PANEL>
PANEL* panel_of(const PanelList& panels)
{
    for (OBJET* p : panels)
        if (auto* found = dynamic_cast<PANEL*>(p))
            return found;
    return nullptr;
}

} // namespace

// The editor's thread turns knobs, flips buttons and loads files while the sound thread plays the patch:
// the run under ThreadSanitizer is what checks that every shared field is read and written whole.
TEST(LiveEdit, PanelsEditThePatchWhileItPlays)
{
    fill_NOTE2FREQ();
    GENERATOR patch("ZSY/ZZZ.zsy");
    patch.samplers.push_back(new SAMPLER);
    // The effects in a row after an oscillator, as played when patched so.
    auto* formant = new FORMANT_PCF;
    auto* phaser = new PHASER;
    auto* delay = new SFX_DELAY;
    formant->INPUT::source = &patch.vcos.front()->value;
    phaser->INPUT::source = &formant->value;
    delay->INPUT::source = &phaser->value;
    patch.formant_filters.push_back(formant);
    patch.phasers.push_back(phaser);
    patch.delays.push_back(delay);
    PanelList panels;
    gen = &patch;
    initialise_gui_from_current(panels);
    auto* vco = panel_of<VCO_GUI>(panels);
    auto* vcf = panel_of<VCF_GUI>(panels);
    auto* mixer = panel_of<MIXER_GUI>(panels);
    auto* seq = panel_of<SEQ_GUI>(panels);
    auto* sampler = panel_of<SAMPLER_GUI>(panels);
    auto* vowels = panel_of<FORMANT_VCF_GUI>(panels);
    auto* sweep = panel_of<PHASER_GUI>(panels);
    auto* echo = panel_of<DELAY_GUI>(panels);
    // Each of these is dereferenced below, so one missing panel ends the test here.
    ASSERT_TRUE(vco && vcf && mixer && seq && sampler && vowels && sweep && echo);
    seq->toggle_view_mode(1);
    sampler->toggle_view_mode(1);

    std::atomic<bool> playing{true};
    std::atomic<long> frames{0};
    // Played as the callback plays it: through the published plan, a block at a time.
    playing_plan.publish(&patch);
    std::thread sound([&] {
        float block[kBlockFrames];
        while (playing.load()) {
            // enter may give null, and leave follows either way, so the two calls stay paired in
            // each turn of the loop.
            if (RENDER_PLAN* plan = playing_plan.enter()) {
                plan->render(block, kBlockFrames);
                frames += kBlockFrames;
            }
            playing_plan.leave();
        }
    });
    const float freq = vco->module->freq;
    const int cutoff = vcf->module->hicut;
    for (int round = 0; round < 20; round++) {
        // Three steps in each of 20 rounds make the 60 that are replayed on expected below.
        drag(*vco, "SLD_FREQUENCE", 3, true);
        drag(*vco, "SLD_VOLUME", 1, round % 2 == 0);
        drag(*vcf, "SLD_HICUTOFF", 2, true);
        click(*vcf, "AFFICHAGE_TYPE_FILTRE");
        widget(*mixer, "SLD_CANAL_1")->pressed = 1;
        drag(*mixer, "SLD_CANAL_1", 2, true);
        click(*mixer, "BYPASS_CANAL_2");
        click(*seq, "BUTTON_NOTE_3_UP");
        drag(*seq, "SLD_VOL_2", 1, true);
        click(*seq, "BUTTON_BYPASS_4");
        click(*seq, "BUTTON_PATTERN_1");
        click(*sampler, "AFFICHAGE_TYPE_LOOP");
        drag(*vowels, "SLD_VOWEL", 7, true);
        drag(*vowels, "SLD_MIX", 1, round % 2 == 0);
        click(*vowels, "BYPASS");
        drag(*sweep, "SLD_RATE", 1, true);
        drag(*sweep, "SLD_MIN", 2, round % 2 == 0);
        drag(*sweep, "SLD_FEEDBACK", 1, round % 2 == 0);
        click(*sweep, "BYPASS");
        drag(*echo, "SLD_TIME", 1, round % 2 == 0);
        drag(*echo, "SLD_MIX", 1, true);
        // True in rounds 0 and 10, so both panels change file twice during play.
        if (round % 10 == 0) {
            click(*seq, "FILE_UP");
            click(*sampler, "FILE_UP");
        }
    }
    playing = false;
    // Joining first means that no block is being rendered when the plan is withdrawn and the plain
    // fields are read.
    sound.join();
    playing_plan.publish(nullptr);
    EXPECT_GT(frames.load(), 0);
    // Stepping one at a time repeats the float rounding of the knob's own steps, which the exact
    // comparison needs.
    float expected = freq;
    for (int i = 0; i < 60; i++)
        expected = fine_step_up(expected);
    EXPECT_EQ(vco->module->freq, expected);
    EXPECT_LE(vcf->module->hicut, cutoff);
    EXPECT_EQ(formant->vowel, 4.0f);
    release_panels(panels);
}
