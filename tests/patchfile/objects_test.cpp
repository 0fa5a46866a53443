/*
 * Loads small patches through the fixture and checks the modules they create, the values their
 * keys set, the messages printed and the cases that end the program. Each case normally gets a
 * fresh GENERATOR, while the reload tests call load_ZSY() again on a used one to see what it
 * clears and keeps. census() sums up which lists were filled, and the other checks look into
 * single modules. Lists hold the modules in reverse order of their lines, so index 0 is the last
 * one declared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patch_fixture.h"

namespace {

// The signal runs from VCO_2 through PCF_1 into the mixer's second channel, while VCO_1 goes
// straight into the first; the mixer then feeds SOUND_OUTPUT_1.
const char kWorkedExample[] = "BEGIN_OBJECTS_DECLARE\n"
                              "#two_oscillators_through_a_filter\n"
                              "VCO_1;TYPE=1;FREQ=220.000000;AMOUNT=1.00;PHASE=0.000000;\n"
                              "VCO_2;TYPE=3;NOTE=57;AMOUNT=0.50;\n"
                              "PCF_1;HICUT=2000;Q=1.000000;GAIN=1.000000;TYPE=3;BYPASS=0;\n"
                              "MIXER_1;V_00=1.000;V_01=0.500;\n"
                              "SOUND_OUTPUT_1;;\n"
                              "END_OBJECTS_DECLARE\n"
                              "BEGIN_LINKS_DECLARE\n"
                              "PCF_1;IN=VCO_2;\n"
                              "MIXER_1;ADD_CHANELL=VCO_1;ADD_CHANELL=PCF_1;\n"
                              "SOUND_OUTPUT_1;IN=MIXER_1;\n"
                              "END_LINKS_DECLARE\n";

// The number of modules in each list, in the order of this string: sequencers, filters,
// keyboards, samplers, generators, vcos, vcas, variables, operations, constantes, valeurs,
// sound_outputs, mixers.
std::string census(const GENERATOR& g)
{
    std::string counts;
    // Each list gives one digit as long as it holds fewer than ten modules; a tenth would add a
    // digit and shift those after it.
    for (size_t n : {g.sequencers.size(), g.filters.size(), g.keyboards.size(), g.samplers.size(),
                     g.generators.size(), g.vcos.size(), g.vcas.size(), g.variables.size(), g.operations.size(),
                     g.constantes.size(), g.valeurs.size(), g.sound_outputs.size(), g.mixers.size()})
        counts += std::to_string(n);
    return counts;
}

} // namespace

TEST(Objects, WorkedExampleLoadsIntoListsInReverseOrder)
{
    const Loaded l = load_text(kWorkedExample);
    ASSERT_EQ(l.result, 1);
    const GENERATOR& g = *l.patch;
    // One filter, two VCOs, one sound output and one mixer, at positions 2, 6, 12 and 13.
    EXPECT_EQ(census(g), "0100020000011");
    ASSERT_EQ(g.vcos.size(), 2u);
    EXPECT_STREQ(g.vcos[0]->name, "VCO_2");
    EXPECT_STREQ(g.vcos[1]->name, "VCO_1");
    EXPECT_EQ(g.vcos[0]->type, 3);
    // NOTE is turned into a frequency through the table, which load_path() fills before the load.
    // The cast matches the float that the module stores.
    EXPECT_EQ(g.vcos[0]->freq, static_cast<float>(NOTE2FREQ[57]));
    EXPECT_EQ(g.vcos[0]->amount, 0.5f);
    EXPECT_EQ(g.vcos[1]->freq, 220.0f);
    const PCF& f = *g.filters[0];
    EXPECT_EQ(f.hicut, 2000);
    EXPECT_EQ(f.gain, 1.0f);
    EXPECT_EQ(f.amount, 0.0f); // GAIN 1 read as an integer: 1 / 10 = 0
    EXPECT_EQ(f.type, 3);
    EXPECT_EQ(f.bypass, 0);
    const MIXER& m = *g.mixers[0];
    EXPECT_EQ(m.volume[0], 1.0f);
    EXPECT_EQ(m.volume[1], 0.5f);
    // No V_23 is given, so this is the volume a channel has when its line says nothing.
    EXPECT_EQ(m.volume[23], 1.0f);
    EXPECT_EQ(m.channel_count, 2);
    EXPECT_EQ(m.channel[0].source, &g.vcos[1]->value);
    EXPECT_EQ(m.channel[1].source, &f.value);
    EXPECT_EQ(f.INPUT::source, &g.vcos[0]->value);
    EXPECT_EQ(g.sound_outputs[0]->in->source, &m.value);
    // patch_path keeps the whole path, unlike the messages, from which the fixture cuts the
    // scratch folder.
    EXPECT_STREQ(g.patch_path, scratch("patch.zsy").c_str());
    EXPECT_EQ(l.out, "");
}

TEST(Objects, NamesCreateTheModulesOfEveryMatchingKind)
{
    // A name is searched for the words of each kind, so SEQUENCER_VCA_1 makes a sequencer and a
    // VCA, digits 1 and 7 of the census. PCF, KEY, SAMPLER and VCO exclude one another: with all
    // four in the name only the filter is made. LFO_1 holds no known word and creates nothing.
    const struct {
        const char* line;
        const char* census; // as census() above
    } cases[] = {
        {"SEQUENCER_VCA_1;LENGHT_1=0.5;", "1000001000000"},
        {"LFO_1;FREQ=2;", "0000000000000"},
        {"FORMANT_PCF_1;TYPE=1;", "0100000000000"},
        {"PCF_KEY_SAMPLER_VCO;TYPE=1;", "0100000000000"},
        {"VCO_KEY;;", "0010000000000"}, // the group of rows creates at most one module
        {"KEY_VCA_MIXER;V_01=1;", "0010001000001"},
        {"VARIABLE_AFFICHAGE_SOUND_OUT;;", "0000000100110"},
        {"BASIC_OPERATION_CONSTANTE_1;TYPE=2;", "0000000011000"},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        EXPECT_EQ(census(*l.patch), c.census) << c.line;
        EXPECT_FALSE(l.exited) << c.line;
    }
    // Both modules read the same line, so the single BYPASS reaches each of them.
    const Loaded both = load_text(objects("SEQUENCER_VCA_1;BYPASS=1;\n"));
    EXPECT_STREQ(both.patch->sequencers[0]->name, "SEQUENCER_VCA_1");
    EXPECT_STREQ(both.patch->vcas[0]->name, "SEQUENCER_VCA_1");
    EXPECT_EQ(both.patch->vcas[0]->bypass, 1);
    EXPECT_EQ(both.patch->sequencers[0]->partition.bypass[0][0], 1); // past the key's end reads as step 0
    EXPECT_EQ(both.out, "[BYPASS=1]\n");
}

TEST(Objects, KeysApplyInLineOrderWithTheStoredQuirks)
{
    // a4 is read from the table before the first load of this test, so the table must be filled
    // here already.
    fill_NOTE2FREQ();
    const float a4 = static_cast<float>(NOTE2FREQ[69]);
    // The check is a std::function because one of the lambdas captures a4, which a plain function
    // pointer cannot hold. When FREQ and NOTE both appear, the later key wins. TYPE 7 and 8 are
    // stored swapped, and both 10 and x give 1.
    const struct {
        const char* line;
        std::function<void(const GENERATOR&)> check;
    } cases[] = {
        {"VCO_1;NOTE=69;FREQ=100;", [](const GENERATOR& g) { EXPECT_EQ(g.vcos[0]->freq, 100.0f); }},
        {"VCO_1;FREQ=100;NOTE=69;", [a4](const GENERATOR& g) { EXPECT_EQ(g.vcos[0]->freq, a4); }},
        {"VCO_1;TYPE=7;", [](const GENERATOR& g) { EXPECT_EQ(g.vcos[0]->type, 8); }},
        {"VCO_1;TYPE=8;", [](const GENERATOR& g) { EXPECT_EQ(g.vcos[0]->type, 7); }},
        {"VCO_1;TYPE=10;", [](const GENERATOR& g) { EXPECT_EQ(g.vcos[0]->type, 1); }},
        {"VCO_1;TYPE=x;", [](const GENERATOR& g) { EXPECT_EQ(g.vcos[0]->type, 1); }},
        {"VCO_1;PHASE=0.5;",
         [](const GENERATOR& g) {
             // Frequency and amount are not on the line; 110 and 1 are what a VCO starts with.
             EXPECT_EQ(g.vcos[0]->freq, 110.0f);
             EXPECT_EQ(g.vcos[0]->amount, 1.0f);
             EXPECT_EQ(g.vcos[0]->phase_offset, 0.5f);
         }},
        {"PCF_1;GAIN=25;",
         [](const GENERATOR& g) {
             EXPECT_EQ(g.filters[0]->gain, 25.0f);
             // The amount comes from an integer division by ten, 25 / 10 = 2. The next row gives
             // -2 for -25, as the fraction is dropped towards zero, and that replaces the AMOUNT
             // set earlier on its line.
             EXPECT_EQ(g.filters[0]->amount, 2.0f);
         }},
        {"PCF_1;AMOUNT=0.5;GAIN=-25;",
         [](const GENERATOR& g) { EXPECT_EQ(g.filters[0]->amount, -2.0f); }},
        // Times, sustains and constants keep their fractions, as the panels set them and the writer writes them.
        {"VCA_1;ATTACK=12.5;SUSTAIN=0.9;INVERT=1;",
         [](const GENERATOR& g) {
             EXPECT_EQ(g.vcas[0]->attack, 12.5f);
             // 0.9 has no exact binary form, so this holds only if the reader arrives at the same
             // float as the literal.
             EXPECT_EQ(g.vcas[0]->sustain, 0.9f);
             EXPECT_EQ(g.vcas[0]->invert, 1);
         }},
        {"CONSTANTE_1;VALUE=2.75;", [](const GENERATOR& g) { EXPECT_EQ(g.constantes[0]->constant, 2.75f); }},
        {"PCF_1;GAIN=25.5;",
         [](const GENERATOR& g) {
             EXPECT_EQ(g.filters[0]->gain, 25.5f);
             // gain keeps 25.5, but the amount is worked out from 25 alone: 25 / 10 = 2, not 2.55.
             EXPECT_EQ(g.filters[0]->amount, 2.0f);
         }},
        {"CONSTANTE_1;OTHER=1;", [](const GENERATOR& g) { EXPECT_EQ(g.constantes[0]->value, 4.0f); }},
        {"MIXER_1;V_03=0.5;",
         [](const GENERATOR& g) {
             EXPECT_EQ(g.mixers[0]->volume[3], 0.5f);
             // The neighbour is checked to show that V_03 touches index 3 and nothing before it.
             EXPECT_EQ(g.mixers[0]->volume[2], 1.0f);
         }},
        {"SEQUENCER_1;BYPASS_5=1;BYPASS_003_010=2;NOTE_002_015=61;VOLUME_004_007=0.5;LENGHT_9=0.25;",
         [](const GENERATOR& g) {
             // A key with one number addresses a step of row 0, so BYPASS_5 is bypass[0][5]. With
             // two numbers the first is the row and the second the step, so BYPASS_003_010 is
             // bypass[3][10].
             const PARTITION& p = g.sequencers[0]->partition;
             EXPECT_EQ(p.bypass[0][5], 1);
             EXPECT_EQ(p.bypass[3][10], 2);
             // A note is stored as octave and semitone: 61 / 12 = 5, remainder 1.
             EXPECT_EQ(p.octave[2][15], 5);
             EXPECT_EQ(p.note[2][15], 1);
             EXPECT_EQ(p.volume[4][7], 0.5f);
             EXPECT_EQ(p.length[0][9], 0.25f);
         }},
        {"SEQUENCER_1;DIVIDER=4;NBR_STEP=16;",
         [](const GENERATOR& g) {
             // DIVIDER is stored twice, in row 0 of the partition and in the sequencer itself, and
             // both must agree.
             EXPECT_EQ(g.sequencers[0]->partition.divider[0], 4.0f);
             EXPECT_EQ(g.sequencers[0]->divider, 4.0f);
             EXPECT_EQ(g.sequencers[0]->partition.nbr_step[0], 16);
         }},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        // The checks index into the lists without looking at their size, so a load that ended
        // early must stop the test first.
        ASSERT_FALSE(l.exited) << c.line;
        c.check(*l.patch);
    }
}

TEST(Objects, TokensAndSectionsAsTheReaderCountsThem)
{
    // The last two rows have no BEGIN_OBJECTS_DECLARE and still load, while lines after the END
    // marker are left out: KEY_2 is not created. In the row before the last, the link line counts
    // as a third VCO, hence the 3 in its census.
    const struct {
        const char* text;
        const char* out;
        const char* census;
    } cases[] = {
        {"", "", "0000000000000"},
        {"BEGIN_OBJECTS_DECLARE\nEND_OBJECTS_DECLARE\n", "", "0000000000000"},
        // A comment is one word: the words after it on its line are bad lines, reported with that line.
        {"BEGIN_OBJECTS_DECLARE\n\n# my patch\nEND_OBJECTS_DECLARE\n",
         "patch.zsy:3: [my] is not a line of the form NAME;KEY=VALUE; (a comment is one word after #), ignored\n"
         "patch.zsy:3: [patch] is not a line of the form NAME;KEY=VALUE; (a comment is one word after #), ignored\n",
         "0000000000000"},
        // Without the end marker the link lines are object lines too.
        {"VCO_1;TYPE=1;\nVCO_2;TYPE=1;\nBEGIN_LINKS_DECLARE\nVCO_2;MOD_FREQ=VCO_1;\n",
         "patch.zsy:3: [BEGIN_LINKS_DECLARE] is not a line of the form NAME;KEY=VALUE; (a comment is one word after #), "
         "ignored\npatch.zsy:4: [MOD_FREQ=VCO_1] holds no number, 0 is taken\n",
         "0000030000000"},
        {"KEY_1;;\nEND_OBJECTS_DECLARE\nKEY_2;;\n", "", "0010000000000"},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(c.text);
        // An empty file or one with bad lines still counts as loaded; the faults show up only in
        // the messages.
        EXPECT_EQ(l.result, 1) << c.text;
        EXPECT_EQ(l.out, c.out) << c.text;
        EXPECT_EQ(census(*l.patch), c.census) << c.text;
    }
    const Loaded unread = load_text("VCO_1;TYPE=1;\nVCO_2;TYPE=1;\nVCO_2;MOD_FREQ=VCO_1;\n");
    // MOD_FREQ contains FREQ and is taken for that key. The result is 0, not the starting 110, so
    // the key was applied. vcos[0] comes from the last line.
    EXPECT_EQ(unread.patch->vcos[0]->freq, 0.0f); // FREQ read from the text VCO_1
}

TEST(Objects, EmptyParameterFieldsEndTheProgramOrTheMixerLine)
{
    // The kinds marked false accept a line with nothing between the semicolons. For the others an
    // empty field is fatal wherever it stands, as in the first row, where it follows a valid TYPE.
    const struct {
        const char* line;
        bool ends;
    } cases[] = {
        {"VCO_1;TYPE=2;;FREQ=3;", true}, {"VCO_1;;", true},          {"SEQUENCER_1;;", true},
        {"PCF_1;;", true},               {"GENERATOR_1;;", true},    {"VCA_1;;", true},
        {"BASIC_OPERATION_1;;", true},   {"CONSTANTE_1;;", true},    {"SAMPLER_1;;", true},    {"KEYBOARD_1;;", false},
        {"VARIABLE_1;;", false},         {"AFFICHAGE_1;;", false},   {"SOUND_OUTPUT_1;;", false},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        EXPECT_EQ(l.exited, c.ends) << c.line;
        if (c.ends) {
            EXPECT_EQ(l.status, -1) << c.line;
            EXPECT_EQ(l.messages, "patch.zsy:2: [" + std::string(c.line).substr(0, std::string(c.line).find(';')) +
                                 "] has an empty parameter (;;): the patch cannot be read, the program ends\n")
                << c.line;
        }
    }

    // A mixer is more lenient: V_00 before the gap is kept, V_01 after it is never read and stays
    // at 1, and the next line loads as usual.
    const Loaded mixer = load_text(objects("MIXER_1;V_00=0.5;;V_01=0.5;\nVCO_1;TYPE=1;\n"));
    EXPECT_FALSE(mixer.exited);
    EXPECT_EQ(mixer.out, "patch.zsy:2: [MIXER_1] has an empty parameter (;;): the rest of its line is ignored\n");
    EXPECT_EQ(mixer.patch->mixers[0]->volume[0], 0.5f);
    EXPECT_EQ(mixer.patch->mixers[0]->volume[1], 1.0f);
    EXPECT_EQ(mixer.patch->vcos.size(), 1u);
}

TEST(Objects, UnopenableFileLeavesAnEmptyPatch)
{
    Loaded l = load_text(objects("VCO_1;TYPE=1;\n"));
    ASSERT_EQ(l.patch->vcos.size(), 1u);
    testing::internal::CaptureStdout();
    // The load runs on the patch that already holds VCO_1, which load_path() cannot do as it makes
    // a new one. A failed open still empties the lists but leaves patch_path on the last file that
    // loaded.
    EXPECT_EQ(l.patch->load_ZSY(scratch("missing.zsy").c_str()), 0);
    EXPECT_EQ(without_scratch(testing::internal::GetCapturedStdout()),
              "Cannot open the patch file [missing.zsy]: the patch is empty\n");
    EXPECT_TRUE(l.patch->vcos.empty());
    EXPECT_STREQ(l.patch->patch_path, scratch("patch.zsy").c_str());

    // /dev/zero exists and its bytes never end, so it must be refused before reading starts; the
    // message is the same as for a missing file.
    const Loaded device = load_path("/dev/zero");
    EXPECT_EQ(device.result, 0);
    EXPECT_EQ(device.out, "Cannot open the patch file [/dev/zero]: the patch is empty\n");
}

TEST(Objects, SubPatchesLoadRecursively)
{
    // The inner file has to be on disk first, because loading the outer patch opens it at once.
    write_file("inner.zsy", objects("CONSTANTE_1;VALUE=3;\nSOUND_OUTPUT_1;;\n") + links("SOUND_OUTPUT_1;IN=CONSTANTE_1;\n"));
    const Loaded l = load_text(objects("GENERATOR_1;FILE=" + scratch("inner.zsy") + ";\nGENERATOR_2;FILE=" +
                                       scratch("nowhere.zsy") + ";\n"));
    ASSERT_EQ(l.patch->generators.size(), 2u);
    GENERATOR& inner = *l.patch->generators[1];
    EXPECT_STREQ(inner.name, "GENERATOR_1");
    EXPECT_STREQ(inner.patch_path, scratch("inner.zsy").c_str());
    ASSERT_EQ(inner.sound_outputs.size(), 1u);
    // One step carries the constant 3 through the inner SOUND_OUTPUT_1 into the value of the
    // generator.
    inner.evolue();
    EXPECT_EQ(inner.value, 3.0f);
    // generators[0] is GENERATOR_2, whose file does not exist: the module is still created, only
    // without content, and the outer load goes on.
    EXPECT_TRUE(l.patch->generators[0]->constantes.empty());
    EXPECT_EQ(l.out, "patch.zsy:3: cannot open the sub-patch file [nowhere.zsy]: [GENERATOR_2] stays empty\n");
}

TEST(Objects, APatchReloadsFromItsOwnPath)
{
    Loaded l = load_text(objects("VCO_1;FREQ=220;\n"), "again.zsy");
    ASSERT_EQ(l.patch->vcos.size(), 1u);
    testing::internal::CaptureStdout();
    // The argument is the patch's own patch_path buffer, so the load must not lose the path while
    // it clears and refills the patch.
    EXPECT_EQ(l.patch->load_ZSY(l.patch->patch_path), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(l.patch->patch_path, scratch("again.zsy").c_str());
    // Still one VCO: a second load replaces the modules and does not add to them.
    ASSERT_EQ(l.patch->vcos.size(), 1u);
    EXPECT_EQ(l.patch->vcos[0]->freq, 220.0f);
}
