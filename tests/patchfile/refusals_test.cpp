/*
 * Loads small patches that hold deliberate mistakes and checks the text that comes back. The tests
 * wrap lines with objects() and links() and load them with load_text, or write scratch files for
 * load_path, and then look at the returned Loaded: its printed output, its messages and the patch
 * that was built. Beside the wording, some check that a refused setting changes nothing. The last
 * test fills the message store directly; that store outlives a single load, so it is emptied
 * first.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/mixer_values.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patch_fixture.h"

TEST(Refusals, OutOfRangeNumbersAndMissingValuesAreIgnoredWithTheirLine)
{
    const struct {
        const char* line;
        // Everything the load prints, compared in full; the BYPASS_70 case therefore also lists
        // the echo that comes before its message.
        const char* out;
    } cases[] = {
        {"VCO_1;NOTE=2000;", "patch.zsy:2: [NOTE=2000] names a note outside the note table and is ignored\n"},
        {"VCO_1;NOTE=-1;", "patch.zsy:2: [NOTE=-1] names a note outside the note table and is ignored\n"},
        {"MIXER_1;V_24=0.5;", "patch.zsy:2: [V_24=0.5] names a channel outside 0 to 23 and is ignored\n"},
        {"MIXER_1;V_-1=0.5;", "patch.zsy:2: [V_-1=0.5] names a channel outside 0 to 23 and is ignored\n"},
        {"MIXER_1;V_99999999999=0.5;",
         "patch.zsy:2: [V_99999999999=0.5] names a channel outside 0 to 23 and is ignored\n"},
        {"SEQUENCER_1;NOTE_064_000=40;",
         "patch.zsy:2: [NOTE_064_000=40] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;NOTE_000_064=40;",
         "patch.zsy:2: [NOTE_000_064=40] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;NOTE_001_002=2000;",
         "patch.zsy:2: [NOTE_001_002=2000] names a note outside the note table and is ignored\n"},
        {"SEQUENCER_1;BYPASS_70=1;",
         "[BYPASS_70=1]\npatch.zsy:2: [BYPASS_70=1] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;VOLUME_099_001=0;",
         "patch.zsy:2: [VOLUME_099_001=0] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;LENGHT_001_099=0;",
         "patch.zsy:2: [LENGHT_001_099=0] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;DIVIDER=;", "patch.zsy:2: [DIVIDER=] has no value and is ignored\n"},
        {"VCO_1;FREQ;", "patch.zsy:2: [FREQ] has no value and is ignored\n"},
        {"VCA_1;ATTACK=;", "patch.zsy:2: [ATTACK=] has no value and is ignored\n"},
        {";FREQ=3;", "patch.zsy:2: a line without a module name is ignored\n"},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        EXPECT_FALSE(l.exited) << c.line;
        EXPECT_EQ(l.out, c.out) << c.line;
    }
    // Ignored means untouched.
    const Loaded l = load_text(objects("VCO_1;NOTE=5000;\nMIXER_1;V_24=0.5;\nSEQUENCER_1;NOTE_000_064=1;\n"));
    EXPECT_EQ(l.patch->vcos[0]->freq, 110.0f);
    // V_24 is one past the last channel, so no volume may differ from 1.
    for (float v : l.patch->mixers[0]->volume)
        EXPECT_EQ(v, 1.0f);
    // With 64 steps to a pattern, step 64 of pattern 0 would fall on step 0 of pattern 1; its note
    // must still be the 10 of a new sequencer.
    EXPECT_EQ(l.patch->sequencers[0]->partition.note[1][0], 10);
}

TEST(Refusals, TokensOfAnyLengthAndNamesCutToTheirField)
{
    const std::string long_name(100000, 'A');
    for (size_t length : {3816u, 100000u}) {
        const std::string token = "VCO_" + std::string(length, 'X') + ";FREQ=" + std::string(length, '9') + ";";
        // The same long token is used twice, as a module line and as the source of a link, so both
        // sections have to cope with it.
        const Loaded l = load_text(objects(token + "\n") + links("VCA_1;IN=" + token + "\n"));
        ASSERT_EQ(l.patch->vcos.size(), 1u) << length;
        // The name is cut to 79 characters: VCO_ and the first 75 X.
        EXPECT_EQ(std::string(l.patch->vcos[0]->name), ("VCO_" + std::string(length, 'X')).substr(0, 79));
    }
    const Loaded names = load_text(objects("VCA_" + long_name + ";ATTACK=5;\nMIXER_" + long_name + ";V_00=1;\n"));
    // Each kind has its own limit: of 100004 characters a VCA keeps 87, and of 100006 a mixer
    // keeps 799.
    EXPECT_EQ(std::string(names.patch->vcas[0]->name).size(), 87u);
    EXPECT_EQ(std::string(names.patch->mixers[0]->name).size(), 799u);
}

TEST(Refusals, APatchThatIncludesItselfIsRefused)
{
    const std::string self = scratch("self.zsy");
    write_file("self.zsy", objects("GENERATOR_1;FILE=" + self + ";\n"));
    const Loaded direct = load_path(self);
    ASSERT_EQ(direct.patch->generators.size(), 1u);
    // GENERATOR_1 is still created; only its content is refused.
    EXPECT_TRUE(direct.patch->generators[0]->generators.empty());
    EXPECT_EQ(direct.out, "self.zsy:2: [self.zsy] includes itself: refused, [GENERATOR_1] stays empty\n");

    const std::string a = scratch("a.zsy");
    const std::string b = scratch("b.zsy");
    write_file("a.zsy", objects("GENERATOR_B;FILE=" + b + ";\n"));
    write_file("b.zsy", objects("KEYBOARD_1;;\nGENERATOR_A;FILE=" + a + ";\n"));
    const Loaded ring = load_path(a);
    ASSERT_EQ(ring.patch->generators.size(), 1u);
    const GENERATOR& inner = *ring.patch->generators[0];
    EXPECT_EQ(inner.keyboards.size(), 1u);
    ASSERT_EQ(inner.generators.size(), 1u);
    EXPECT_TRUE(inner.generators[0]->generators.empty());
    EXPECT_EQ(ring.out, "b.zsy:3: [a.zsy] includes itself: refused, [GENERATOR_A] stays empty\n");

    // The same file twice side by side is no loop.
    write_file("leaf.zsy", objects("KEYBOARD_1;;\n"));
    // leaf.zsy is finished before GENERATOR_2 asks for it, so a check that remembered each file
    // ever opened would wrongly refuse it.
    const Loaded twice = load_text(objects("GENERATOR_1;FILE=" + scratch("leaf.zsy") + ";\nGENERATOR_2;FILE=" +
                                           scratch("leaf.zsy") + ";\n"));
    EXPECT_EQ(twice.out, "");
    EXPECT_EQ(twice.patch->generators[0]->keyboards.size(), 1u);
    EXPECT_EQ(twice.patch->generators[1]->keyboards.size(), 1u);
}

TEST(Refusals, MessagesNameTheFileAndTheLineAsAnEditorCountsIt)
{
    // Blank lines, a comment and the two-word line before make the bad line the 6th line but the 5th word.
    const std::string before = "BEGIN_OBJECTS_DECLARE\n\n#title\n\nVCO_0;TYPE=1; VCO_00;TYPE=2;\n";
    const std::string modules = objects("VCO_1;TYPE=1;\nVCA_1;ATTACK=1;\n") + "\n";
    const struct {
        std::string text;
        const char* messages;
    } cases[] = {
        {before + "LFO_1;FREQ=2;\n",
         "patch.zsy:6: [LFO_1] names no kind of module (a name holds one of SEQUENCER, PCF, KEY, SAMPLER, GENERATOR, "
         "VCO, VCA, VARIABLE, BASIC_OPERATION, CONSTANTE, AFFICHAGE, SOUND_OUT, MIXER, FORMANT, PHASER, DELAY), ignored\n"},
        {before + "VCO_1\n",
         "patch.zsy:6: [VCO_1] is not a line of the form NAME;KEY=VALUE; (a comment is one word after #), ignored\n"},
        {before + "VCO_1;FREQ=fast;AMOUNT=0.5;\n", "patch.zsy:6: [FREQ=fast] holds no number, 0 is taken\n"},
        {before + "VCA_1;ATTACK=;\n", "patch.zsy:6: [ATTACK=] has no value and is ignored\n"},
        {before + "SEQUENCER_1;PATTERN=32;\n", "patch.zsy:6: [PATTERN=32] names a pattern outside 0 to 31 and is ignored\n"},
        {before + "VCO_1;TYPE=10;\n", "patch.zsy:6: [TYPE=10] names no waveform 1 to 9, waveform 1 is played\n"},
        {before + "KEYBOARD_1;OCTAVE=11;\n", "patch.zsy:6: [OCTAVE=11] names an octave outside 0 to 10 and is ignored\n"},
        {before + "MIXER_1;MUTE_24=1;\n", "patch.zsy:6: [MUTE_24=1] names a channel outside 0 to 23 and is ignored\n"},
        {before + "SAMPLER_1;MODE=4;\n", "patch.zsy:6: [MODE=4] names a play mode outside 0 to 3 and is ignored\n"},
        {before + "SEQUENCER_1;PARTITION_FILE_NAME=PARTITIONS/none.PAR;\n",
         "patch.zsy:6: cannot open the partition file [PARTITIONS/none.PAR]: [SEQUENCER_1] keeps its steps\n"},
        {before + "SAMPLER_1;FILE=Sounds/none.wav;SPEED=2;\n",
         "patch.zsy:6: cannot read the sound file [Sounds/none.wav]: [SAMPLER_1] keeps [Sounds/phaser.wav]\n"},
        {before + "GENERATOR_1;FILE=ZSY/none.zsy;\n",
         "patch.zsy:6: cannot open the sub-patch file [ZSY/none.zsy]: [GENERATOR_1] stays empty\n"},
        {modules + "BEGIN_LINKS_DECLARE\n\n#wires\nVCA_1;IN=VCO_7;\n",
         "patch.zsy:9: no module [VCO_7] can feed IN, the port stays as it was\n"},
        {modules + "BEGIN_LINKS_DECLARE\n\n\nVCA_1;IN=VCO_1; PCF_9;IN=VCO_1;\n",
         "patch.zsy:9: no PCF named [PCF_9], its links are ignored\n"},
        // A name of no kind in the links section links nothing, as a keyboard's would.
        {modules + "BEGIN_LINKS_DECLARE\nLFO_1;IN=VCO_1;\n", ""},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(c.text);
        EXPECT_FALSE(l.exited) << c.text;
        // messages holds the refusals alone and is compared whole, while out may hold other prints
        // and is only searched. For the empty expectation the search finds a match at once, so
        // this comparison is the one that counts.
        EXPECT_EQ(l.messages, c.messages) << c.text;
        EXPECT_NE(l.out.find(c.messages), std::string::npos) << c.text; // printed as they come
    }
}

TEST(Refusals, AProgramThatNeverTakesTheMessagesKeepsOnlyTheLatest)
{
    // Earlier loads in this process may have left messages behind, which would upset the count of
    // 200.
    take_patch_messages();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 250; i++)
        patch_message("message %d", i);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Each of these two lines is 10 characters long with its newline.
    EXPECT_EQ(printed.substr(0, 20), "message 0\nmessage 1\n"); // every one printed as it comes
    const std::vector<std::string> kept = take_patch_messages();
    // 250 messages into a store of 200 push out the oldest 50, numbers 0 to 49, so message 50
    // comes first.
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front(), "message 50");
    EXPECT_EQ(kept.back(), "message 249");
    // Taking hands the messages over and leaves the store empty.
    EXPECT_TRUE(take_patch_messages().empty());
}
