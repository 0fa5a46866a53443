/*
 * Steps a PCF sample by sample on a constant input and checks its output, filter memory and cached
 * coefficients. Rig owns both the input and the filter, and a test changes parameters or the input
 * level between runs. Filter state carries over from one run to the next within a Rig, so the
 * order of the runs matters.
 */
#include <gtest/gtest.h>

#include "engine/pcf.h"

namespace {

// A filter fed by a constant input the test holds.
struct Rig {
    OUTPUT input;
    PCF pcf;

    explicit Rig(float level)
    {
        input.value = level;
        // The filter reads through a pointer into this same Rig, so later writes to input.value
        // reach it, but a copied Rig would still read the original's input.
        pcf.INPUT::source = &input.value;
    }
    void run(int samples)
    {
        for (int i = 0; i < samples; i++)
            pcf.evolue();
    }
    // Filtered only: no boost after the filter, no dry share.
    void filter(int type, int hz, float q, float gain)
    {
        pcf.bypass = 0;
        pcf.type = type;
        pcf.hicut = hz;
        pcf.q = q;
        pcf.gain = gain;
        pcf.amount = 0.0f;
    }
};

} // namespace

TEST(Pcf, BypassPassesTheInputClamped)
{
    Rig rig(0.3f);
    rig.run(1);
    EXPECT_EQ(rig.pcf.value, 0.3f);
    rig.input.value = 1.5f;
    rig.run(1);
    EXPECT_EQ(rig.pcf.value, 1.0f);
    rig.input.value = -7.0f;
    rig.run(1);
    EXPECT_EQ(rig.pcf.value, -1.0f);
}

TEST(Pcf, PowerZeroFreezesTheOutputAndUnconnectedGivesZero)
{
    Rig rig(0.3f);
    // This first step stores 0.3 in the output, the value that must survive three unpowered steps
    // with 0.9 at the input.
    rig.run(1);
    rig.pcf.power = 0;
    rig.input.value = 0.9f;
    rig.run(3);
    EXPECT_EQ(rig.pcf.value, 0.3f);
    rig.pcf.power = 1;
    rig.pcf.INPUT::source = nullptr;
    rig.run(1);
    EXPECT_EQ(rig.pcf.value, 0.0f);
}

TEST(Pcf, ExactZeroInputKeepsTheMemory)
{
    Rig rig(0.25f);
    rig.filter(FILTER_LOWPASS, 1000, 0.707f, 0.0f);
    // Five non-zero samples fill the memory first, so the comparisons below don't just match its
    // initial state.
    rig.run(5);
    const double x1 = rig.pcf.x1, y1 = rig.pcf.y1, y2 = rig.pcf.y2;
    rig.input.value = 0.0f;
    rig.run(3);
    EXPECT_EQ(rig.pcf.value, 0.0f);
    EXPECT_EQ(rig.pcf.x1, x1);
    EXPECT_EQ(rig.pcf.y1, y1);
    EXPECT_EQ(rig.pcf.y2, y2);
}

TEST(Pcf, OutOfRangeResponsesWrap)
{
    Rig rig(0.2f);
    rig.pcf.bypass = 0;
    rig.pcf.type = 9;
    rig.run(1);
    EXPECT_EQ(rig.pcf.type, FILTER_PASS);
    EXPECT_FLOAT_EQ(rig.pcf.value, 0.4f) << "passed, then doubled by the default amount";
    rig.pcf.type = -1;
    rig.run(1);
    EXPECT_EQ(rig.pcf.type, FILTER_PEAKING);
}

TEST(Pcf, ConstantInputSettlesAtTheDirectCurrentGainOfEachResponse)
{
    struct Case {
        int type;
        float gain;
        float expected;
    };
    // Gains are in decibels: 6 gives 10^(6/20) = 1.9952623, so 0.5 settles near 0.998, still under
    // the clamp at 1.
    const Case cases[] = {
        {FILTER_PASS, 0.0f, 0.5f},
        {FILTER_LOWPASS, 0.0f, 0.5f},
        {FILTER_LOWPASS, 6.0f, 0.5f * 1.9952623f},
        {FILTER_HIGHPASS, 0.0f, 0.0f},
        {FILTER_BANDPASS, 0.0f, 0.0f},
        {FILTER_NOTCH, 0.0f, 0.5f},
        {FILTER_LOWSHELF, 3.0f, 0.5f * 1.4125375f},
        {FILTER_HIGHSHELF, 3.0f, 0.5f},
        {FILTER_PEAKING, 3.0f, 0.5f},
    };
    for (const Case& c : cases) {
        // A fresh Rig per case keeps one response's memory out of the next.
        Rig rig(0.5f);
        rig.filter(c.type, 1000, 0.707f, c.gain);
        rig.run(4000);
        EXPECT_NEAR(rig.pcf.value, c.expected, 1e-5f) << "type " << c.type << " gain " << c.gain;
    }
}

TEST(Pcf, ModulationsScaleTheCutoffAndTheMix)
{
    OUTPUT one;
    one.value = 1.0f;
    Rig rig(0.5f);
    rig.filter(FILTER_HIGHPASS, 1000, 0.707f, 0.0f);
    bind_input(rig.pcf.mod_freq, &one);
    // The modulation of 1 doubles the wet share from 0.25 to 0.5, leaving 0.5 * 0.5 = 0.25 of dry
    // signal.
    rig.pcf.mix = 0.25f;
    bind_input(rig.pcf.mod_amp, &one);
    rig.run(4000);
    EXPECT_EQ(rig.pcf.key_cutoff, 2000.0);
    EXPECT_NEAR(rig.pcf.value, 0.25f, 1e-5f) << "the high-pass removes the constant; half the dry input is left";
}

TEST(Pcf, CoefficientsAreRecomputedOnlyWhenAKeyValueChanges)
{
    Rig rig(0.5f);
    rig.filter(FILTER_LOWPASS, 1000, 0.707f, 0.0f);
    rig.run(1);
    const double b0 = rig.pcf.b0;
    rig.pcf.b0 = 123.0; // marks the cache
    rig.run(1);
    EXPECT_EQ(rig.pcf.b0, 123.0) << "same parameters keep the coefficients";
    // Even a change this small must miss the cache and overwrite the 123 marker, while moving b0
    // by less than the tolerance.
    rig.pcf.gain = 1e-6f;
    rig.run(1);
    EXPECT_NEAR(rig.pcf.b0, b0, 1e-6);
    EXPECT_EQ(rig.pcf.key_gain, static_cast<double>(1e-6f));
}

TEST(Pcf, FrontPanelRaisesTheCutoffByOneHundred)
{
    PCF pcf;
    EXPECT_EQ(pcf.hicut, 300);
    // Despite its name, the call raises the cutoff, from 300 to 400.
    EXPECT_EQ(pcf.set_HiCutOff_Lower(), 1);
    EXPECT_EQ(pcf.hicut, 400);
}
