/*
 * Feeds fixed values into mixers, value modules and operations, runs one evolue per check and
 * compares the result. The sources are plain OUTPUTs on the stack, never evaluated themselves; a
 * module reads them through the bound pointer, so changing source.value shows at the next evolue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/mixer_values.h"

namespace {

OUTPUT source_of(float v)
{
    OUTPUT out;
    out.value = v;
    return out;
}

} // namespace

TEST(Mixer, SumsConnectedChannelsWithTheBoostAboveOneChannel)
{
    struct Case {
        std::vector<float> inputs;
        float expected;
    };
    // With several channels the result is their mean times 1.5: 0.5 and 0.5 give 0.75, three of
    // 0.3 give 0.45. A single channel passes unboosted, so 0.6 stays 0.6.
    const Case cases[] = {
        {{0.5f, 0.5f}, 0.75f},
        {{0.3f, 0.3f, 0.3f}, 0.45f},
        {{0.6f}, 0.6f},
        {{0.9f, 0.9f}, 1.35f}, // the mixer does not clip
    };
    for (const Case& c : cases) {
        // All sources are in place before the next loop takes their addresses, since a growing
        // vector would move them.
        std::vector<OUTPUT> sources;
        for (float v : c.inputs)
            sources.push_back(source_of(v));
        MIXER mixer;
        for (OUTPUT& s : sources)
            mixer.ajoute_en_entree(&s, -1);
        mixer.evolue();
        EXPECT_FLOAT_EQ(mixer.value, c.expected) << c.inputs.size() << " channels";
    }
}

TEST(Mixer, MutedChannelDoesNotCountAndVolumeScales)
{
    OUTPUT a = source_of(0.8f);
    OUTPUT b = source_of(0.8f);
    MIXER mixer;
    mixer.ajoute_en_entree(&a, -1);
    mixer.volume[0] = 0.5f;
    mixer.evolue();
    EXPECT_EQ(mixer.value, 0.4f);
    mixer.ajoute_en_entree(&b, -1);
    // Muting must drop the channel from the count, not just silence it: counted as zero, it would
    // give (0.4 + 0) / 2 * 1.5 = 0.3.
    mixer.mute[1] = 1.0f;
    mixer.evolue();
    EXPECT_EQ(mixer.value, 0.4f);
    mixer.power = 0;
    mixer.evolue();
    EXPECT_EQ(mixer.value, 0.0f);
}

TEST(Mixer, ChannelIndexOutsideTheTwentyFourIsIgnored)
{
    OUTPUT a = source_of(0.5f);
    MIXER mixer;
    // An index of -1 means the next free channel; other indexes outside the range are refused with
    // 1 and connect nothing.
    EXPECT_EQ(mixer.ajoute_en_entree(&a, kMixerChannels), 1);
    EXPECT_EQ(mixer.ajoute_en_entree(&a, -2), 1);
    EXPECT_EQ(mixer.channel_count, 0);
    // The last two of these connections find no free channel and must leave the count and the sum
    // alone.
    for (int i = 0; i < kMixerChannels + 2; i++)
        mixer.ajoute_en_entree(&a, -1);
    EXPECT_EQ(mixer.channel_count, kMixerChannels);
    mixer.evolue();
    EXPECT_FLOAT_EQ(mixer.value, 0.5f * 1.5f);
}

TEST(Values, ConstantValueProbeAndSoundOutput)
{
    CONSTANTE constant(4.0f);
    EXPECT_EQ(constant.value, 4.0f);

    VALEUR probe;
    EXPECT_EQ(probe.value, 0.0f);
    probe.INPUT::source = &constant.value;
    probe.evolue();
    EXPECT_EQ(probe.value, 4.0f);
    EXPECT_EQ(probe.shown, 4.0f);

    // An unconnected output gives 0 instead of reading a missing source.
    SOUND_OUTPUT out;
    out.evolue();
    EXPECT_EQ(out.value, 0.0f);
    bind_input(out.in, &constant);
    out.evolue();
    EXPECT_EQ(out.value, 4.0f);
}

TEST(Values, VariableTakesItsInputOnlyWhenTheTriggerIsExactlyOne)
{
    OUTPUT input = source_of(0.6f);
    OUTPUT trigger = source_of(0.999f);
    VARIABLE variable(0.2f);
    EXPECT_EQ(variable.value, 0.2f);
    variable.INPUT::source = &input.value;
    bind_input(variable.assign, &trigger);
    variable.evolue();
    EXPECT_EQ(variable.value, 0.2f);
    trigger.value = 1.0f;
    variable.evolue();
    EXPECT_EQ(variable.value, 0.6f);
    // With the trigger down the variable holds 0.6, though its input has moved on to 0.9.
    trigger.value = 0.0f;
    input.value = 0.9f;
    variable.evolue();
    EXPECT_EQ(variable.value, 0.6f);
}

TEST(Operations, TableOfTypesWithOperandOrder)
{
    struct Case {
        int type;
        float a; // in2
        float b; // in1
        float expected;
    };
    // Order matters: type 2 is in2 - in1, so 5 and 3 give 2. Types 5 to 8 work on truncated
    // integers: 6.7 and 3.2 become 6 & 3 = 2, and type 8 gives 4 | !0 = 5. In the last row
    // INT32_MIN & 1 is 0.
    const Case cases[] = {
        {1, 5.0f, 3.0f, 8.0f},
        {2, 5.0f, 3.0f, 2.0f},
        {3, 5.0f, 3.0f, 5.0f / 3.0f},
        {4, 5.0f, 3.0f, 15.0f},
        {5, 6.7f, 3.2f, 2.0f},
        {6, 7.0f, 0.0f, 1.0f},
        {6, 7.0f, 2.0f, 0.0f},
        {7, 4.0f, 3.0f, 7.0f},
        {8, 4.0f, 0.0f, 5.0f},
        {8, 4.0f, 2.0f, 4.0f},
        {9, 0.0f, 3.0f, 1.0f},
        {9, 2.0f, 3.0f, 0.0f},
        {10, 0.0f, 0.5f, 0.0f},
        {10, 0.0f, 2.0f, 1.0f},
        {11, 3.0f, 3.0f, 1.0f},
        {12, 3.0f, 3.0f, 0.0f},
        {13, 5.0f, 3.0f, 1.0f},
        {14, 5.0f, 3.0f, 0.0f},
        {15, 3.0f, 3.0f, 1.0f},
        {16, 5.0f, 3.0f, 0.0f},
        {17, 5.0f, 3.0f, 3.0f}, // without in_if the switch gives in1
        {5, -3e9f, 1.0f, 0.0f}, // out of the 32-bit range truncates to INT32_MIN
    };
    for (const Case& c : cases) {
        OUTPUT a = source_of(c.a);
        OUTPUT b = source_of(c.b);
        BASIC_OPERATION op;
        op.type = c.type;
        bind_input(op.in2, &a);
        bind_input(op.in1, &b);
        op.evolue();
        EXPECT_EQ(op.value, c.expected) << "type " << c.type << " a " << c.a << " b " << c.b;
    }
}

TEST(Operations, EdgesOfTheOperation)
{
    OUTPUT one = source_of(1.0f);
    OUTPUT zero = source_of(0.0f);
    BASIC_OPERATION op;
    EXPECT_EQ(op.type, 1);
    // Only in1 is bound, so the default addition gives 0, not the 1 of the operand present.
    bind_input(op.in1, &one);
    op.evolue();
    EXPECT_EQ(op.value, 0.0f) << "one operand missing";

    op.type = 3;
    bind_input(op.in2, &one);
    bind_input(op.in1, &zero);
    op.evolue();
    // Division by zero is not caught: 1 / 0 goes out as positive infinity.
    EXPECT_TRUE(std::isinf(op.value) && op.value > 0.0f);

    op.type = 17;
    bind_input(op.in_if, &one);
    op.evolue();
    EXPECT_EQ(op.value, 1.0f) << "in_if non-zero selects in2";

    // Types on either side of 1 to 17 do not write the value, so the 0.125 put there beforehand
    // survives.
    for (int unchanged : {0, 18}) {
        op.type = unchanged;
        op.value = 0.125f;
        op.evolue();
        EXPECT_EQ(op.value, 0.125f) << "type " << unchanged;
    }
}
