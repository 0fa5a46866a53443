/*
 * Tests the envelope amplifier by holding its gate and input and counting samples. Stage settings
 * are in milliseconds, the envelope's own running times in seconds, at 44100 samples a second. The
 * Rig wires its own input and gate into the amplifier; a test then sets fields, runs a number of
 * samples and reads value and env_time. The last test feeds equal signals to envelope() in blocks
 * and to evolue() one sample at a time, and wants the same bits in the output and in the state
 * carried between blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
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
        // The amplifier keeps pointers to this Rig's own members, so a Rig has to stay where it
        // was built: a copy's amplifier would still read the original's input and gate.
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
    // The last attack sample is the first one that outputs full level. The attack lasts as many samples
    // as the single-precision sum of sample periods takes to reach its 1000 ms, which the drift makes 44123.
    int drifted = 0;
    for (float seconds = 0.0f; seconds * 1000.0f < 1000.0f; seconds += static_cast<float>(1.0 / 44100.0))
        drifted++;
    EXPECT_EQ(drifted, 44123);
    // The first sample outputs level 0, before any time has been added, so full level comes one
    // sample after the count of additions: sample 44124 for 44123 of them.
    EXPECT_EQ(attack_samples - 1, drifted);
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
    // 10 ms is 441 samples. The attack fills the first 441, 220 more reach the middle of the
    // decay, and 300 more pass its end, which is then 221 samples away.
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
    // The gate never opens here, so the level to fall from is set by hand. Over 100 ms, or 4410
    // samples, 0.8 falls to 0, and half of that time leaves 0.4.
    rig.vca.release_level = 0.8f;
    rig.run(2205);
    EXPECT_NEAR(rig.vca.value, 0.4f, 1e-3f);
    int samples = 2205;
    float before;
    // The loop stops on the first sample that repeats the one before it, which is why one is taken
    // off the count below.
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
    // One sample with the gate off is enough to put the envelope time back to 0, and the next
    // sample with the gate on starts again from level 0.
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

TEST(Vca, BlockKernelMatchesTheStepBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A time on the grid where a step rounds to even, at an odd last bit.
    const float tie = std::ldexp(1.0f, -14) + std::ldexp(1.0f, -37);
    struct Case {
        const char* name;
        float attack, decay, sustain, release, peak;
        int invert;
        // The times the envelope starts at, and whether an input is now and then not finite.
        float env_time, release_time;
        bool wild_input;
    };
    // Late start times show how a step of 1/44100 s, about 2.27e-5, rounds when added to a float.
    // At 300 neighbouring floats lie 2^-15 apart, about 3.05e-5, so the step rounds up to a whole
    // one. At 1000 they lie 2^-14 apart, about 6.1e-5, and the step rounds away.
    const std::vector<Case> cases = {
        {"the benchmark's voice", 5, 200, 0, 50, 1, 0, 0, 0, false},
        {"a pad that approaches its sustain", 600, 600, 1, 800, 1, 0, 0, 0, false},
        {"a sustain above the peak", 2, 30, 1.5f, 10, 1, 0, 0, 0, false},
        {"inverted", 5, 40, 0, 20, 1, 1, 0, 0, false},
        {"inverted, with a sustain", 3, 50, 0.4f, 30, 0.8f, 1, 0, 0, false},
        {"all times zero", 0, 0, 0, 0, 1, 0, 0, 0, false},
        {"zero attack, zero decay", 0, 0, 0.5f, 5, 1, 1, 0, 0, false},
        {"zero decay to no sustain", 1, 0, 0, 5, 2, 0, 0, 0, false},
        {"negative settings", -5, -10, -0.5f, -20, -1, 0, 0, 0, false},
        {"negative times", 5, 40, 0, 20, 1, 0, -0.01f, -0.02f, false},
        {"infinite settings", inf, inf, inf, inf, inf, 0, 0, 0, false},
        {"NaN settings", nan, nan, nan, nan, nan, 1, 0, 0, false},
        {"a NaN attack", nan, 10, 0, 10, 1, 0, 0, 0, false},
        {"an infinite release", 1, 5, 0, inf, 1, 0, 0, 0, false},
        {"tiny times", 1e-3f, 1e-3f, 0, 1e-3f, 1, 0, 0, 0, false},
        {"steps that round alternately", 5, 40, 0, 20, 1, 0, tie, tie, false},
        {"steps that round to nothing or to a whole last bit", 1e6f, 1e6f, 0, 1e6f, 1, 0, 300, 1000, false},
        {"inputs that are not finite", 5, 60, 0, 30, 1, 1, 0, 0, true},
    };
    std::mt19937 random(20261215);
    const auto chance = [&random](double p) { return std::bernoulli_distribution(p)(random); };
    const auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Comparing bits lets a NaN match the same NaN and tells -0.0 from 0.0, neither of which ==
    // does.
    const auto bits = [](float x) {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (const Case& c : cases)
        for (const int first_gate : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (first_gate ? ", gate on first" : ", gate off first"));
            // Gates in runs: short ones, ones that end within a stage, and ones long enough to pass them all.
            std::vector<int> gate;
            // About half the runs are on and two fifths off. The rest draw from -1 to 3, so levels
            // that are neither 0 nor 1 occur too.
            for (int level = first_gate; gate.size() < 40000; level = chance(0.5) ? 1 : chance(0.8) ? 0 : between(-1, 3)) {
                const int length = chance(0.3) ? between(1, 8) : chance(0.6) ? between(9, 600) : between(600, 12000);
                gate.insert(gate.end(), length, level);
            }
            std::vector<float> input;
            for (size_t t = 0; t < gate.size(); t++) {
                float x = std::uniform_real_distribution<float>(-1.5f, 1.5f)(random);
                if (chance(0.02))
                    x = chance(0.5) ? 0.0f : -0.0f;
                else if (chance(0.01))
                    x = 3.0f;
                else if (c.wild_input && chance(0.001))
                    x = chance(0.5) ? nan : -inf;
                input.push_back(x);
            }
            // A stretch starts at least 300 frames before the end and is at most 300 long, so the
            // zeros stay inside the input.
            for (int stretch = 0; stretch < 20; stretch++)
                std::fill_n(input.begin() + between(0, static_cast<int>(gate.size()) - 300), between(1, 300), 0.0f);

            VCA step, block;
            for (VCA* vca : {&step, &block}) {
                vca->attack = c.attack;
                vca->decay = c.decay;
                vca->sustain = c.sustain;
                vca->release = c.release;
                vca->peak = c.peak;
                vca->invert = c.invert;
                vca->env_time = c.env_time;
                vca->release_time = c.release_time;
                vca->value = 0.5f;
                vca->release_level = 0.6f;
            }
            float in = 0.0f;
            OUTPUT_GATE on{0};
            step.INPUT::source = &in;
            step.INPUT_GATE::source = &on.gate;
            std::vector<float> out(gate.size());
            // The first block is short, so that a run also starts at the case's own times.
            for (size_t t = 0, count = 2; t < gate.size();) {
                count = std::min(count, gate.size() - t);
                block.envelope(input.data() + t, gate.data() + t, out.data() + t, static_cast<int>(count));
                for (size_t k = t; k < t + count; k++) {
                    in = input[k];
                    on.gate = gate[k];
                    step.evolue();
                    ASSERT_EQ(bits(out[k]), bits(step.value)) << "frame " << k << ": " << out[k] << " for " << step.value;
                }
                t += count;
                // The state is compared after every block because the next call continues from it,
                // and a difference here might reach the output only many frames later.
                ASSERT_EQ(bits(block.value), bits(step.value)) << "after frame " << t;
                ASSERT_EQ(bits(block.env_time), bits(step.env_time)) << "after frame " << t;
                ASSERT_EQ(bits(block.release_time), bits(step.release_time)) << "after frame " << t;
                ASSERT_EQ(bits(block.release_level), bits(step.release_level)) << "after frame " << t;
                count = chance(0.3) ? kBlockFrames : chance(0.3) ? between(1, 3) : between(1, kBlockFrames);
            }
        }
}
