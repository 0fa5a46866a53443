/*
 * Runs the VCO oscillator one sample at a time at 44100 samples a second and compares its public
 * state with values worked out by hand. Each test builds its own oscillator, sets knobs or binds
 * inputs, calls evolue a chosen number of times, then reads value, phase or freq_eff. The phase
 * starts at 0 and afterwards ramps from -1 to 1, so the first wrap comes after half a period; many
 * sample counts here rest on that. The noise tests seed the shared random generator before the
 * first sample, and two attractor classes are also stepped directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/shared_rand.h"
#include "engine/vco.h"

namespace {

// 441 Hz moves the phase by 0.01 per sample: sample 100 ends a half-ramp, 101 wraps to -1.
constexpr float kTestFreq = 441.0f;
constexpr int kWrapSample = 101;

void step(VCO& vco, int samples)
{
    for (int i = 0; i < samples; i++)
        vco.evolue();
}

// The type is a plain int, cast when the oscillator is built, so the table can also hold a bare
// number such as 10. A tolerance of 0 demands the exact value.
struct WaveCase {
    int type;
    float amount;
    int sample;
    float expected;
    float tolerance;
};

} // namespace

TEST(Vco, WaveformValuesAtChosenSamples)
{
    // The phase at sample n is n/100 up to 100, and -1 + (n - 101)/100 after the wrap. Sawtooth at
    // sample 151 has phase -0.5, times amount 0.5 gives -0.25. Triangle follows (4 * |phase| - 2)
    // * amount: at sample 40 that is -0.4, while at sample 20 it is -1.2, clamped to -1.
    const WaveCase cases[] = {
        {WAVE_SAWTOOTH, 1.0f, 50, 0.5f, 1e-5f},
        {WAVE_SAWTOOTH, 1.0f, 100, 0.9999993f, 1e-7f},
        {WAVE_SAWTOOTH, 1.0f, kWrapSample, -1.0f, 0.0f},
        {WAVE_SAWTOOTH, 0.5f, kWrapSample + 50, -0.25f, 1e-5f},
        // Amount 1 spans -2..2 before the clamp: a trapezoid.
        {WAVE_TRIANGLE, 1.0f, 20, -1.0f, 0.0f},
        {WAVE_TRIANGLE, 1.0f, 40, -0.4f, 1e-5f},
        {WAVE_TRIANGLE, 1.0f, 50, 0.0f, 1e-5f},
        {WAVE_TRIANGLE, 1.0f, 75, 1.0f, 1e-5f},
        {WAVE_TRIANGLE, 0.5f, kWrapSample, 1.0f, 0.0f},
        {WAVE_TRIANGLE, 0.5f, 25, -0.5f, 1e-5f},
        {WAVE_SINE, 0.5f, 25, 0.5f, 1e-6f},
        {WAVE_SINE, 0.5f, kWrapSample, 0.0f, 1e-6f},
        {WAVE_PULSE, 0.8f, 5, 0.8f, 0.0f},
        {WAVE_PULSE, 0.8f, 20, -0.8f, 0.0f},
        {WAVE_SQUARE, 0.8f, 20, -0.8f, 0.0f},
        {WAVE_SQUARE, 0.8f, kWrapSample + 10, 0.8f, 0.0f},
        {WAVE_NONE, 1.0f, 30, 0.0f, 0.0f},
        {10, 1.0f, 30, 0.0f, 0.0f},
    };
    for (const WaveCase& c : cases) {
        VCO vco(c.amount, kTestFreq, static_cast<type_generateur>(c.type));
        step(vco, c.sample);
        EXPECT_NEAR(vco.value, c.expected, c.tolerance) << "type " << c.type << " sample " << c.sample;
    }
}

TEST(Vco, SawtoothWrapDropsTheExcessAndLaterPeriodsLastTwoHundredSamples)
{
    VCO vco(1.0f, kTestFreq, WAVE_SAWTOOTH);
    step(vco, 100);
    EXPECT_FLOAT_EQ(vco.phase, 0.9999993f);
    vco.evolue();
    EXPECT_EQ(vco.phase, -1.0f);
    EXPECT_EQ(vco.value, -1.0f);
    int samples = 0;
    // The wrap sets the phase to exactly -1 instead of subtracting 2, so the loop can look for
    // that value with a plain comparison.
    do {
        vco.evolue();
        samples++;
    } while (vco.phase != -1.0f);
    // Rounding in the summed phase decides whether the last step already passes 1, hence the
    // margin of one sample.
    EXPECT_NEAR(samples, 200, 1);
}

// 689.0625 Hz is 44100 / 64: the phase moves by exactly 1/64 a sample, so after n samples it is known
// without the oscillator: n/64 up to 1, then -1 on the sample that passes 1, and on by 1/64 again.
TEST(Vco, SineIsComputedInDoublePrecision)
{
    VCO vco(0.7f, 689.0625f, WAVE_SINE);
    vco.phase_offset = 0.3f;
    int sixty_fourths = 0;
    for (int n = 1; n <= 200; n++) {
        // The wrap needs the phase to pass 1, not just reach it: sample 64 stays at 64/64 and
        // sample 65 gives -64/64.
        sixty_fourths = sixty_fourths == 64 ? -64 : sixty_fourths + 1;
        const double phase = sixty_fourths / 64.0;
        vco.evolue();
        ASSERT_EQ(vco.phase, static_cast<float>(phase)) << "sample " << n;
        // The product is taken in double and rounded to float once, in the comparison below. A
        // float computation inside the oscillator could differ in the last bit and fail the exact
        // match.
        const double expected = 0.7f * std::sin(phase * 6.283185307179586 + static_cast<double>(0.3f));
        ASSERT_EQ(vco.value, static_cast<float>(expected)) << "sample " << n << ", phase " << phase;
    }
}

TEST(Vco, TriangleWithHalfAmountSpansExactlyMinusOneToOne)
{
    VCO vco(0.5f, kTestFreq, WAVE_TRIANGLE);
    float low = 1.0f;
    float high = -1.0f;
    for (int i = 0; i < 400; i++) {
        vco.evolue();
        low = std::min(low, vco.value);
        high = std::max(high, vco.value);
    }
    // The peak is exact because the wrap lands on phase -1 itself. The trough lies at phase 0,
    // which the summed phase only passes close to after a wrap, so it gets a tolerance.
    EXPECT_EQ(high, 1.0f);
    EXPECT_NEAR(low, -1.0f, 1e-4f);
}

TEST(Vco, PowerZeroSilencesAndFreezesThePhaseAndIgnoresSync)
{
    VCO vco(1.0f, kTestFreq, WAVE_SAWTOOTH);
    step(vco, 30);
    OUTPUT_SYNC sync(0);
    sync.pulse = 1;
    vco.INPUT_SYNC::source = &sync.pulse;
    const float frozen = vco.phase;
    // The pulse is already raised here, so a sync that still worked would move the phase away from
    // about 0.3.
    vco.power = 0;
    step(vco, 10);
    EXPECT_EQ(vco.value, 0.0f);
    EXPECT_EQ(vco.phase, frozen);
}

TEST(Vco, SyncPulseRestartsThePhaseBeforeItAdvances)
{
    VCO vco(1.0f, kTestFreq, WAVE_SAWTOOTH);
    step(vco, 30);
    OUTPUT_SYNC sync(0);
    vco.INPUT_SYNC::source = &sync.pulse;
    sync.pulse = 1;
    vco.evolue();
    // Without the pulse sample 31 would be at 0.31; the restart sets 0 first and the same call
    // then adds 0.01.
    EXPECT_FLOAT_EQ(vco.phase, 0.01f);
}

TEST(Vco, PitchInputMultipliesTheFrequencyOverFortyFour)
{
    OUTPUT pitch;
    pitch.value = 440.0f;
    VCO vco(1.0f, 88.0f, WAVE_SINE);
    vco.INPUT::source = &pitch.value;
    vco.evolue();
    // 440 * 88 / 44 = 880. With the second input bound below, 4400 / 44 = 100 and the knob's 88 no
    // longer counts.
    EXPECT_EQ(vco.freq_eff, 880.0f);
    EXPECT_EQ(vco.phase, 880.0f / 44100.0f);

    OUTPUT alternative;
    alternative.value = 4400.0f;
    bind_input(vco.alt_freq, &alternative);
    vco.evolue();
    EXPECT_EQ(vco.freq_eff, 100.0f) << "the alternative frequency replaces input times knob";
}

TEST(Vco, ModulationScalesTheWorkingValueAndLeavesZeroAtZero)
{
    OUTPUT one;
    one.value = 1.0f;
    VCO saw(0.25f, kTestFreq, WAVE_SAWTOOTH);
    bind_input(saw.mod_amp, &one);
    // At sample 50 the phase is 0.5, so the plain output would be 0.125.
    step(saw, 50);
    EXPECT_NEAR(saw.value, 0.25f, 1e-5f) << "amount 0.25 doubled by the modulation";

    VCO pulse(0.8f, kTestFreq, WAVE_PULSE);
    VCO reference(0.8f, kTestFreq, WAVE_PULSE);
    bind_input(pulse.mod_phase, &one);
    for (int i = 0; i < 300; i++) {
        pulse.evolue();
        reference.evolue();
        ASSERT_EQ(pulse.value, reference.value) << "phase offset 0 cannot be modulated";
    }
}

TEST(Vco, NoisesWithZeroAmplitudeOutputZero)
{
    for (int type : {WAVE_WHITE_NOISE, WAVE_ROSSLER_NOISE, WAVE_LORENZ_NOISE, WAVE_ZEB_NOISE}) {
        // At 4000 Hz the phase moves by about 0.09 a sample, so 100 samples include several wraps
        // and the draws made there.
        VCO vco(0.0f, 4000.0f, static_cast<type_generateur>(type));
        for (int i = 0; i < 100; i++) {
            vco.evolue();
            ASSERT_EQ(vco.value, 0.0f) << "type " << type;
        }
    }
}

TEST(Vco, WhiteNoiseDrawsOnTheWrapAndHoldsUntilTheNext)
{
    std::srand(7);
    // The reference number is drawn before shared_srand, so the oscillator starts from a fresh
    // seed and its first draw must be this same one.
    const double r = std::rand() / 2147483649.0;
    shared_srand(7);
    VCO vco(1.0f, kTestFreq, WAVE_WHITE_NOISE);
    step(vco, kWrapSample);
    EXPECT_EQ(vco.white_noise_level, static_cast<float>(r));
    const float held = vco.value;
    EXPECT_NEAR(held, (65538.0 * r - 32766.0) / 32767.0, 1e-4);
    // 150 samples is less than the 200 of a full period, so no second wrap falls in this stretch.
    step(vco, 150);
    EXPECT_EQ(vco.value, held);
}

TEST(Vco, RandomSignNoiseKeepsItsMagnitudeBetweenWraps)
{
    shared_srand(3);
    VCO vco(1.0f, kTestFreq, WAVE_ZEB_NOISE);
    step(vco, kWrapSample);
    const float magnitude = std::fabs(vco.value);
    EXPECT_EQ(magnitude * 32676.0f, std::fabs(vco.zeb_noise_level));
    EXPECT_LE(std::fabs(vco.zeb_noise_level), 32767.0f);
    bool flipped = false;
    for (int i = 0; i < 100; i++) {
        const float before = vco.value;
        vco.evolue();
        // Only the sign may change from sample to sample; the size was fixed at the wrap and the
        // loop ends before the next one.
        ASSERT_EQ(std::fabs(vco.value), magnitude);
        flipped = flipped || vco.value != before;
    }
    EXPECT_TRUE(flipped);
}

TEST(Vco, AttractorsTakeEulerStepsFromTheOldState)
{
    const double dt = 220.0 / 44100.0;
    BLorenzOsc lorenz;
    lorenz.SetFreq(220.0f);
    EXPECT_NEAR(lorenz.Iterate(), 0.05107, 1e-7);
    // From x = y = z = 1 the Lorenz slopes are 0 for x, 28 - 1 - 1 = 26 for y and 1 - 2.666 =
    // -1.666 for z. Using the new y for z would add 26 * dt * dt, about 0.0006, far over the
    // tolerance.
    EXPECT_NEAR(lorenz.y, 1.0 + 26.0 * dt, 1e-6);
    EXPECT_NEAR(lorenz.z, 1.0 - 1.666 * dt, 1e-6);
    // Only now does x move: y leads it by 26 * dt, times 10 * dt gives 260 * dt * dt.
    EXPECT_NEAR(lorenz.Iterate(), (1.0 + 260.0 * dt * dt) * 0.05107, 1e-7);

    const double rdt = 220.0 * 2.91 / 44100.0;
    BRosslerOsc rossler;
    rossler.SetFreq(220.0f);
    // The Rossler slopes at (1, 1, 1) are -1 - 1 = -2 for x, 1 + 0.15 for y and 0.2 + 1 - 10 =
    // -8.8 for z.
    EXPECT_NEAR(rossler.Iterate(), (1.0 - 2.0 * rdt) * 0.05757, 1e-7);
    EXPECT_NEAR(rossler.y, 1.0 + 1.15 * rdt, 1e-6);
    EXPECT_NEAR(rossler.z, 1.0 - 8.8 * rdt, 1e-6);
}

TEST(Vco, DivergingAttractorStartsItsOrbitAgain)
{
    // At 10000 Hz one Euler step is about 0.23 long, far too coarse for the orbit to stay bounded
    // by itself.
    VCO vco(0.5f, 10000.0f, WAVE_LORENZ_NOISE);
    for (int i = 0; i < 2000; i++) {
        vco.evolue();
        ASSERT_TRUE(std::isfinite(vco.value)) << "sample " << i;
    }
}

TEST(Vco, AttractorNoiseFollowsTheFrequencyFromTheWrap)
{
    VCO vco(1.0f, kTestFreq, WAVE_LORENZ_NOISE);
    EXPECT_EQ(vco.lorenz.freq, 220.0f);
    EXPECT_NEAR(vco.evolue(), 1, 0);
    EXPECT_NEAR(vco.value, 0.05107f, 1e-6f);
    // One sample has already run, so this ends exactly on sample 101, the wrap that hands the new
    // frequency to the attractor.
    step(vco, kWrapSample - 1);
    EXPECT_EQ(vco.lorenz.freq, kTestFreq);
}

TEST(Vco, OwnsItsPointerInputs)
{
    OUTPUT source;
    auto* vco = new VCO;
    bind_input(vco->mod_phase, &source);
    bind_input(vco->mod_freq, &source);
    bind_input(vco->alt_amp, &source);
    bind_input(vco->alt_pwm, &source);
    EXPECT_EQ(vco->names.size(), 10u);
    EXPECT_STREQ(vco->names.front(), "INPUT_ALT_PWM");
    delete vco; // the sanitizer build reports any record left behind
}
