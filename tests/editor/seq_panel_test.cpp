#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "editor/seq_gui.h"
#include "editor/window_ask.h"
#include "engine/sequencer.h"
#include "panel_fixture.h"

namespace {

struct SeqPanel : testing::Test {
    void SetUp() override
    {
        seq.partition.nbr_step[0] = 16;
        seq.partition.note[0][0] = 10;
        seq.partition.note[0][1] = 9;
        seq.partition.note[0][2] = 12;
        seq.partition.note[0][3] = 0;
        seq.partition.octave[0][4] = 10;
        panel = std::make_unique<SEQ_GUI>(&seq, 0, 0, "0");
        panel->toggle_view_mode(1);
    }

    SEQUENCER seq;
    std::unique_ptr<SEQ_GUI> panel;
};

} // namespace

TEST_F(SeqPanel, StepsShowNoteNamesAndGreyBeyondTheStepCount)
{
    // Entry octave * 12 + note of the note table sounds MIDI note + 11 (the default octave is 3).
    const struct {
        int step;
        const char* name;
        unsigned colour;
    } notes[] = {{1, "A3", 0xFF3A1A},  {2, "G#3", 0xFF3A1A}, {3, "B3", 0xFF3A1A},
                 {4, "B2", 0xFF3A1A},  {5, "A10", 0xFF3A1A}, {17, "A3", 0x808080}};
    for (const auto& n : notes) {
        const std::string label = "LABEL_TXT_" + std::to_string(n.step) + "_NOTE";
        EXPECT_EQ(caption(*panel, label.c_str()), n.name) << n.step;
        EXPECT_EQ(dynamic_cast<LABEL*>(widget(*panel, label.c_str()))->colour, n.colour) << n.step;
    }
    EXPECT_EQ(dynamic_cast<LABEL*>(widget(*panel, "LABEL_TXT_16_VOL"))->colour, 0u);
    EXPECT_EQ(dynamic_cast<LABEL*>(widget(*panel, "LABEL_TXT_17_VOL"))->colour, 0x808080u);
    EXPECT_EQ(caption(*panel, "LABEL_TXT_17_LENGHT"), "1.0");
    EXPECT_EQ(dynamic_cast<BUTTON*>(widget(*panel, "BUTTON_BYPASS_1"))->state, 1);  // a sounding step
}

TEST_F(SeqPanel, ButtonsEditTheLivePatternWithinBounds)
{
    const struct {
        const char* button;
        int step;
        int expected;
    } edits[] = {{"BUTTON_NOTE_1_UP", 0, 11}, {"BUTTON_NOTE_3_UP", 2, 12}, {"BUTTON_NOTE_4_DOWN", 3, 0},
                 {"BUTTON_NOTE_2_DOWN", 1, 8}};
    for (const auto& e : edits) {
        click(*panel, e.button);
        EXPECT_EQ(seq.partition.note[0][e.step], e.expected) << e.button;
    }
    click(*panel, "BUTTON_OCT_5_UP");
    EXPECT_EQ(seq.partition.octave[0][4], 10);
    click(*panel, "BUTTON_OCT_6_DOWN");
    EXPECT_EQ(seq.partition.octave[0][5], 2);
    EXPECT_EQ(picture(*panel, "SPRITE_OCT_6"), "LED_NUMERIC_1_3");
    EXPECT_EQ(seq.partition.note[0][5], 10);  // other steps untouched

    auto* bypass = dynamic_cast<BUTTON*>(widget(*panel, "BUTTON_BYPASS_5"));
    click(*panel, "BUTTON_BYPASS_5");
    EXPECT_EQ(seq.partition.bypass[0][4], 1);
    EXPECT_EQ(bypass->state, 0);
    click(*panel, "BUTTON_BYPASS_5");
    EXPECT_EQ(seq.partition.bypass[0][4], 0);
    EXPECT_EQ(bypass->state, 1);

    drag(*panel, "SLD_VOL_12", 2, true);
    EXPECT_EQ(seq.partition.volume[0][11], 1.0f + 0.1f + 0.1f);
    EXPECT_EQ(seq.partition.volume[0][10], 1.0f);
    EXPECT_EQ(caption(*panel, "LABEL_TXT_12_VOL"), "1.2");
    drag(*panel, "SLD_VOL_13", 20, false);
    EXPECT_EQ(seq.partition.volume[0][12], 0.0f);  // no step is quieter than silence
    drag(*panel, "SLD_LENGHT_3", 3, true);
    EXPECT_EQ(seq.partition.length[0][2], 8.0f);
    drag(*panel, "SLD_LENGHT_4", 1, false);
    EXPECT_EQ(seq.partition.length[0][3], 0.5f);

    seq.partition.nbr_step[0] = 32;
    click(*panel, "BUTTON_MAX_STEP_UP");
    EXPECT_EQ(seq.partition.nbr_step[0], 32);
    seq.partition.nbr_step[0] = 1;
    click(*panel, "BUTTON_MAX_STEP_DOWN");
    EXPECT_EQ(seq.partition.nbr_step[0], 1);
    EXPECT_EQ(caption(*panel, "LABEL_MAX_STEP"), " 1");
    EXPECT_EQ(caption(*panel, "LABEL_TXT_2_NOTE"), "G3");
    EXPECT_EQ(dynamic_cast<LABEL*>(widget(*panel, "LABEL_TXT_2_NOTE"))->colour, 0x808080u);  // beyond the count

    click(*panel, "BUTTON_DIVIDER_UP");
    EXPECT_EQ(seq.divider, 1.0f);
    EXPECT_EQ(caption(*panel, "LABEL_WISHED_DIVIDER"), "1.0");
}

