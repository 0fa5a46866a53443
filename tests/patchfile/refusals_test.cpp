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
        const char* out;
    } cases[] = {
        {"VCO_1;NOTE=2000;", "Line 2: [NOTE=2000] names a note outside the note table and is ignored\n"},
        {"VCO_1;NOTE=-1;", "Line 2: [NOTE=-1] names a note outside the note table and is ignored\n"},
        {"MIXER_1;V_24=0.5;", "Line 2: [V_24=0.5] names a channel outside 0 to 23 and is ignored\n"},
        {"MIXER_1;V_-1=0.5;", "Line 2: [V_-1=0.5] names a channel outside 0 to 23 and is ignored\n"},
        {"MIXER_1;V_99999999999=0.5;",
         "Line 2: [V_99999999999=0.5] names a channel outside 0 to 23 and is ignored\n"},
        {"SEQUENCER_1;NOTE_064_000=40;",
         "Line 2: [NOTE_064_000=40] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;NOTE_000_064=40;",
         "Line 2: [NOTE_000_064=40] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;NOTE_001_002=2000;",
         "Line 2: [NOTE_001_002=2000] names a note outside the note table and is ignored\n"},
        {"SEQUENCER_1;BYPASS_70=1;",
         "[BYPASS_70=1]\nLine 2: [BYPASS_70=1] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;VOLUME_099_001=0;",
         "Line 2: [VOLUME_099_001=0] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;LENGHT_001_099=0;",
         "Line 2: [LENGHT_001_099=0] names a pattern or step outside 0 to 63 and is ignored\n"},
        {"SEQUENCER_1;DIVIDER=;", "Line 2: [DIVIDER=] has no value and is ignored\n"},
        {"VCO_1;FREQ;", "Line 2: [FREQ] has no value and is ignored\n"},
        {"VCA_1;ATTACK=;", "Line 2: [ATTACK=] has no value and is ignored\n"},
        {";FREQ=3;", "Line 2: a line without a module name is ignored\n"},
    };
    for (const auto& c : cases) {
        const Loaded l = load_text(objects(std::string(c.line) + "\n"));
        EXPECT_FALSE(l.exited) << c.line;
        EXPECT_EQ(l.out, c.out) << c.line;
    }
    // Ignored means untouched.
    const Loaded l = load_text(objects("VCO_1;NOTE=5000;\nMIXER_1;V_24=0.5;\nSEQUENCER_1;NOTE_000_064=1;\n"));
    EXPECT_EQ(l.patch->vcos[0]->freq, 110.0f);
    for (float v : l.patch->mixers[0]->volume)
        EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(l.patch->sequencers[0]->partition.note[1][0], 10);
}

TEST(Refusals, TokensOfAnyLengthAndNamesCutToTheirField)
{
    const std::string long_name(100000, 'A');
    for (size_t length : {3816u, 100000u}) {
        const std::string token = "VCO_" + std::string(length, 'X') + ";FREQ=" + std::string(length, '9') + ";";
        const Loaded l = load_text(objects(token + "\n") + links("VCA_1;IN=" + token + "\n"));
        ASSERT_EQ(l.patch->vcos.size(), 1u) << length;
        EXPECT_EQ(std::string(l.patch->vcos[0]->name), ("VCO_" + std::string(length, 'X')).substr(0, 79));
    }
    const Loaded names = load_text(objects("VCA_" + long_name + ";ATTACK=5;\nMIXER_" + long_name + ";V_00=1;\n"));
    EXPECT_EQ(std::string(names.patch->vcas[0]->name).size(), 87u);
    EXPECT_EQ(std::string(names.patch->mixers[0]->name).size(), 799u);
}

TEST(Refusals, APatchThatIncludesItselfIsRefused)
{
    const std::string self = scratch("self.zsy");
    write_file("self.zsy", objects("GENERATOR_1;FILE=" + self + ";\n"));
    const Loaded direct = load_path(self);
    ASSERT_EQ(direct.patch->generators.size(), 1u);
    EXPECT_TRUE(direct.patch->generators[0]->generators.empty());
    EXPECT_EQ(direct.out, "Patch [" + self + "] includes itself: refused, the sub-patch stays empty\n");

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
    EXPECT_EQ(ring.out, "Patch [" + a + "] includes itself: refused, the sub-patch stays empty\n");

    // The same file twice side by side is no loop.
    write_file("leaf.zsy", objects("KEYBOARD_1;;\n"));
    const Loaded twice = load_text(objects("GENERATOR_1;FILE=" + scratch("leaf.zsy") + ";\nGENERATOR_2;FILE=" +
                                           scratch("leaf.zsy") + ";\n"));
    EXPECT_EQ(twice.out, "");
    EXPECT_EQ(twice.patch->generators[0]->keyboards.size(), 1u);
    EXPECT_EQ(twice.patch->generators[1]->keyboards.size(), 1u);
}
