#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/formant.h"

TEST(FormantFilter, StepsTheVowelSection)
{
    FORMANT_PCF f;
    OUTPUT in;
    f.INPUT::source = &in.value;
    in.value = 1.0f;
    f.evolue();
    EXPECT_EQ(f.value, 3.11044e-06f);
    EXPECT_EQ(f.memory[0], static_cast<double>(3.11044e-06f));

    // Silence outputs 0 and leaves the memory as it was.
    double before[kFormantOrder];
    std::memcpy(before, f.memory, sizeof before);
    in.value = 0.0f;
    f.evolue();
    EXPECT_EQ(f.value, 0.0f);
    EXPECT_EQ(std::memcmp(before, f.memory, sizeof before), 0);
}

TEST(FormantFilter, VowelRowStaysWithinTheTable)
{
    struct Case {
        float vowel;
        float first_output; // input 1.0 on a fresh filter gives the row's input gain
    };
    const Case cases[] = {{0.0f, 3.11044e-06f}, {1.9f, 4.36215e-06f}, {4.0f, 4.09431e-07f}, {17.0f, 4.09431e-07f},
                          {-3.0f, 3.11044e-06f}, {NAN, 3.11044e-06f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vowel);
        FORMANT_PCF f;
        OUTPUT in;
        in.value = 1.0f;
        f.INPUT::source = &in.value;
        f.vowel = c.vowel;
        f.evolue();
        EXPECT_EQ(f.value, c.first_output);
    }
}

TEST(Phaser, DepthZeroPassesTheInput)
{
    PHASER p;
    OUTPUT in;
    p.INPUT::source = &in.value;
    p.depth = 0.0f;
    for (int n = 0; n < 500; n++) {
        in.value = std::sin(n * 0.05f);
        p.evolue();
        ASSERT_EQ(p.value, in.value) << n;
    }
}

TEST(Phaser, ZeroDelaysGiveUnitCoefficients)
{
    PHASER p;
    OUTPUT in;
    in.value = 1.0f;
    p.INPUT::source = &in.value;
    p.delay_min = p.delay_max = 0.0f;
    p.evolue();
    for (const PHASER::AllpassDelay& s : p.stages)
        EXPECT_EQ(s.a1, 1.0f);
    // Six sign flips through unit all-passes: the wet signal equals the input.
    EXPECT_EQ(p.value, 2.0f);
}

TEST(Phaser, LfoWrapsOncePast6_28318)
{
    PHASER p;
    OUTPUT in;
    p.INPUT::source = &in.value;
    p.lfo_inc = 1.0f;
    for (int n = 1; n <= 6; n++) {
        p.evolue();
        EXPECT_EQ(p.lfo_phase, static_cast<float>(n));
    }
    p.evolue();
    EXPECT_EQ(p.lfo_phase, 7.0f - 6.28318f);
    EXPECT_NEAR(p.lfo_phase, 0.71682f, 1e-6f);
}
