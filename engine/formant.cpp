/*
 * Computes the vowel filter and the phaser one frame at a time, and converts the phaser's settings
 * between hertz and the units its step uses. Both evolue methods read the connected source and
 * leave the result in value. The phaser can also work by blocks: sweep_ahead fills in the delays
 * and turns the LFO past them, then step_swept takes one delay per frame.
 */
#include "engine/formant.h"

#include <algorithm>

#include "engine/numeric.h"
#include "engine/shared_field.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kHalfRate = kRate / 2.0;
constexpr double kTwoPi = 6.283185307179586;

} // namespace

float FORMANT_PCF::formant_filter(const float* input, int v)
{
    // A vowel out of range uses the nearest section: 7 is read as 4, and -1 as 0.
    return formant_section(kVowelSections[std::clamp(v, 0, kVowels - 1)], memory, *input);
}

// With the power off or no source, value keeps its last output, and the filter's memory does not
// move.
int FORMANT_PCF::evolue()
{
    if (power != 0 && INPUT::source) {
        const float x = *INPUT::source;
        if (bypass != 0)
            value = x;
        else if (x == 0.0f)
            value = 0.0f; // silence leaves the filter's memory as it was
        else
            value = mixed(formant_filter(&x, trunc_i32(vowel)), x, mix);
    }
    value = std::clamp(value, -1.0f, 1.0f);
    return 1;
}

// The shared settings are read once, so an edit made meanwhile is heard from the next call. The
// phase ends where the same number of evolue calls would leave it.
void PHASER::sweep_ahead(float* delays, int count)
{
    const float low = load_shared(delay_min);
    const float high = load_shared(delay_max);
    const float inc = load_shared(lfo_inc);
    float phase = lfo_phase;
    for (int t = 0; t < count; t++) {
        delays[t] = swept(phase, low, high);
        phase = turned(phase, inc);
    }
    lfo_phase = phase;
}

// A slow half-hertz sweep between about 440 and 1600 Hz, a classic phaser setting.
PHASER::PHASER()
{
    set_rate(0.5);
    set_min(440.0);
    set_max(1600.0);
}

// Computed in double, kept in single precision as the step uses them; the editor sets them while it plays.
void PHASER::set_rate(double hz) { store_shared(lfo_inc, static_cast<float>(kTwoPi * hz / kRate)); }
// Stored as a fraction of 22050 Hz: 440 Hz becomes about 0.01995.
void PHASER::set_min(double hz) { store_shared(delay_min, static_cast<float>(hz / kHalfRate)); }
void PHASER::set_max(double hz) { store_shared(delay_max, static_cast<float>(hz / kHalfRate)); }
// The getters undo the setters' scaling from single-precision fields, so a value may come back
// slightly rounded.
double PHASER::rate() const { return lfo_inc * kRate / kTwoPi; }
double PHASER::min_hz() const { return delay_min * kHalfRate; }
double PHASER::max_hz() const { return delay_max * kHalfRate; }

int PHASER::evolue()
{
    if (!INPUT::source) {
        value = 0.0f;
        return 1;
    }
    const float x = *INPUT::source;
    // In bypass the LFO and the stages stand still, and resume from where they stopped.
    if (bypass != 0) {
        value = x;
        return 1;
    }
    // The delay is taken before the phase turns, the same order as in sweep_ahead; swapping them
    // would shift the sweep by a frame.
    const float d = swept(lfo_phase, delay_min, delay_max);
    lfo_phase = turned(lfo_phase, lfo_inc);
    value = step_swept(d);
    return 1;
}