TEST_F(SeqPanel, PatternButtonsAndTheStepLamp)
{
    for (const char* name : {"0", "12"}) {
        SEQ_GUI p(&seq, 0, 0, name);
        p.toggle_view_mode(1);
        click(p, "BUTTON_PATTERN_5");
        EXPECT_EQ(seq.next_pattern, 5) << name;
        auto* five = dynamic_cast<BUTTON*>(widget(p, "BUTTON_PATTERN_5"));
        auto* two = dynamic_cast<BUTTON*>(widget(p, "BUTTON_PATTERN_2"));
        p.evolue();
        EXPECT_EQ(five->state, 1);
        EXPECT_EQ(std::string(five->sprite_NAME), five->off_image);
        EXPECT_EQ(two->state, 0);
        EXPECT_EQ(std::string(two->sprite_NAME), two->on_image);
        seq.next_pattern = 0;
    }
    seq.step = 3;
    panel->evolue();
    EXPECT_EQ(picture(*panel, "LAMPE_STEP_4"), "LAMP_LED_1_1");
    EXPECT_EQ(picture(*panel, "LAMPE_STEP_3"), "LAMP_LED_1_0");
    // A playing sequencer moves the lamp with it.
    seq.playing = 1;
    int steps_seen = 0;
    for (int frame = 0; frame < 3 * 44100 && steps_seen < 3; frame++) {
        const int before = seq.step;
        seq.evolue();
        if (seq.step != before) {
            panel->evolue();
            const std::string lamp = "LAMPE_STEP_" + std::to_string(seq.step + 1);
            EXPECT_EQ(picture(*panel, lamp.c_str()), "LAMP_LED_1_1");
            steps_seen++;
        }
    }
    EXPECT_EQ(steps_seen, 3);
}

TEST_F(SeqPanel, TheMiniViewIgnoresStepEdits)
{
    SPRITE* note_up = widget(*panel, "BUTTON_NOTE_1_UP");
    SPRITE* knob = widget(*panel, "SLD_VOL_1");
    panel->evolue();
    EXPECT_EQ(picture(*panel, "LAMPE_STEP_8"), "LAMP_LED_1_0");
    panel->toggle_view_mode(2);
    EXPECT_EQ(panel->current, &panel->mini_view);
    panel->ajoute_message(event_message(SDL_MOUSEBUTTONUP, note_up));
    panel->ajoute_message(text_message("SLD_DOWN", knob));
    seq.step = 7;
    panel->evolue();
    EXPECT_EQ(seq.partition.note[0][0], 10);
    EXPECT_EQ(seq.partition.volume[0][0], 1.0f);
    click(*panel, "VIEW");
    EXPECT_EQ(panel->current, &panel->children);
    EXPECT_EQ(picture(*panel, "LAMPE_STEP_8"), "LAMP_LED_1_0");  // not followed while hidden
}

