#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/formant.h"
#include "formant_table.h"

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

// A memory holding 1 in one place reads out that place's coefficient: the input's share, 1e-30 times
// a gain of about 1e-6, is far below the double sum's last digit.
TEST(FormantFilter, EveryCoefficientIsThePublishedOne)
{
    for (int v = 0; v < kVowels; v++) {
        FORMANT_PCF f;
        float x = 1.0f;
        EXPECT_EQ(f.formant_filter(&x, v), static_cast<float>(kPublishedVowels[v][0])) << "vowel " << v << ", input gain";
        for (int i = 1; i <= kFormantOrder; i++) {
            FORMANT_PCF g;
            g.memory[i - 1] = 1.0;
            x = 1e-30f;
            EXPECT_EQ(g.formant_filter(&x, v), static_cast<float>(kPublishedVowels[v][i])) << "vowel " << v << ", term " << i;
        }
    }
}

// Twenty steps of every vowel against the recursion worked in the test: the newest output enters the
// memory first, the sum runs in double precision from the input's term on and is rounded to single.
TEST(FormantFilter, FollowsTheRecursionStepByStep)
{
    for (int v = 0; v < kVowels; v++) {
        FORMANT_PCF f;
        OUTPUT in;
        f.INPUT::source = &in.value;
        f.vowel = static_cast<float>(v) + 0.5f;
        double past[kFormantOrder] = {};
        for (int n = 0; n < 20; n++) {
            in.value = n % 3 == 0 ? 0.5f : -0.25f;
            double sum = kPublishedVowels[v][0] * in.value;
            for (int i = 1; i <= kFormantOrder; i++)
                sum += kPublishedVowels[v][i] * past[i - 1];
            std::memmove(past + 1, past, sizeof past - sizeof past[0]);
            past[0] = static_cast<float>(sum);
            f.evolue();
            ASSERT_EQ(f.value, static_cast<float>(sum)) << "vowel " << v << ", step " << n;
            ASSERT_EQ(std::memcmp(f.memory, past, sizeof past), 0) << "vowel " << v << ", step " << n;
        }
    }
}

TEST(FormantFilter, VowelRowStaysWithinTheTable)
{
    struct Case {
        float vowel;
        int row; // truncated toward zero, then held within 0 to 4
    };
    const Case cases[] = {{0.0f, 0}, {1.9f, 1}, {4.0f, 4}, {17.0f, 4}, {-3.0f, 0}, {-0.9f, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vowel);
        FORMANT_PCF f;
        OUTPUT in;
        in.value = 1.0f;
        f.INPUT::source = &in.value;
        f.vowel = c.vowel;
        f.evolue();
        EXPECT_EQ(f.value, static_cast<float>(kPublishedVowels[c.row][0])); // input 1.0 on a fresh filter: the row's gain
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
