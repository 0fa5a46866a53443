#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/vca.h"

namespace {

// An envelope amplifier fed by a constant input and driven by a gate the test holds.
struct Rig {
    OUTPUT input;
    OUTPUT_GATE gate{0};
    VCA vca;

    explicit Rig(float level = 1.0f)
    {
        input.value = level;
        vca.INPUT::source = &input.value;
        vca.INPUT_GATE::source = &gate.gate;
    }
    void run(int samples)
    {
        for (int i = 0; i < samples; i++)
            vca.evolue();
    }
};

} // namespace

TEST(Vca, WithoutGateTheOutputIsExactlyOne)
{
    Rig rig(0.3f);
    rig.vca.INPUT_GATE::source = nullptr;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(rig.vca.evolue(), 1);
        EXPECT_EQ(rig.vca.value, 1.0f);
        EXPECT_EQ(rig.vca.bypass, 1);
    }
}

TEST(Vca, WithoutInputNothingMoves)
{
    Rig rig;
    rig.vca.INPUT::source = nullptr;
    rig.gate.gate = 1;
    rig.vca.value = 0.4f;
    EXPECT_EQ(rig.vca.evolue(), 0);
    EXPECT_EQ(rig.vca.value, 0.4f);
    EXPECT_EQ(rig.vca.env_time, 0.0f);
}

TEST(Vca, AttackRisesLinearlyAndLastsTheDriftedSampleCount)
{
    Rig rig;
    rig.gate.gate = 1;
    rig.run(22050);
    EXPECT_NEAR(rig.vca.value, 0.5f, 1e-3f);
    int attack_samples = 22050;
    while (rig.vca.value < 1.0f) {
        rig.vca.evolue();
        attack_samples++;
    }
    // The last attack sample is the first one that outputs full level.
    EXPECT_EQ(attack_samples - 1, 44123);
    rig.run(100);
    EXPECT_EQ(rig.vca.value, 1.0f) << "sustain 1 passes the input at full level";
}

TEST(Vca, ZeroSustainDecaysLinearlyToSilence)
{
    Rig rig;
    rig.vca.attack = 10.0f;
    rig.vca.decay = 10.0f;
    rig.vca.sustain = 0.0f;
    rig.gate.gate = 1;
    rig.run(441);
    EXPECT_NEAR(rig.vca.value, 1.0f, 1e-2f);
    rig.run(220);
    EXPECT_NEAR(rig.vca.value, 0.5f, 1e-2f);
    rig.run(300);
    EXPECT_NEAR(rig.vca.value, 0.0f, 1e-2f);
}

TEST(Vca, ReleaseFallsLinearlyFromTheLastGateOnLevel)
{
    Rig rig;
    rig.vca.release = 100.0f;
    rig.vca.value = 0.8f;
    rig.vca.release_level = 0.8f;
    rig.run(2205);
    EXPECT_NEAR(rig.vca.value, 0.4f, 1e-3f);
    int samples = 2205;
    float before;
    do {
        before = rig.vca.value;
        rig.vca.evolue();
        samples++;
    } while (rig.vca.value != before);
    EXPECT_NEAR(samples - 1, 4411, 1);
    EXPECT_NEAR(rig.vca.value, 0.0f, 1e-3f);
}

TEST(Vca, OnlyGateLevelOneIsOn)
{
    Rig rig;
    rig.gate.gate = 2;
    rig.run(100);
    EXPECT_EQ(rig.vca.value, 0.0f);
    EXPECT_EQ(rig.vca.env_time, 0.0f);
}

TEST(Vca, InvertTurnsTheLevelIntoItsDistanceFromOne)
{
    Rig rig;
    rig.vca.invert = 1;
    rig.gate.gate = 1;
    rig.vca.evolue();
    EXPECT_EQ(rig.vca.value, 1.0f);
    rig.run(22049);
    EXPECT_NEAR(rig.vca.value, 0.5f, 1e-3f);
}

TEST(Vca, NewNoteRestartsTheAttackOnlyAfterTheGateWasOff)
{
    Rig rig;
    rig.gate.gate = 1;
    rig.run(1000);
    rig.gate.gate = 0;
    rig.vca.evolue();
    EXPECT_EQ(rig.vca.env_time, 0.0f);
    rig.gate.gate = 1;
    rig.vca.evolue();
    EXPECT_EQ(rig.vca.value, 0.0f);
}

TEST(Vca, StagesReadTheOutputThatAlreadyHoldsTheInput)
{
    struct Case {
        const char* name;
        int gate;
        float sustain;
        float release;
        float input;
        std::vector<float> expected;
    };
    const float fallen = 1.0f - 1.0f / 1000.0f;
    // Each case starts past the attack (500 ms into a 10 ms attack and 1000 ms decay) at level 1.0.
    const std::vector<Case> cases = {
        {"a level above the sustain loses a thousandth", 1, 0.5f, 1000.0f, 1.0f, {fallen, fallen - fallen / 1000.0f}},
        {"at or below the sustain the level is peak times sustain", 1, 0.5f, 1000.0f, 0.5f, {fallen * 0.5f, 0.25f, 0.25f}},
        {"zero release keeps multiplying by the input", 0, 1.0f, 0.0f, 0.5f, {0.5f, 0.25f, 0.125f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.input);
        rig.vca.attack = 10.0f;
        rig.vca.sustain = c.sustain;
        rig.vca.release = c.release;
        rig.vca.env_time = 0.5f;
        rig.vca.value = 1.0f;
        rig.gate.gate = c.gate;
        std::vector<float> out;
        for (size_t i = 0; i < c.expected.size(); i++) {
            rig.vca.evolue();
            out.push_back(rig.vca.value);
        }
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(rig.vca.env_time, c.gate ? 0.5f : 0.0f) << "the sustain approach does not advance time";
    }
}
