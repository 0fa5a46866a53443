// Synthesis engine: the oscillator's working values, phase turn, waves and noise levels, shared
// by its step (engine/vco.cpp, and `advance` here) and its kernels (engine/plan/vco_kernels.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/block.h"
#include "engine/numeric.h"
#include "engine/shared_field.h"
#include "engine/vco.h"

namespace vco_waves {

constexpr float kSampleRate = 44100.0f;
// The pitch input arrives in hertz and is scaled against the knob's frequency.
constexpr double kPitchDivisor = 44.0;

constexpr int kNoiseQ = 15;
constexpr int kNoiseC1 = (1 << kNoiseQ) - 1;
constexpr int kNoiseC2 = kNoiseC1 / 3 + 1;
constexpr float kNoiseC3 = 1.0f / kNoiseC1;
// Not 32767: the random-sign noise has always been scaled by this value.
constexpr float kZebDivisor = 32676.0f;

// The waves that depend on the phase alone, before the output's clamp.
inline float triangle(float A, float p)
{
    // Both slopes are computed, so that a block of phases runs without a branch.
    const float falling = -2.0f * A * p;
    const float rising = 2.0f * A * p;
    float t = ((p >= 0.0f) & (p <= 1.0f)) ? rising : 0.0f;
    t = ((p >= -1.0f) & (p < 0.0f)) ? falling : t;
    return 2.0f * (t - A);
}
inline float sawtooth(float A, float p) { return A * p; }
inline float square(float A, float P, float p) { return p + P <= 0.0f ? A : -A; }
inline float pulse(float A, float P, float W, float p) { return W >= p + P ? A : -A; }

inline float white_level(int draw, float A) { return static_cast<float>(draw / (A * 2147483648.0 + 1)); }

// A level's output, for one noise or four side by side.
template <class T>
T white_output(T r)
{
    constexpr float c2 = kNoiseC2;
    return ((r * c2 + r * c2 + r * c2) * 2.0f - static_cast<float>(3 * (kNoiseC2 - 1))) * kNoiseC3;
}

// The random-sign noise's levels are below this bound; 0 draws no level.
inline std::int32_t zeb_range(float A) { return trunc_i32(A * kNoiseC1 + 1.0f); }

// Single precision on purpose: the wrap drops the excess and stored patches rely on the drift.
inline void turn(float& phase, float step)
{
    phase = phase + step;
    if (phase > 1.0f)
        phase = -1.0f;
}

// Where the working values start from without a source: the amount, frequency, phase offset
// and pulse width fields. The step reads them as it needs them, as it always has.
struct FIELD_KNOBS {
    const VCO& vco;
    float amount() const { return load_shared(vco.amount); }
    float freq() const { return load_shared(vco.freq); }
    float phase_offset() const { return load_shared(vco.phase_offset); }
    float pwm() const { return load_shared(vco.pwm); }
};

// The same fields read once, at a block's start, as a kernel reads them.
struct HELD_KNOBS {
    const VCO_WORKING& w;
    float amount() const { return w.A; }
    float freq() const { return w.F; }
    float phase_offset() const { return w.P; }
    float pwm() const { return w.W; }
};

// A pitch in hertz as the frequency it plays against the knob's.
inline float pitch_frequency(float pitch) { return static_cast<float>(pitch / kPitchDivisor); }
// Modulation scales the working value, so a working value of 0 stays 0.
inline float modulated(float v, float m) { return v + v * m; }
inline float limited_amount(float A) { return A > 1.0f ? 1.0f : A; }

// Frame t's working values from the sources and the knobs, before the phase turns. With a
// pitch input, `pitched` gets the frequency it gives, before its modulation.
template <class KNOBS>
inline VCO_WORKING working_values(const VCO_SOURCES& s, int t, const KNOBS& knobs, float& pitched)
{
    float A = s.alt_amp ? s.alt_amp[t] : knobs.amount();
    float F = s.alt_freq ? s.alt_freq[t] : knobs.freq();
    float P = s.alt_phase ? s.alt_phase[t] : knobs.phase_offset();
    float W = s.alt_pwm ? s.alt_pwm[t] : knobs.pwm();
    if (s.in) {
        F = pitch_frequency(s.alt_freq ? s.alt_freq[t] : s.in[t] * knobs.freq());
        pitched = F;
    }
    if (s.mod_amp)
        A = modulated(A, s.mod_amp[t]);
    if (s.mod_freq)
        F = modulated(F, s.mod_freq[t]);
    if (s.mod_phase)
        P = modulated(P, s.mod_phase[t]);
    if (s.mod_pwm)
        W = modulated(W, s.mod_pwm[t]);
    return {limited_amount(A), F, P, W};
}

// A block's working values, one of them at a time: each is a loop over the block with no branch,
// which the compiler turns into vector operations, and each frame's arithmetic is working_values'.
struct WORKING_COLUMNS {
    float A[kBlockFrames], F[kBlockFrames], P[kBlockFrames], W[kBlockFrames];

