// The oscillator's step; its kernels are in engine/plan/vco_kernels.cpp.
#include "engine/vco.h"

#include <cmath>

#include "engine/shared_field.h"
#include "engine/shared_rand.h"
#include "engine/vco_waves.h"

using namespace vco_waves;

VCO::VCO(float amount, float freq, type_generateur type) : amount(amount), freq(freq), type(type)
{
    static const char* const kInputNames[] = {
        "INPUT_INL",       "INPUT_IN_GATE", "INPUT_MOD_PHASE", "INPUT_MOD_FREQ", "INPUT_MOD_AMP",
        "INPUT_MOD_PWM",   "INPUT_ALT_PHASE", "INPUT_ALT_FREQ", "INPUT_ALT_AMP", "INPUT_ALT_PWM",
    };
    for (const char* input_name : kInputNames)
        add_input(input_name, nullptr);
    // shape_at passes the working frequency on only at a phase wrap, so until the first wrap the
    // attractors run at 220, not their default 440.
    lorenz.SetFreq(220.0f);
    rossler.SetFreq(220.0f);
}

// The oscillator owns these eight inputs, so it cannot be copied: a copy would delete them twice.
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

// The order must follow the fields of VCO_SOURCES; swapping two pointers of one type would still
// compile.
VCO_SOURCES VCO::sources() const
{
    return {INPUT_SYNC::source,      INPUT::source,          source_of(alt_amp),   source_of(alt_freq),
            source_of(alt_phase),    source_of(alt_pwm),     source_of(mod_amp),   source_of(mod_freq),
            source_of(mod_phase),    source_of(mod_pwm)};
}

VCO_SOURCES VCO::block_sources(const BLOCK_READS& reads) const
{
    const VCO_SOURCES s = sources();
    return {reads.frames(s.sync),      reads.frames(s.in),        reads.frames(s.alt_amp),
            reads.frames(s.alt_freq),  reads.frames(s.alt_phase), reads.frames(s.alt_pwm),
            reads.frames(s.mod_amp),   reads.frames(s.mod_freq),  reads.frames(s.mod_phase),
            reads.frames(s.mod_pwm)};
}

// With the power off, advance() is not called, so the phase stays put and the wave resumes from
// there.
int VCO::evolue()
{
    float out = 0.0f;
    if (load_shared(power) != 0)
        out = shape(advance(sources()), load_shared(type));
    value = clamp_output(out);
    return 1;
}

VCO_WORKING VCO::knobs() const
{
    return {load_shared(amount), load_shared(freq), load_shared(phase_offset), load_shared(pwm)};
}

VCO_HELD VCO::hold() const
{
    // advance() with no source, its phase turn aside.
    VCO_WORKING w = knobs();
    if (w.A > 1.0f)
        w.A = 1.0f;
    // At 110 Hz the step is 110 / 44100, about 0.0025, so the phase takes about 802 frames from -1
    // to 1, two turns of the sine.
    return {w, w.F / kSampleRate, load_shared(type), load_shared(power) != 0};
}

// The amount is not limited here, because working_values limits it after modulation.
VCO_BLOCK VCO::hold_with(const VCO_SOURCES& sources) const
{
    return {sources, knobs(), load_shared(type), load_shared(power) != 0};
}

float VCO::step_held(const VCO_HELD& h)
{
    if (!h.on)
        return 0.0f;
    turn(phase, h.step);
    return clamp_output(shape(h.w, h.wave));
}

float VCO::shape(const VCO_WORKING& w, int wave) { return shape_at(w, wave, phase); }

// Sample-and-hold noise: a new level on every phase wrap, drawn from the shared sequence.
float VCO::white_noise(float A, bool wrapped)
{
    // Returning here takes no draw, which leaves the shared sequence where it was for its other
    // readers.
    if (A == 0.0f)
        return 0.0f;
    if (wrapped)
        white_noise_level = white_level(shared_rand(), A);
    return white_output(white_noise_level);
}

float VCO::zeb_noise(float A, bool wrapped)
{
    if (A == 0.0f)
        return 0.0f;
    if (wrapped) {
        // An amount of 1 gives 32768, so levels reach 32767; a slightly negative one can give 0,
        // which must not reach the remainder.
        const std::int32_t n = zeb_range(A);
        zeb_noise_level = n == 0 ? 0.0f : static_cast<float>(shared_rand() % n);
    }
    // The sign is drawn on every frame, after any new level, so between wraps only the sign
    // changes.
    if (shared_rand() % 2 == 1)
        zeb_noise_level = -zeb_noise_level;
    return zeb_noise_level / kZebDivisor;
}
