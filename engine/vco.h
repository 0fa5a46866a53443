// Synthesis engine: the oscillator and the chaotic attractors behind two of its noises.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/block.h"
#include "engine/sine_kernels.h"

enum type_generateur : int {
    WAVE_NONE = 0,
    WAVE_SINE = 1,
    WAVE_TRIANGLE = 2,
    WAVE_SAWTOOTH = 3,
    WAVE_SQUARE = 4,
    WAVE_PULSE = 5,
    WAVE_WHITE_NOISE = 6,
    WAVE_ROSSLER_NOISE = 7,
    WAVE_LORENZ_NOISE = 8,
    WAVE_ZEB_NOISE = 9,
};

constexpr double LORENZ_SCALE = 0.05107;
constexpr double ROSSLER_SCALE = 0.05757;

// A chaotic attractor integrated by one Euler step per sample; Flow gives its
// parameters, its derivatives and how its step follows the frequency.
template <class Flow>
class BAttractorOsc {
public:
    BAttractorOsc() { update_dt(); }
    void SetFreq(float f)
    {
        freq = f;
        update_dt();
    }
    void SetSampleRate(float r)
    {
        sample_rate = r;
        update_dt();
    }
    // All three derivatives come from the old state.
    float Iterate()
    {
        Flow::derive(*this);
        x += dx * dt;
        y += dy * dt;
        z += dz * dt;
        // Above about 1.5 kHz the Euler step diverges; start the orbit again rather
        // than let infinities and NaN reach the output for good.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            restart();
        return static_cast<float>(x * Flow::scale);
    }

    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    float dt = 0.0f;
    float freq = 440.0f;
    float x = 1.0f, y = 1.0f, z = 1.0f;
    float a = Flow::a, b = Flow::b, c = Flow::c;
    float sample_rate = 44100.0f;

private:
    void update_dt() { dt = static_cast<float>(freq * Flow::time_scale / sample_rate); }
    void restart()
    {
        dx = dy = dz = 0.0f;
        x = y = z = 1.0f;
    }
};

struct LorenzFlow {
    static constexpr float a = 10.0f, b = 28.0f, c = 2.666f;
    static constexpr double time_scale = 1.0;
    static constexpr double scale = LORENZ_SCALE;
    template <class Osc>
    static void derive(Osc& o)
    {
        o.dx = (o.y - o.x) * o.a;
        o.dy = (o.b - o.z) * o.x - o.y;
        o.dz = o.x * o.y - o.c * o.z;
    }
};

struct RosslerFlow {
    static constexpr float a = 0.15f, b = 0.2f, c = 10.0f;
    static constexpr double time_scale = 2.91;
    static constexpr double scale = ROSSLER_SCALE;
    template <class Osc>
    static void derive(Osc& o)
    {
        o.dx = -o.y - o.z;
        o.dy = o.a * o.y + o.x;
        o.dz = (o.x - o.c) * o.z + o.b;
    }
};

using BLorenzOsc = BAttractorOsc<LorenzFlow>;
using BRosslerOsc = BAttractorOsc<RosslerFlow>;

// Where an oscillator's inputs read from, resolved once: null for an unconnected input.
// Either the words themselves or, in the render plan, a block of frames of each.
struct VCO_SOURCES {
    const int* sync;
    const float* in;
    const float *alt_amp, *alt_freq, *alt_phase, *alt_pwm;
    const float *mod_amp, *mod_freq, *mod_phase, *mod_pwm;
};

// The amplitude, frequency, phase offset and pulse width of one sample, after modulation.
struct VCO_WORKING {
    float A, F, P, W;
};

// An oscillator with no input, for a block: its working values, its phase step, its
// waveform, and whether it is on; all read at the block's start.
struct VCO_HELD {
    VCO_WORKING w;
    float step;
    int wave;
    bool on;
};

// An oscillator with inputs, for a block: where its sources are, and its fields, waveform and
// power, read at the block's start.
struct VCO_BLOCK {
    VCO_SOURCES sources;
    VCO_WORKING knobs;
    int wave;
    bool on;
};

// The output's clamp to [-1, 1], written so that it compiles to min and max without a
// branch; NaN passes as it is.
inline float clamp_output(float out)
{
    out = 1.0f < out ? 1.0f : out;
    return out < -1.0f ? -1.0f : out;
}

// The phase a sine is taken at: the oscillator's phase in turns, and its offset in radians.
inline double sine_phase(float p, float P) { return p * kTwoPi + P; }

class VCO : public OUTPUT, public INPUT, public INPUT_GATE, public INPUT_SYNC, public INPUTS {
public:
    // The defaults are the ones the patch loader starts every oscillator from.
    explicit VCO(float amount = 1.0f, float freq = 110.0f, type_generateur type = WAVE_SINE);
    ~VCO() override;
    VCO(const VCO&) = delete;
    VCO& operator=(const VCO&) = delete;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    int power = 1;
    INPUT* mod_phase = nullptr;
    INPUT* mod_freq = nullptr;
    INPUT* mod_amp = nullptr;
    INPUT* mod_pwm = nullptr;
    INPUT* alt_phase = nullptr;
    INPUT* alt_freq = nullptr;
    INPUT* alt_amp = nullptr;
    INPUT* alt_pwm = nullptr;
    char name[80] = "Emptynamed_VCO";
    float phase = 0.0f;
    float phase_offset = 0.0f;
    float amount;
    float freq;
    float pwm = 0.1f;
    float zeb_noise_level = 0.0f;
    float freq_eff = 0.0f;
    int type;
    float white_noise_level = 0.0f;
    BLorenzOsc lorenz;
    BRosslerOsc rossler;

    VCO_SOURCES sources() const;
    // The same as the render plan's kernels read them, blocks of frames.
    VCO_SOURCES block_sources(const BLOCK_READS& reads) const;
    // The fields the working values start from: amount, frequency, phase offset, pulse width.
    VCO_WORKING knobs() const;
    // The first half of a sample, reading frame t of each source: sync, working values,
    // phase; the output is not written yet. Defined in engine/vco_waves.h.
    inline VCO_WORKING advance(const VCO_SOURCES& s, int t = 0);
    // The same from the fields as they were read in `knobs`.
    inline VCO_WORKING advance(const VCO_SOURCES& s, int t, const VCO_WORKING& knobs);
    // The second half: the waveform `wave` at the new phase, before the output's clamp.
    float shape(const VCO_WORKING& w, int wave);
    // The same at phase p.
    inline float shape_at(const VCO_WORKING& w, int wave, float p);
    // For an oscillator with no input: what holds for a block, then one frame's output.
    VCO_HELD hold() const;
    float step_held(const VCO_HELD& h);
    // For one with inputs: what holds for a block, then frame t's output, reading frame t of `b.sources`.
    VCO_BLOCK hold_with(const VCO_SOURCES& sources) const;
    inline float step_block(const VCO_BLOCK& b, int t);
    // The render plan's kernel for an oscillator with inputs (engine/plan/vco_kernels.cpp); its
    // waveform and power are read once a block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);

private:
    float white_noise(float A, bool wrapped);
    float zeb_noise(float A, bool wrapped);
};