    WORKING_COLUMNS(const VCO_SOURCES& s, const VCO_WORKING& knobs, int count, float& pitched)
    {
        column(A, s.alt_amp, knobs.A, s.mod_amp, count);
        column(P, s.alt_phase, knobs.P, s.mod_phase, count);
        column(W, s.alt_pwm, knobs.W, s.mod_pwm, count);
        if (s.in) {
            if (s.alt_freq)
                for (int t = 0; t < count; t++)
                    F[t] = pitch_frequency(s.alt_freq[t]);
            else
                for (int t = 0; t < count; t++)
                    F[t] = pitch_frequency(s.in[t] * knobs.F);
            if (count > 0)
                pitched = F[count - 1];
            modulate(F, s.mod_freq, count);
        } else {
            column(F, s.alt_freq, knobs.F, s.mod_freq, count);
        }
        for (int t = 0; t < count; t++)
            A[t] = limited_amount(A[t]);
    }
    VCO_WORKING operator[](int t) const { return {A[t], F[t], P[t], W[t]}; }

private:
    static void column(float* v, const float* alt, float knob, const float* mod, int count)
    {
        if (alt)
            std::copy(alt, alt + count, v);
        else
            std::fill(v, v + count, knob);
        modulate(v, mod, count);
    }
    static void modulate(float* v, const float* mod, int count)
    {
        if (mod)
            for (int t = 0; t < count; t++)
                v[t] = modulated(v[t], mod[t]);
    }
};

// A sync pulse at frame t restarts the phase, before it turns.
inline void sync_phase(float& phase, const VCO_SOURCES& s, int t)
{
    if (s.sync && s.sync[t] != 0)
        phase = 0.0f;
}

// The phase a frame later at frequency F.
inline void turn_at(float& phase, float F) { turn(phase, F / kSampleRate); }

} // namespace vco_waves

namespace vco_waves {

template <class KNOBS>
inline VCO_WORKING advanced(VCO& vco, const VCO_SOURCES& s, int t, const KNOBS& knobs)
{
    sync_phase(vco.phase, s, t);
    const VCO_WORKING w = working_values(s, t, knobs, vco.freq_eff);
    turn_at(vco.phase, w.F);
    return w;
}

} // namespace vco_waves

// Inline, here with their parts, so that the step, the oscillator loops and the frame groups compile them into
// their frames.
inline VCO_WORKING VCO::advance(const VCO_SOURCES& s, int t)
{
    return vco_waves::advanced(*this, s, t, vco_waves::FIELD_KNOBS{*this});
}

inline VCO_WORKING VCO::advance(const VCO_SOURCES& s, int t, const VCO_WORKING& knobs)
{
    return vco_waves::advanced(*this, s, t, vco_waves::HELD_KNOBS{knobs});
}

inline float VCO::step_block(const VCO_BLOCK& b, int t)
{
    if (!b.on)
        return 0.0f;
    const VCO_WORKING w = advance(b.sources, t, b.knobs);
    return clamp_output(shape_at(w, b.wave, phase));
}

inline float VCO::shape_at(const VCO_WORKING& w, int wave, float p)
{
    const float A = w.A, F = w.F, P = w.P, W = w.W;
    const bool wrapped = p == -1.0f;
    switch (wave) {
    case WAVE_SINE:
        return static_cast<float>(A * std::sin(sine_phase(p, P)));
    case WAVE_TRIANGLE:
        return vco_waves::triangle(A, p);
    case WAVE_SAWTOOTH:
        return vco_waves::sawtooth(A, p);
    case WAVE_SQUARE:
        return vco_waves::square(A, P, p);
    case WAVE_PULSE:
        return vco_waves::pulse(A, P, W, p);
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
