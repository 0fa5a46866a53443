/*
 * Edits a patch loaded from a file through PATCH_EDIT and checks the answers, the undo history,
 * the defaults of new modules and the sound of edits made during playback. A Step is called with
 * the patch and its editor and returns an empty string when it was made, or the reason for
 * refusal. The last test runs two threads that hand steps over through a pair of atomics, and
 * compares the frames with a single-threaded reference.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/plan/render_plan.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/patch_edit.h"
#include "patchfile/zsy_links.h"
#include "patch_wiring.h"

namespace {

class PatchEdit : public ::testing::Test {
protected:
    // The note table is shared by the whole program, so one fill before the first test serves the
    // suite.
    static void SetUpTestSuite() { fill_NOTE2FREQ(); }
};

// What each step answers, and the patch's wiring after undoing all and redoing all of them.
TEST_F(PatchEdit, StepsFollowTheReadersRulesAndUndoToTheOriginal)
{
    struct Case {
        Step step;
        const char* answer;
    };
    // The order is part of the test, as each answer depends on the steps before. The second
    // unplugging of MOD_FREQ on PCF_BASS is refused because the first succeeded, and VCO_1 and
    // VCO_2 exist only after the two add_module steps.
    const Case script[] = {
        {connect("PCF_LEAD", "MOD_FREQ", "VCO_LFO"), ""},
        {connect("SOUND_OUTPUT_1", "IN", "PCF_BASS"),
         "IN of SOUND_OUTPUT_1 cannot take PCF_BASS: it takes VCO, SAMPLER, VCA, CONSTANTE, VARIABLE, AFFICHAGE, "
         "BASIC_OPERATION, MIXER, SEQUENCER or KEY."},
        {connect("VCA_BASS", "GATE", "VCO_LFO"), "GATE of VCA_BASS cannot take VCO_LFO: it takes KEY or SEQUENCER."},
        {connect("VCA_BASS", "GATE", "SEQUENCER_NONE"), "There is no module named SEQUENCER_NONE."},
        {connect("VCA_BASS", "CUTOFF", "VCO_LFO"), "VCA_BASS has no input named CUTOFF."},
        {connect("NOBODY", "IN", "VCO_LFO"), "No module named NOBODY has inputs to connect."},
        // Replacing a source, then unplugging ports of each shape.
        {connect("VCA_BASS", "GATE", "SEQUENCER_LEAD"), ""},
        {connect("SOUND_OUTPUT_1", "IN", "VCO_LFO"), ""},
        {disconnect("PCF_BASS", "MOD_FREQ"), ""},
        {disconnect("PCF_BASS", "MOD_FREQ"), "MOD_FREQ of PCF_BASS is not connected."},
        {disconnect("VCO_BASS", "IN"), ""},
        {disconnect("MIXER_ALL", "CHANNEL_01"), ""},
        {disconnect("MIXER_ALL", "CHANNEL_09"), "MIXER_ALL has no channel CHANNEL_09."},
        {add_module("VCO"), ""},
        {add_module("VCO"), ""},
        {add_module("SOUND_OUT"), ""},
        {add_module("FLUTE"), "There is no kind of module named FLUTE."},
        {connect("SOUND_OUTPUT_2", "IN", "VCO_2"), ""},
        {connect("VCO_1", "MOD_AMP", "VCO_2"), ""},
        {add_channel("MIXER_HAT", "VCO_1"), ""},
        {add_channel("MIXER_HAT", "PCF_NONE"), "There is no module named PCF_NONE."},
        {add_channel("MIXER_HAT", "SEQUENCER_HAT"),
         "A channel of MIXER_HAT cannot take SEQUENCER_HAT: it takes VCO, SAMPLER, VCA, PCF, MIXER, GENERATOR, "
         "FORMANT, PHASER or DELAY."},
        // Feeds a mixer channel, an envelope and a filter's modulation, and is fed by a sequencer.
        {connect("PCF_HAT", "MOD_FREQ", "VCO_BASS"), ""},
        {connect("VCO_1", "ALT_FREQ", "VCO_BASS"), ""},
        {add_channel("MIXER_PAD", "VCO_BASS"), ""},
        {remove_module("VCO_BASS"), ""},
        {remove_module("VCO_BASS"), "There is no module named VCO_BASS."},
        {remove_module("SEQUENCER_HAT"), ""},
        {set_freq("VCO_LFO", 3.0f), ""},
    };
    GENERATOR patch("ZSY/ZZZ.zsy");
    // Nothing is published in this slot and no thread plays it, so the steps run on this thread
    // alone.
    PLAN_SLOT slot;
    PATCH_EDIT edit(patch, slot);
    const std::string original = wiring(patch);
    int made = 0;
    for (const Case& c : script) {
        EXPECT_EQ(c.step(patch, edit), c.answer);
        // Only accepted steps are counted, because a refused one must leave nothing in the
        // history: exactly this many undos succeed, and the next returns false.
        made += std::string(c.answer).empty();
    }
    EXPECT_EQ(patch.get_VCO_by_name("VCO_BASS"), nullptr);
    EXPECT_EQ(patch.vcos.front()->name, std::string("VCO_2")) << "a new module goes in front, as the reader puts it";
    const std::string edited = wiring(patch);
    EXPECT_NE(edited, original);
    for (int i = 0; i < made; i++)
        ASSERT_TRUE(edit.undo());
    EXPECT_FALSE(edit.undo());
    EXPECT_EQ(wiring(patch), original);
    // The frequency set by the script's last step is followed both ways: 0.25 as loaded, 3 once
    // redone.
    EXPECT_EQ(patch.get_VCO_by_name("VCO_LFO")->freq, 0.25f);
    for (int i = 0; i < made; i++)
        ASSERT_TRUE(edit.redo());
    EXPECT_FALSE(edit.redo());
    EXPECT_EQ(wiring(patch), edited);
    EXPECT_EQ(patch.get_VCO_by_name("VCO_LFO")->freq, 3.0f);
}

// A new module is the one the reader makes of a line with its kind's word and no keys.
TEST_F(PatchEdit, NewModulesHaveTheirKindsDefaultsAndFreshNames)
{
    GENERATOR patch("ZSY/ZZZ.zsy");
    PLAN_SLOT slot;
    PATCH_EDIT edit(patch, slot);
    // add_module returns the refusal text and writes the name it chose into this string.
    std::string name;
    ASSERT_EQ(edit.add_module("VCO", name), "");
    EXPECT_EQ(name, "VCO_1");
    const VCO& vco = *patch.get_VCO_by_name("VCO_1");
    EXPECT_EQ(vco.freq, 110.0f);
    EXPECT_EQ(vco.amount, 1.0f);
    EXPECT_EQ(vco.type, WAVE_SINE);
    ASSERT_EQ(edit.add_module("CONSTANTE", name), "");
    EXPECT_EQ(patch.constantes.front()->constant, 4.0f);
    ASSERT_EQ(edit.add_module("SOUND_OUT", name), "");
    // The name's stem can differ from the kind's word, SOUND_OUT giving SOUND_OUTPUT, and the
    // number skips names in use: the loaded patch already has a SOUND_OUTPUT_1.
    EXPECT_EQ(name, "SOUND_OUTPUT_2");
    ASSERT_EQ(edit.add_module("KEY", name), "");
    EXPECT_EQ(name, "KEYBOARD_1");
    EXPECT_EQ(patch.keyboards.size(), 1u);
    // The effects, with the defaults the patch format gives them.
    ASSERT_EQ(edit.add_module("FORMANT", name), "");
    EXPECT_EQ(name, "FORMANT_1");
    const FORMANT_PCF& formant = *patch.get_FORMANT_PCF_by_name("FORMANT_1");
    EXPECT_EQ(formant.vowel, 0.0f);
    EXPECT_EQ(formant.mix, 1.0f);
    EXPECT_EQ(formant.power, 1);
    EXPECT_EQ(formant.bypass, 0);
    ASSERT_EQ(edit.add_module("PHASER", name), "");
    EXPECT_EQ(name, "PHASER_1");
    EXPECT_NEAR(patch.get_PHASER_by_name("PHASER_1")->max_hz(), 1600.0, 0.01);
    ASSERT_EQ(edit.add_module("DELAY", name), "");
    ASSERT_EQ(edit.add_module("DELAY", name), "");
    EXPECT_EQ(name, "DELAY_2");
    EXPECT_EQ(patch.get_SFX_DELAY_by_name("DELAY_2")->time, 250.0f);
}

// The patch plays while a second thread makes a script of steps, each at a known block; a patch that
// takes the same steps between blocks of the module-by-module loop sounds the same, frame for frame.
TEST_F(PatchEdit, StepsWhilePlayingSoundAsStepsBetweenBlocks)
{
    struct Timed {
        int block;
        Step step;
    };
    // The history is exercised across blocks: the undo at 13 takes back the frequency, the one at
    // 14 brings back PCF_PAD, and the redo at 16 removes it again. The undos at 22 and 24 restore
    // the output and the mixer removed just before. The chain of effects is heard only from block
    // 34, when the output is connected to MIXER_1.
    const std::vector<Timed> script = {
        {3, connect("PCF_LEAD", "MOD_FREQ", "VCO_LFO")},
        {5, add_module("VCO")},
        {6, add_channel("MIXER_ALL", "VCO_1")},
        {8, disconnect("VCA_BASS", "GATE")},
        {10, remove_module("PCF_PAD")},
        {12, set_freq("VCO_LFO", 7.0f)},
        {13, undo()},
        {14, undo()},
        {16, redo()},
        {18, connect("SOUND_OUTPUT_1", "IN", "VCO_1")},
        {19, add_module("VCA")},
        {20, remove_module("SOUND_OUTPUT_1")},
        {22, undo()},
        {23, remove_module("MIXER_ALL")},
        {24, undo()},
        {25, connect("VCA_1", "IN", "VCO_LFO")},
        // The effects in a row, heard through a mixer of their own.
        {26, add_module("FORMANT")},
        {27, connect("FORMANT_1", "IN", "VCO_1")},
        {28, add_module("PHASER")},
        {29, connect("PHASER_1", "IN", "FORMANT_1")},
        {30, add_module("DELAY")},
        {31, connect("DELAY_1", "IN", "PHASER_1")},
        {32, add_module("MIXER")},
        {33, add_channel("MIXER_1", "DELAY_1")},
        {34, connect("SOUND_OUTPUT_1", "IN", "MIXER_1")},
    };
    constexpr int kBlocks = 40;
    // With two steps in one block the threads could lock up: the sound thread would wait for the
    // first to be finished, while that rewiring waits for the block to start.
    for (size_t s = 1; s < script.size(); s++)
        ASSERT_LT(script[s - 1].block, script[s].block) << "one step a block: a rewiring waits for its block";

    GENERATOR reference("ZSY/ZZZ.zsy");
    PLAN_SLOT unplayed;
    PATCH_EDIT reference_edit(reference, unplayed);
    std::vector<float> want;
    size_t next = 0;
    for (int b = 0; b < kBlocks; b++) {
        // Steps due at block b are made before its first frame, the same point at which the sound
        // thread lets them in below.
        for (; next < script.size() && script[next].block == b; next++)
            ASSERT_EQ(script[next].step(reference, reference_edit), "");
        for (int i = 0; i < kBlockFrames; i++) {
            reference.GENERATOR::evolue();
            want.push_back(reference.value);
        }
    }

    GENERATOR played("ZSY/ZZZ.zsy");
    PATCH_EDIT edit(played, playing_plan);
    // Published before the thread starts, so that its first enter() finds a plan.
    playing_plan.publish(&played);
    // Raised by the sound thread when a step is due, lowered by the editing thread once it is made.
    std::atomic<int> due{-1};
    std::atomic<int> made{-1};
    std::vector<float> got;
    std::thread sound([&] {
        const PLAN_SLOT::PLAYER player(playing_plan);
        float block[kBlockFrames];
        for (int b = 0; b < kBlocks; b++) {
            for (size_t s = 0; s < script.size(); s++) {
                if (script[s].block != b)
                    continue;
                const int step = static_cast<int>(s);
                // The previous step must have returned first; otherwise its changing() could be
                // taken for this step's and the block would start too early.
                while (made.load() != step - 1)
                    std::this_thread::yield();
                due = step;
                // A rewiring waits for this thread and is applied as the block starts; a knob is set at once.
                while (made.load() != step && !playing_plan.changing())
                    std::this_thread::yield();
            }
            // The plan is fetched anew for each block, since a rewiring may have replaced it, and
            // is used only between enter and leave.
            RENDER_PLAN* plan = playing_plan.enter();
            plan->render(block, kBlockFrames);
            playing_plan.leave();
            got.insert(got.end(), block, block + kBlockFrames);
        }
        // Higher than any step's index, so the editing loop cannot be left waiting once playback
        // has ended.
        due = static_cast<int>(script.size());
    });
    for (size_t s = 0; s < script.size(); s++) {
        while (due.load() < static_cast<int>(s))
            std::this_thread::yield();
        // EXPECT and not ASSERT: returning here would leave the sound thread spinning on made and
        // destroy a std::thread still joinable, which ends the program.
        EXPECT_EQ(script[s].step(played, edit), "");
        made = static_cast<int>(s);
    }
    // The player is joined before the plan is withdrawn, and the plan is withdrawn before the
    // patch it renders goes out of scope, because the slot outlives this test.
    sound.join();
    playing_plan.publish(nullptr);
    // Equal lengths are required first, so the loop below can index both vectors.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(got[i], want[i]) << "block " << i / kBlockFrames << ", frame " << i % kBlockFrames;
}

} // namespace