TEST_F(SeqPanel, PartitionFilesAreSteppedAndTheRegistryFindsThePanel)
{
    // The list is in reverse name order, capitals first: ... scale, drums, ZZZ_pad, ZZZ_lead, ZZZ_hat, ZZZ_bass.
    const struct {
        const char* from;
        const char* button;
        const char* to;
    } cases[] = {
        {"PARTITIONS/drums.PAR", "FILE_UP", "PARTITIONS/ZZZ_pad.PAR"},
        {"PARTITIONS/ZZZ_pad.PAR", "FILE_DOWN", "PARTITIONS/drums.PAR"},
        {"PARTITIONS/ZZZ_bass.PAR", "FILE_UP", "PARTITIONS/ZZZ_bass.PAR"},
        {"PARTITIONS/drums.PAR", "FILE_DOWN", "PARTITIONS/scale.PAR"},
    };
    for (const auto& c : cases) {
        std::snprintf(seq.partition_file, sizeof seq.partition_file, "%s", c.from);
        click(*panel, c.button);
        EXPECT_EQ(std::string(seq.partition_file), c.to) << c.from << ", " << c.button;
        EXPECT_EQ(caption(*panel, "LABEL_FILENAME"), c.to) << c.from << ", " << c.button;
    }

    sequenceurs_gui.insert(sequenceurs_gui.begin(), panel.get());
    SEQUENCER other;
    EXPECT_EQ(get_sequencer_gui_by_its_parent(&seq), panel.get());
    EXPECT_EQ(get_sequencer_gui_by_its_parent(&other), nullptr);
    sequenceurs_gui.clear();
}

TEST_F(SeqPanel, LoadAndSaveAskForThePartitionInTheWindow)
{
    const std::string saved = "ed_" + std::to_string(getpid());
    const struct {
        const char* button;
        std::string typed;
        std::string said;
        const char* file;  // the sequencer's partition file after the answer
    } answers[] = {
        {"BT_LOAD", "", "No partition named: nothing loaded", "PARTITIONS/drums.PAR"},
        {"BT_LOAD", "../ZSY/vco.zsy", "Refused: a partition name holds no '/' and no \"..\"", "PARTITIONS/drums.PAR"},
        {"BT_LOAD", "nope", "Cannot read PARTITIONS/nope.PAR: the sequencer keeps its partition",
         "PARTITIONS/drums.PAR"},
        {"BT_LOAD", "ZZZ_bass", "Loaded PARTITIONS/ZZZ_bass.PAR", "PARTITIONS/ZZZ_bass.PAR"},
        {"BT_SAVE", "a/b", "Refused: a partition name holds no '/' and no \"..\"", "PARTITIONS/ZZZ_bass.PAR"},
        {"BT_SAVE", saved, "Saved PARTITIONS/" + saved + ".PAR", nullptr},
    };
    std::snprintf(seq.partition_file, sizeof seq.partition_file, "%s", "PARTITIONS/drums.PAR");
    for (const auto& a : answers) {
        const std::string before = std::filesystem::path(seq.partition_file).filename().string();
        const std::string shown = caption(*panel, "LABEL_FILENAME");
        click(*panel, a.button);
        NameQuestion question;
        ASSERT_TRUE(take_question(question)) << a.button << " " << a.typed;
        // The field opens on the partition's own name.
        EXPECT_EQ(question.text, before);
        testing::internal::CaptureStdout();
        EXPECT_EQ(question.answer(a.typed), a.said);
        testing::internal::GetCapturedStdout();
        const std::string file = a.file ? a.file : "PARTITIONS/" + saved + ".PAR";
        EXPECT_EQ(std::string(seq.partition_file), file) << a.typed;
        // The readout shows a partition loaded or saved, and stays as it was on a refusal.
        const bool done = a.said.rfind("Loaded", 0) == 0 || a.said.rfind("Saved", 0) == 0;
        EXPECT_EQ(caption(*panel, "LABEL_FILENAME"), done ? file : shown) << a.typed;
    }
    EXPECT_TRUE(std::filesystem::remove("PARTITIONS/" + saved + ".PAR"));
}
