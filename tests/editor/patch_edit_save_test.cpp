/*
 * Runs scripts of edits on a loaded patch and checks that saving, undoing and redoing agree. A
 * script's steps go through one PATCH_EDIT tied to the patch, and the patch is judged by the text
 * the editor writes for it. That text is taken before the steps and after them, then read back
 * into a second patch, and the undo and redo loops must land on the two texts exactly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "editor/save.h"
#include "engine/generator.h"
#include "engine/plan/render_plan.h"
#include "engine/vco.h"
#include "patch_wiring.h"
#include "patchfile/patch_edit.h"
#include "tests/patchfile/patch_fixture.h"

namespace {

// The file the editor saves of the patch, its panels made anew for what the patch holds now.
std::string saved(GENERATOR& patch)
{
    GENERATOR_GUI scene(&patch, 0, 0, "0");
    // The call below receives only the panel list, so gen has to name the patch first; the test
    // saves two patches in turn, and a stale gen would still name the other one.
    gen = &patch;
    initialise_gui_from_current(scene.panels);
    const std::string path = scratch("saved.zsy");
    std::FILE* f = std::fopen(path.c_str(), "w");
    write_patch_file(scene, scene.panels, f);
    // Closing flushes the buffered text; reading the path earlier could return a cut file.
    std::fclose(f);
    return read_file(path);
}

struct Script {
    const char* name;
    const char* patch;
    std::vector<Step> steps;
};

} // namespace

// Each script's steps saved, read back, undone and redone: the file reads back to the edited patch,
// equals the original once everything is undone, and the edited one once everything is redone.
TEST(PatchEditSave, SavedStepsReadBackAndUndoToTheOriginalFile)
{
    // Later steps use the names earlier ones produce: in an empty patch add_module("KEY") gives
    // KEYBOARD_1 and add_module("SOUND_OUT") gives SOUND_OUTPUT_1.
    const std::vector<Script> scripts = {
        {"connections", "ZSY/ZZZ.zsy",
         {connect("PCF_LEAD", "MOD_FREQ", "VCO_LFO"), connect("VCA_BASS", "GATE", "SEQUENCER_LEAD"),
          disconnect("PCF_BASS", "MOD_FREQ"), add_channel("MIXER_HAT", "VCO_BASS"),
          disconnect("MIXER_ALL", "CHANNEL_01")}},
        {"modules", "ZSY/ZZZ.zsy",
         {add_module("VCO"), add_module("VCA"), connect("VCA_1", "IN", "VCO_1"), connect("VCA_1", "GATE", "SEQUENCER_BASS"),
          add_channel("MIXER_ALL", "VCA_1"), remove_module("PCF_PAD"), remove_module("VCO_LFO"), set_freq("VCO_1", 330.0f)}},
        {"from an empty patch", "ZSY/empty.zsy",
         {add_module("VCO"), add_module("SOUND_OUT"), connect("SOUND_OUTPUT_1", "IN", "VCO_1"), add_module("MIXER"),
          add_channel("MIXER_1", "VCO_1"), connect("SOUND_OUTPUT_1", "IN", "MIXER_1"), add_subpatch("ZSY/vca.zsy"),
          add_channel("MIXER_1", "GENERATOR_1")}},
        {"effects", "ZSY/empty.zsy",
         {add_module("VCO"), add_module("KEY"), add_module("FORMANT"), add_module("PHASER"), add_module("DELAY"),
          add_module("MIXER"), add_module("SOUND_OUT"), connect("FORMANT_1", "IN", "VCO_1"),
          connect("FORMANT_1", "GATE", "KEYBOARD_1"), connect("PHASER_1", "IN", "FORMANT_1"),
          connect("DELAY_1", "IN", "PHASER_1"), add_channel("MIXER_1", "DELAY_1"),
          connect("SOUND_OUTPUT_1", "IN", "MIXER_1")}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        Loaded loaded = load_path(script.patch);
        GENERATOR& patch = *loaded.patch;
        PLAN_SLOT slot;
        PATCH_EDIT edit(patch, slot);
        const std::string original = saved(patch);
        // A step returns its error text, empty on success; the first failure stops the test, since
        // later steps build on it.
        for (const Step& step : script.steps)
            ASSERT_EQ(step(patch, edit), "");
        const std::string edited = saved(patch);
        // Without a visible change, the undo check would pass trivially.
        EXPECT_NE(edited, original);

        Loaded back = load_text(edited, "edited.zsy");
        EXPECT_EQ(wiring(*back.patch), wiring(patch));
        EXPECT_EQ(saved(*back.patch), edited);

        while (edit.undo()) {
        }
        EXPECT_EQ(saved(patch), original);
        while (edit.redo()) {
        }
        EXPECT_EQ(saved(patch), edited);
    }
}
