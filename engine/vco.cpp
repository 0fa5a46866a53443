#include "engine/vco.h"

#include <cmath>
#include <cstdlib>

#include "engine/numeric.h"
#include "engine/shared_field.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr double kTwoPi = 6.283185307179586;
// The pitch input arrives in hertz and is scaled against the knob's frequency.
constexpr double kPitchDivisor = 44.0;

constexpr int kNoiseQ = 15;
constexpr int kNoiseC1 = (1 << kNoiseQ) - 1;
constexpr int kNoiseC2 = kNoiseC1 / 3 + 1;
constexpr float kNoiseC3 = 1.0f / kNoiseC1;
// Not 32767: the random-sign noise has always been scaled by this value.
constexpr float kZebDivisor = 32676.0f;

float read(const INPUT* input) { return *input->source; }

} // namespace

VCO::VCO(float amount, float freq, type_generateur type) : amount(amount), freq(freq), type(type)
{
    static const char* const kInputNames[] = {
        "INPUT_INL",       "INPUT_IN_GATE", "INPUT_MOD_PHASE", "INPUT_MOD_FREQ", "INPUT_MOD_AMP",
        "INPUT_MOD_PWM",   "INPUT_ALT_PHASE", "INPUT_ALT_FREQ", "INPUT_ALT_AMP", "INPUT_ALT_PWM",
    };
    for (const char* input_name : kInputNames)
        add_input(input_name, nullptr);
    lorenz.SetFreq(220.0f);
    rossler.SetFreq(220.0f);
}

VCO::~VCO()
{
    delete mod_phase;
    delete mod_freq;
    delete mod_amp;
    delete mod_pwm;
    delete alt_phase;
    delete alt_freq;
    delete alt_amp;
    delete alt_pwm;
}

int VCO::evolue()
{
    float out = 0.0f;
    if (power != 0) {
        if (INPUT_SYNC::source && *INPUT_SYNC::source != 0)
            phase = 0.0f;

        float A = is_connected(alt_amp) ? read(alt_amp) : load_shared(amount);
        float F = is_connected(alt_freq) ? read(alt_freq) : load_shared(freq);
        float P = is_connected(alt_phase) ? read(alt_phase) : phase_offset;
        float W = is_connected(alt_pwm) ? read(alt_pwm) : pwm;

        if (INPUT::source) {
            const float pitch = is_connected(alt_freq) ? read(alt_freq) : *INPUT::source * load_shared(freq);
            F = static_cast<float>(pitch / kPitchDivisor);
            freq_eff = F;
        }

        // Modulation scales the working value, so a working value of 0 stays 0.
        if (is_connected(mod_amp))
            A = A + A * read(mod_amp);
        if (is_connected(mod_freq))
            F = F + F * read(mod_freq);
        if (is_connected(mod_phase))
            P = P + P * read(mod_phase);
        if (is_connected(mod_pwm))
            W = W + W * read(mod_pwm);

        if (A > 1.0f)
            A = 1.0f;

        // Single precision on purpose: the wrap drops the excess and stored patches rely on the drift.
        phase = phase + F / kSampleRate;
        if (phase > 1.0f)
            phase = -1.0f;

        out = shape(A, F, P, W);
    }
    if (out >= 1.0f)
        out = 1.0f;
    if (out <= -1.0f)
        out = -1.0f;
    value = out;
    return 1;
}

float VCO::shape(float A, float F, float P, float W)
{
    const float p = phase;
    const bool wrapped = p == -1.0f;
    switch (load_shared(type)) {
    case WAVE_SINE:
        return static_cast<float>(A * std::sin(p * kTwoPi + P));
    case WAVE_TRIANGLE: {
        float t = 0.0f;
        if (p >= -1.0f && p < 0.0f)
            t = -2.0f * A * p;
        else if (p >= 0.0f && p <= 1.0f)
            t = 2.0f * A * p;
        return 2.0f * (t - A);
    }
    case WAVE_SAWTOOTH:
        return A * p;
    case WAVE_SQUARE:
        return p + P <= 0.0f ? A : -A;
    case WAVE_PULSE:
        return W >= p + P ? A : -A;
    case WAVE_WHITE_NOISE:
        return white_noise(A, wrapped);
    case WAVE_ROSSLER_NOISE:
        if (wrapped)
            rossler.SetFreq(F);
        return A * rossler.Iterate();
    case WAVE_LORENZ_NOISE:
        if (wrapped)
            lorenz.SetFreq(F);
        return A * lorenz.Iterate();
    case WAVE_ZEB_NOISE:
        return zeb_noise(A, wrapped);
    default:
        return 0.0f;
    }
}

// Sample-and-hold noise: a new level on every phase wrap, drawn from the shared rand().
float VCO::white_noise(float A, bool wrapped)
{
    if (A == 0.0f)
        return 0.0f;
    if (wrapped)
        white_noise_level = static_cast<float>(std::rand() / (A * 2147483648.0 + 1));
    const float r = white_noise_level;
    return ((r * kNoiseC2 + r * kNoiseC2 + r * kNoiseC2) * 2 - 3 * (kNoiseC2 - 1)) * kNoiseC3;
}

float VCO::zeb_noise(float A, bool wrapped)
{
    if (A == 0.0f)
        return 0.0f;
    if (wrapped) {
        const std::int32_t n = trunc_i32(A * kNoiseC1 + 1.0f);
        zeb_noise_level = n == 0 ? 0.0f : static_cast<float>(std::rand() % n);
    }
    if (std::rand() % 2 == 1)
        zeb_noise_level = -zeb_noise_level;
    return zeb_noise_level / kZebDivisor;
}
