/*
 * Checks what the editor writes for a patch, from the text of single lines up to the sound of the
 * saved file. The smaller tests build a scene over a loaded patch, write it to a temporary stream,
 * and compare the text or read it back. Others go through the terminal prompt or save_patch_as and
 * look at the result, the message and the files left in ZSY/ and PARTITIONS/. The strongest check
 * renders both the original and the saved patch with zsyrender and compares the output. Several
 * tests use relative paths, so they depend on the working directory being set up first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "editor/save.h"
#include "editor/scene_wires.h"
#include "editor/seq_gui.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patchfile/file_io.h"
#include "panel_fixture.h"
#include "tests/patchfile/patch_fixture.h"
#include "wav_fixture.h"
#include "workspace.h"

namespace {

// The editor's scene of a loaded patch.
struct Edited {
    explicit Edited(GENERATOR& patch) : scene(&patch, 0, 0, "0")
    {
        // The panels are made from gen, as the next call gets no patch of its own, so this must
        // come before it. The scene keeps a pointer to the patch, which therefore has to outlive
        // this object.
        gen = &patch;
        initialise_gui_from_current(scene.panels);
    }
    GENERATOR_GUI scene;
};

std::string written(Edited& e)
{
    // An unnamed temporary file that vanishes when closed, so nothing needs removing afterwards.
    std::FILE* f = std::tmpfile();
    write_patch_file(e.scene, e.scene.panels, f);
    // Besides going back to the start, this is the positioning call C requires between writing to
    // a stream and reading from it.
    std::rewind(f);
    std::string text;
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

} // namespace

TEST(Save, AnOscillatorAloneWritesNoLinksLine)
{
    // The input has 110.0 and PHASE=0 while the expected text has 110.000000 and 0.000000: numbers
    // come out in the writer's own format, not as they were typed. With no links, both section
    // markers are still written.
    Loaded l = load_text(objects("VCO_1;TYPE=1;FREQ=110.0;AMOUNT=1.0;PHASE=0;\n"));
    Edited e(*l.patch);
    EXPECT_EQ(written(e), "BEGIN_OBJECTS_DECLARE\nVCO_1;TYPE=1;FREQ=110.000000;AMOUNT=1.00;PHASE=0.000000;\n"
                          "END_OBJECTS_DECLARE\n\nBEGIN_LINKS_DECLARE\nEND_LINKS_DECLARE\n");
}

// A file as the editor writes it, comments everywhere the reader passes over them: saved unedited, it is the same.
TEST(Save, AnUneditedPatchIsWrittenAsItWasReadCommentsIncluded)
{
    // The numbers already have the writer's format, so only order and comments can differ. VCO_B
    // stands before VCO_A with an envelope between them, which would expose a writer that sorted
    // modules by name or grouped them by kind.
    const std::string text = "#head\n"
                             "BEGIN_OBJECTS_DECLARE\n"
                             "#oscillators\n"
                             "VCO_B;TYPE=3;FREQ=55.000000;AMOUNT=0.50;PHASE=0.000000;\n"
                             "#the_envelope\n"
                             "VCA_1;BYPASS=0;ATTACK=10.000000;DECAY=20.000000;SUSTAIN=1.000000;RELEASE=30.000000;INVERT=0;\n"
                             "VCO_A;TYPE=7;FREQ=220.000000;AMOUNT=0.25;PHASE=0.000000;\n"
                             "KEYBOARD_1;;\n"
                             "#end_of_objects\n"
                             "END_OBJECTS_DECLARE\n"
                             "#between\n"
                             "\n"
                             "BEGIN_LINKS_DECLARE\n"
                             "#wiring\n"
                             "VCA_1;IN=VCO_A;GATE=KEYBOARD_1;\n"
                             "VCO_A;MOD_FREQ=VCO_B;\n"
                             "#end_of_links\n"
                             "END_LINKS_DECLARE\n"
                             "#after\n";
    Loaded l = load_text(text, "commented.zsy");
    // A message here would mean the reader had rejected something, and the comparison below would
    // then prove little.
    ASSERT_EQ(l.messages, "");
    Edited e(*l.patch);
    EXPECT_EQ(written(e), text);
}

TEST(Save, LinksComeBackThroughThePatchReader)
{
    // The links are listed in an order that reveals swaps: IN2 comes before IN1, and the mixer
    // takes VCO_3, VCA_1, VCO_2, which is neither the order of declaration nor that of the names.
    const std::string patch =
        objects("KEYBOARD_1;NOTE=1;OCTAVE=4;\n"
                "VCO_1;TYPE=1;FREQ=110.0;AMOUNT=1.0;PHASE=0;\nVCO_2;TYPE=3;FREQ=55.0;AMOUNT=1.0;PHASE=0;\n"
                "VCO_3;TYPE=2;FREQ=5.0;AMOUNT=1.0;PHASE=0;\n"
                "VCA_1;BYPASS=0;ATTACK=10;DECAY=10;SUSTAIN=1;RELEASE=10;INVERT=0;\n"
                "MIXER_1;;\nCONSTANTE_1;VALUE=2;\nBASIC_OPERATION_1;TYPE=2;\nSOUND_OUTPUT_1;;\n") +
        links("VCO_1;MOD_PWM=VCO_3;ALT_PWM=VCO_2;\n"
              "VCA_1;IN=VCO_1;GATE=KEYBOARD_1;\n"
              "MIXER_1;ADD_CHANELL=VCO_3;ADD_CHANELL=VCA_1;ADD_CHANELL=VCO_2;\n"
              "BASIC_OPERATION_1;IN2=MIXER_1;IN1=CONSTANTE_1;\n"
              "SOUND_OUTPUT_1;IN=BASIC_OPERATION_1;\n");
    Loaded l = load_text(patch);
    Edited e(*l.patch);
    const std::string text = written(e);
    EXPECT_NE(text.find("\nVCA_1;IN=VCO_1;GATE=KEYBOARD_1;\n"), std::string::npos) << text;
    // The order of the ADD_CHANELL entries decides the channel numbers, so the line must match as
    // a whole.
    EXPECT_NE(text.find("\nMIXER_1;ADD_CHANELL=VCO_3;ADD_CHANELL=VCA_1;ADD_CHANELL=VCO_2;\n"), std::string::npos);
    EXPECT_NE(text.find("\nKEYBOARD_1"), std::string::npos);       // in the objects section
    EXPECT_EQ(text.find("\nKEYBOARD_1;\n"), std::string::npos);    // keyboards write no links line

    Loaded again = load_text(text, "again.zsy");
    EXPECT_EQ(again.messages, "");
    GENERATOR& g = *again.patch;
    VCO* vco1 = g.get_VCO_by_name("VCO_1");
    VCO* vco2 = g.get_VCO_by_name("VCO_2");
    VCO* vco3 = g.get_VCO_by_name("VCO_3");
    ASSERT_TRUE(vco1 && vco2 && vco3);
    ASSERT_TRUE(vco1->mod_pwm && vco1->alt_pwm);
    // Sources are compared by address: the link must point at the value inside that very module of
    // the reloaded patch, and another module with an equal value would not do.
    EXPECT_EQ(vco1->mod_pwm->source, &vco3->value);
    EXPECT_EQ(vco1->alt_pwm->source, &vco2->value);
    MIXER* mixer = g.get_MIXER_by_name("MIXER_1");
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->channel_count, 3);
    // The first ADD_CHANELL of the line is channel 0, so VCO_3, VCA_1 and VCO_2 land on 0, 1 and
    // 2.
    EXPECT_EQ(mixer->channel[0].source, &vco3->value);
    EXPECT_EQ(mixer->channel[1].source, &g.get_VCA_by_name("VCA_1")->value);
    EXPECT_EQ(mixer->channel[2].source, &vco2->value);
    BASIC_OPERATION* op = g.get_BASIC_OPERATION_by_name("BASIC_OPERATION_1");
    ASSERT_TRUE(op && op->in1 && op->in2);
    EXPECT_EQ(op->in1->source, &g.get_CONSTANTE_by_name("CONSTANTE_1")->value);
    EXPECT_EQ(op->in2->source, &mixer->value);
}

namespace {

// Runs SAVE_ZSY in a folder of its own with the given terminal input; the result and what ZSY/ holds.
struct SaveRun {
    // What SAVE_ZSY returned: 1 when the patch was saved, 0 when it was not.
    int result;
    std::string out;
    // Sorted names found in ZSY/, empty when ZSY is not a folder.
    std::vector<std::string> files;
};

// The working directory and standard input belong to the whole process, so both are switched for
// the call and put back before returning; otherwise the tests that follow would run in a deleted
// folder or read from a used-up pipe.
SaveRun save_with_input(const std::string& input, bool zsy_is_a_file = false)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    // mkdtemp replaces the six X in place, which is why this is a writable array and not a
    // literal.
    char pattern[] = "/tmp/zsy_save_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::current_path(folder);
    if (zsy_is_a_file) {
        std::ofstream("ZSY") << "not a folder\n";
    } else {
        fs::create_directory("ZSY");
        std::ofstream("ZSY/keep.zsy") << "old patch\n";
    }

    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // The input is written in full before anything reads it. That cannot block here because the
    // longest input is 88 characters, far below what a pipe holds.
    EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the write end closed, the reader meets end of file after the input. Left open, an input
    // without a line end, such as the empty one, would make the prompt wait forever.
    close(fds[1]);
    // Keeps a second descriptor for the real standard input, since dup2 below replaces it.
    const int saved_stdin = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);

    GENERATOR patch;
    patch.vcos.push_back(new VCO);
    Edited e(patch);
    testing::internal::CaptureStdout();
    SaveRun run{SAVE_ZSY(e.scene, e.scene.panels), "", {}};
    run.out = testing::internal::GetCapturedStdout();

    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    // Given an error code, the iterator does not throw when ZSY is a plain file; it is simply at
    // its end, and files stays empty.
    std::error_code error;
    for (const auto& f : fs::directory_iterator("ZSY", error))
        run.files.push_back(f.path().filename().string());
    // A directory is listed in no particular order, and the expected lists are in alphabetical
    // order.
    std::sort(run.files.begin(), run.files.end());
    // The process has to leave the folder before it is removed.
    fs::current_path(home);
    fs::remove_all(folder);
    return run;
}

} // namespace

TEST(Save, NamesAreOneWordThatStaysInThePatchFolder)
{
    // 87 characters is the longest name the prompt accepts; the case with one more n, 88 in all,
    // is refused.
    const std::string longest(87, 'n');
    // The prompt takes the first word only: "  keep.zsy more" skips the leading spaces, stops at
    // the next one and overwrites keep.zsy, so the folder still lists one file.
    const struct {
        std::string input;
        int result;
        std::vector<std::string> files;
        std::string message; // never empty: every way out says what it did
    } cases[] = {
        {"mine.zsy\n", 1, {"keep.zsy", "mine.zsy"}, "Save - Entrez le nom du fichier :"},
        {"  keep.zsy more", 1, {"keep.zsy"}, "Saved ZSY/keep.zsy\n"},
        {longest, 1, {"keep.zsy", longest}, "Saved ZSY/" + longest + "\n"},
        {longest + "n", 0, {"keep.zsy"}, "Name too long"},
        {"../out.zsy", 0, {"keep.zsy"}, "nothing saved"},
        {"sub/out.zsy", 0, {"keep.zsy"}, "nothing saved"},
        {"", 0, {"keep.zsy"}, "Non de fichier NULL!\n"},
    };
    for (const auto& c : cases) {
        const SaveRun run = save_with_input(c.input);
        EXPECT_EQ(run.result, c.result) << c.input;
        EXPECT_EQ(run.files, c.files) << c.input;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.input << ": " << run.out;
    }
    // ZSY is a plain file in this run, so ZSY/mine.zsy cannot be opened and the failure has to
    // reach both the result and the terminal.
    const SaveRun nowhere = save_with_input("mine.zsy\n", true);
    EXPECT_TRUE(nowhere.files.empty());
    EXPECT_EQ(nowhere.result, 0);
    EXPECT_NE(nowhere.out.find("Cannot write [ZSY/mine.zsy]"), std::string::npos) << nowhere.out;
}

TEST(Save, AFailedWriteLeavesTheOldFileAsItWas)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/zsy_whole_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const std::string path = (folder / "patch.zsy").string();
    // The callback's return value tells replace_file whether the writing succeeded, so this first
    // call puts the old content in place.
    ASSERT_TRUE(replace_file(path.c_str(), [](std::FILE* f) { return std::fputs("first\n", f) >= 0; }));
    // Some text has already gone into the stream when the callback reports failure, which is the
    // case that would damage the file if it were written directly.
    EXPECT_FALSE(replace_file(path.c_str(), [](std::FILE* f) {
        std::fputs("half", f);
        return false;
    }));
    std::FILE* f = std::fopen(path.c_str(), "r");
    char line[16] = {};
    ASSERT_TRUE(f && std::fgets(line, sizeof line, f));
    std::fclose(f);
    EXPECT_STREQ(line, "first\n");
    // One entry in the folder means that the failed attempt left no temporary file beside the
    // patch.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    fs::remove_all(folder);
}

namespace {

// The samples zsyrender makes of a patch of ZSY/ in the working directory.
std::vector<std::int16_t> render(const std::string& patch, const char* seconds)
{
    // The quotes keep a name such as "my song.zsy" together as one argument of the shell command.
    const std::string command =
        std::string(ZSY_BIN_DIR) + "/zsyrender \"ZSY/" + patch + "\" out.wav " + seconds + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // Successive calls reuse out.wav, so the samples are read before another render replaces them.
    return wav_samples(read_file("out.wav"));
}

// The comment words of a patch file, in their order.
std::vector<std::string> comments_of(const std::string& text)
{
    std::vector<std::string> comments;
    std::istringstream words(text);
    // Splitting at white space makes the comparison independent of line breaks, while a # inside a
    // word does not count as a comment.
    for (std::string word; words >> word;)
        if (word[0] == '#')
            comments.push_back(word);
    return comments;
}

// Returns the first sequencer panel of the scene, which still owns it, or null if there is none;
// callers test for null before clicking.
SEQ_GUI* sequencer_panel(Edited& e)
{
    for (OBJET* p : e.scene.panels)
        if (auto* s = dynamic_cast<SEQ_GUI*>(p))
            return s;
    return nullptr;
}

// Unlike render, this starts the program without a shell, works on paths outside ZSY/ and returns
// the raw bytes of the file, header included.
std::string render_file(const std::string& patch, const std::string& name)
{
    const std::string out = scratch(name + ".wav");
    ChildProcess renderer(bin_path("zsyrender"), {patch, out, "1"});
    EXPECT_EQ(renderer.wait_exit(60), 0) << renderer.output();
    return read_file(out);
}

} // namespace

TEST(Save, EveryProjectPatchReadsBackSilentlyAndRendersAsItsOriginal)
{
    const Workspace w;
    // The names are collected before the loop because the loop adds saved_ files to the same
    // folder, and listing while saving could pick those up as originals.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("ZSY"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Keeps the test from passing on an empty or half-filled folder, where the loop would check
    // little or nothing.
    ASSERT_GE(names.size(), 11u);
    for (const std::string& name : names) {
        Loaded original = load_path("ZSY/" + name);
        ASSERT_EQ(original.messages, "") << name;
        Edited e(*original.patch);
        // The last argument forbids overwriting, so an existing file of that name would give
        // another result than saved.
        const SaveOutcome outcome = save_patch_as(e.scene, "saved_" + name, false);
        EXPECT_EQ(outcome.result, SaveOutcome::saved) << name;
        EXPECT_EQ(outcome.message, "Saved ZSY/saved_" + name); // no partition written: no step was edited
        const std::string saved = read_file("ZSY/saved_" + name);
        const Loaded again = load_path("ZSY/saved_" + name);
        EXPECT_EQ(again.messages, "") << name << ":\n" << saved;
        EXPECT_EQ(comments_of(saved), comments_of(read_file("ZSY/" + name))) << name;
        EXPECT_EQ(render("saved_" + name, "1.5"), render(name, "1.5")) << name;
    }
}

TEST(Save, SequencerStepEditsAreSavedInAPartitionOfThePatchsOwn)
{
    const Workspace w;
    const std::string shared = read_file("PARTITIONS/scale.PAR");
    Loaded l = load_path("ZSY/sequencer.zsy");
    Edited e(*l.patch);
    SEQ_GUI* panel = sequencer_panel(e);
    ASSERT_NE(panel, nullptr);
    panel->toggle_view_mode(1);
    // The divider takes effect at the pattern's end, which a stopped patch never reaches: saved all the same.
    for (const char* button : {"BUTTON_NOTE_1_UP", "BUTTON_OCT_2_DOWN", "BUTTON_BYPASS_3", "BUTTON_DIVIDER_UP"})
        click(*panel, button);
    // A reference into the loaded patch, so it shows the values after the clicks and is what the
    // reloaded partition is compared with.
    const SEQUENCER& live = *l.patch->sequencers[0];
    // Proves that the new divider is still pending. If the two were equal already, the check of
    // read.divider[0] below could not tell whether the pending value was saved.
    ASSERT_NE(live.divider, live.partition.divider[0]);

    // A name with a space is taken whole; the partition's name is one word, as the patch must name it.
    SaveOutcome outcome = save_patch_as(e.scene, "my song.zsy", false);
    // The space stays in the patch's file name but becomes an underscore in the partition's: "my
    // song" gives my_song_SEQUENCER_1.PAR.
    EXPECT_EQ(outcome.message, "Saved ZSY/my song.zsy, steps in PARTITIONS/my_song_SEQUENCER_1.PAR");
    EXPECT_EQ(read_file("PARTITIONS/scale.PAR"), shared); // vca.zsy plays it too
    Loaded again = load_path("ZSY/my song.zsy");
    EXPECT_EQ(again.messages, "");
    const PARTITION& read = again.patch->sequencers[0]->partition;
    EXPECT_EQ(read.divider[0], live.divider);
    // Divider is checked separately above, since it differs on purpose. The compared span starts
    // at nbr_step and is the partition's size less that of divider, which is right only while
    // divider is the leading member and nbr_step follows it directly.
    EXPECT_EQ(std::memcmp(&read.nbr_step, &live.partition.nbr_step, sizeof live.partition - sizeof live.partition.divider),
              0);
    EXPECT_NE(render("my song.zsy", "2"), render("sequencer.zsy", "2")); // the edits are heard

    // Unedited since, a save writes no partition.
    Edited reloaded(*again.patch);
    // Overwriting is allowed here because the file was saved a moment ago. The message names no
    // partition, as no step has changed since loading.
    outcome = save_patch_as(reloaded.scene, "my song.zsy", true);
    EXPECT_EQ(outcome.message, "Saved ZSY/my song.zsy");

    // Once another patch names the patch's partition too, new edits go to a file of their own.
    std::filesystem::copy_file("ZSY/my song.zsy", "ZSY/copy.zsy");
    // Read before the new edit, to show later that the file the copy also names was not touched.
    const std::string own = read_file("PARTITIONS/my_song_SEQUENCER_1.PAR");
    SEQ_GUI* again_panel = sequencer_panel(reloaded);
    ASSERT_NE(again_panel, nullptr);
    again_panel->toggle_view_mode(1);
    click(*again_panel, "BUTTON_NOTE_5_UP");
    outcome = save_patch_as(reloaded.scene, "my song.zsy", true);
    // The plain name is taken by the shared partition, so the new steps get the next free one,
    // with _2 added.
    EXPECT_EQ(outcome.message, "Saved ZSY/my song.zsy, steps in PARTITIONS/my_song_SEQUENCER_1_2.PAR");
    EXPECT_EQ(read_file("PARTITIONS/my_song_SEQUENCER_1.PAR"), own);
    EXPECT_EQ(load_path("ZSY/my song.zsy").messages, "");
}

TEST(Save, ANameIsTakenWholeOrRefusedWithItsReason)
{
    const Workspace w;
    Loaded l = load_path("ZSY/vco.zsy");
    Edited e(*l.patch);
    const std::string kept = read_file("ZSY/keyboard.zsy");
    // A case whose file is null expects nothing to be written. Spaces around a name are cut and
    // those inside are kept, whereas the terminal prompt stops at the first inner space.
    const struct {
        const char* name;
        bool overwrite;
        SaveOutcome::Result result;
        const char* message;
        const char* file;
    } cases[] = {
        {"two words.zsy", false, SaveOutcome::saved, "Saved ZSY/two words.zsy", "ZSY/two words.zsy"},
        {"  around.zsy ", false, SaveOutcome::saved, "Saved ZSY/around.zsy", "ZSY/around.zsy"},
        {"keyboard.zsy", false, SaveOutcome::exists, "ZSY/keyboard.zsy exists already", nullptr},
        {"tab\there.zsy", false, SaveOutcome::refused,
         "A name holds no tab, line end or other control character, nothing saved", nullptr},
        {"   ", false, SaveOutcome::refused, "No name given, nothing saved", nullptr},
        {"../up.zsy", false, SaveOutcome::refused,
         "Patches are saved in ZSY/: a name holds no '/' and no \"..\", nothing saved", nullptr},
    };
    for (const auto& c : cases) {
        // An existing file without permission to overwrite gives exists and not refused, so a
        // caller can tell a name that needs a confirmation from one that cannot be used.
        const SaveOutcome outcome = save_patch_as(e.scene, c.name, c.overwrite);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        if (c.file) {
            EXPECT_EQ(load_path(c.file).messages, "") << c.name;
        }
    }
    // The attempt that was answered with exists must not have changed the file; the same name with
    // overwriting allowed then replaces it.
    EXPECT_EQ(read_file("ZSY/keyboard.zsy"), kept);
    EXPECT_FALSE(std::filesystem::exists("ZSY/tab\there.zsy"));
    EXPECT_EQ(save_patch_as(e.scene, "keyboard.zsy", true).result, SaveOutcome::saved);
    EXPECT_NE(read_file("ZSY/keyboard.zsy"), kept);
}

TEST(Save, StepsSetInThePatchFileGetAPartitionFileEachOnce)
{
    const Workspace w;
    // SEQUENCER_1 and SEQUENCER:1 are different module names that turn into the same file name
    // once the colon becomes an underscore. The second therefore gets two_SEQUENCER_1_2.PAR
    // instead of overwriting the first one's steps.
    std::ofstream("ZSY/inline.zsy") << objects("SEQUENCER_1;NBR_STEP=8;NOTE_000_001=61;\n"
                                               "SEQUENCER:1;DIVIDER=4;\nVCO_1;TYPE=1;\nSOUND_OUTPUT_1;;\n") +
                                           links("VCO_1;IN=SEQUENCER_1;\nSOUND_OUTPUT_1;IN=VCO_1;\n");
    Loaded l = load_path("ZSY/inline.zsy");
    ASSERT_EQ(l.messages, "");
    Edited e(*l.patch);
    EXPECT_EQ(save_patch_as(e.scene, "two.zsy", false).message,
              "Saved ZSY/two.zsy, steps in PARTITIONS/two_SEQUENCER_1.PAR, PARTITIONS/two_SEQUENCER_1_2.PAR");
    const Loaded again = load_path("ZSY/two.zsy");
    EXPECT_EQ(again.messages, "");
    ASSERT_EQ(again.patch->sequencers.size(), 2u);
    for (int i = 0; i < 2; i++) {
        const SEQUENCER& before = *l.patch->sequencers[i];
        const SEQUENCER& after = *again.patch->sequencers[i];
        // Only the file name is altered: the module itself keeps its colon in the saved patch.
        EXPECT_STREQ(before.name, after.name);
        EXPECT_EQ(std::memcmp(&before.partition, &after.partition, sizeof before.partition), 0) << before.name;
    }
    EXPECT_EQ(render("two.zsy", "2"), render("inline.zsy", "2"));
}

// The effects' panels show their cables, and the save keeps their lines, their own links and the other
// panels' links from them, so the saved patch sounds the same.
TEST(Save, EffectsAreKeptWithTheirLinksAndShowTheirCables)
{
    // Several settings are left out, such as the phaser's MIN and MAX, so the saved lines also
    // show the values in use for them: 440 and 1600.
    const std::string original = write_file(
        "with_effects.zsy",
        objects("VCO_1;TYPE=3;FREQ=110;AMOUNT=0.8;\nVCO_2;TYPE=1;FREQ=220;AMOUNT=0.5;\nKEYBOARD_1;;\n"
                "FORMANT_1;VOWEL=1;MIX=0.8;\nPHASER_1;RATE=2;FEEDBACK=0.5;\nDELAY_1;TIME=30;FEEDBACK=0.4;MIX=0.4;\n"
                "PCF_1;HICUT=800;Q=1;GAIN=0;TYPE=1;BYPASS=0;\n"
                "VCA_1;BYPASS=1;ATTACK=1;DECAY=1;SUSTAIN=1;RELEASE=1;INVERT=0;\n"
                "MIXER_1;V_00=0.5;V_01=0.7;V_02=0.3;V_03=0.6;\nSOUND_OUTPUT_1;;\n") +
            links("FORMANT_1;IN=VCO_1;GATE=KEYBOARD_1;SYNC=KEYBOARD_1;\nPHASER_1;IN=FORMANT_1;\nDELAY_1;IN=PHASER_1;\n"
                  "PCF_1;IN=DELAY_1;\nVCA_1;IN=PHASER_1;\n"
                  "MIXER_1;ADD_CHANELL=VCO_2;ADD_CHANELL=PCF_1;ADD_CHANELL=DELAY_1;ADD_CHANELL=VCA_1;\n"
                  "SOUND_OUTPUT_1;IN=MIXER_1;\n"));
    Loaded l = load_path(original);
    ASSERT_FALSE(l.exited) << l.out;
    Edited e(*l.patch);
    const std::string text = written(e);
    // The searched strings begin and end with a line break, so each has to match a whole line; a
    // longer line with extra links would not pass.
    for (const char* line : {"\nFORMANT_1;VOWEL=1;MIX=0.8;BYPASS=0;POWER=1;\n",
                             "\nPHASER_1;RATE=2;MIN=440;MAX=1600;FEEDBACK=0.5;DEPTH=1;BYPASS=0;\n",
                             "\nDELAY_1;TIME=30;FEEDBACK=0.4;MIX=0.4;\n",
                             "\nFORMANT_1;IN=VCO_1;GATE=KEYBOARD_1;SYNC=KEYBOARD_1;\n", "\nPHASER_1;IN=FORMANT_1;\n",
                             "\nDELAY_1;IN=PHASER_1;\n", "\nPCF_1;IN=DELAY_1;\n", "\nVCA_1;IN=PHASER_1;\n",
                             "\nMIXER_1;ADD_CHANELL=VCO_2;ADD_CHANELL=PCF_1;ADD_CHANELL=DELAY_1;ADD_CHANELL=VCA_1;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    std::vector<std::string> cables;
    for (const Connection& c : connections(e.scene))
        cables.push_back(std::string(e.scene.get_name_by_OBJET(c.from.panel)) + " " + c.from.name + " > " +
                         e.scene.get_name_by_OBJET(c.to.panel) + " " + c.to.name);
    // Jack numbers count from zero: DELAY_1 is the mixer's third ADD_CHANELL, so its cable ends at
    // JACK_CHANNEL_02.
    for (const char* cable : {"VCO_1 JACK_OUT > FORMANT_1 JACK_IN", "KEYBOARD_1 JACK_GATE_OUT > FORMANT_1 JACK_GATE",
                              "KEYBOARD_1 JACK_SYNC_OUT > FORMANT_1 JACK_SYNC", "FORMANT_1 JACK_OUT > PHASER_1 JACK_IN",
                              "PHASER_1 JACK_OUT > DELAY_1 JACK_IN", "DELAY_1 JACK_OUT > PCF_1 JACK_IN",
                              "DELAY_1 JACK_OUT > MIXER_1 JACK_CHANNEL_02"})
        EXPECT_NE(std::find(cables.begin(), cables.end(), cable), cables.end()) << cable;

    const std::string saved = write_file("with_effects_saved.zsy", text);
    const std::string before = render_file(original, "with_effects");
    const std::string after = render_file(saved, "with_effects_saved");
    // One second of sound: a 44-byte header and 44100 frames of 4 bytes make 176444 bytes. A
    // shorter file would mean the render was cut off.
    ASSERT_EQ(before.size(), 44u + 4 * 44100);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files into the test
    // log.
    EXPECT_TRUE(before == after) << "the saved patch renders as the original";
    // Two silent renders would be equal as well, so at least one byte after the header has to be
    // non-zero.
    EXPECT_NE(before.find_first_not_of('\0', 44), std::string::npos) << "not a silence";
}
