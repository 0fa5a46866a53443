#include "engine/formant.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric.h"

namespace {

// One tenth-order section per vowel (a, e, i, o, u): input gain, then the ten feedback terms.
constexpr double coeff[kVowels][kFormantOrder + 1] = {
    {3.11044e-06, 8.943665402, -36.83889529, 92.01697887, -154.337906, 181.6233289, -151.8651235, 89.09614114,
     -35.10298511, 8.388101016, -0.923313471},
    {4.36215e-06, 8.90438318, -36.55179099, 91.05750846, -152.422234, 179.1170248, -149.6496211, 87.78352223,
     -34.60687431, 8.282228154, -0.914150747},
    {3.33819e-06, 8.893102966, -36.49532826, 90.96543286, -152.4545478, 179.4835618, -150.315433, 88.43409371,
     -34.98612086, 8.407803364, -0.932568035},
    {1.13572e-06, 8.994734087, -37.2084849, 93.22900521, -156.6929844, 184.596544, -154.3755513, 90.49663749,
     -35.58964535, 8.478996281, -0.929252233},
    {4.09431e-07, 8.997322763, -37.20218544, 93.11385476, -156.2530937, 183.7080141, -153.2631681, 89.59539726,
     -35.12454591, 8.338655623, -0.910251753},
};

// The single-precision value of 6.28318, the wrap point stored patches and renders rely on.
constexpr float kLfoWrap = 6.28318f;
constexpr double kRate = 44100.0;
constexpr double kHalfRate = kRate / 2.0;
constexpr double kTwoPi = 6.283185307179586;

} // namespace

float FORMANT_PCF::formant_filter(const float* input, int v)
{
    v = std::clamp(v, 0, kVowels - 1);
    double acc = coeff[v][0] * *input;
    for (int i = 1; i <= kFormantOrder; i++)
        acc += coeff[v][i] * memory[i - 1];
    const float r = static_cast<float>(acc);
    for (int i = kFormantOrder - 1; i > 0; i--)
        memory[i] = memory[i - 1];
    memory[0] = r;
    return r;
}

int FORMANT_PCF::evolue()
{
    if (power != 0 && INPUT::source) {
        const float x = *INPUT::source;
        if (bypass != 0)
            value = x;
        else if (x == 0.0f)
            value = 0.0f; // silence leaves the filter's memory as it was
        else
            value = formant_filter(&x, trunc_i32(vowel)) * mix + (1.0f - mix) * x;
    }
    value = std::clamp(value, -1.0f, 1.0f);
    return 1;
}

// A slow half-hertz sweep between about 440 and 1600 Hz, a classic phaser setting.
PHASER::PHASER()
{
    set_rate(0.5);
    set_min(440.0);
    set_max(1600.0);
}

// Computed in double, kept in single precision as the step uses them.
void PHASER::set_rate(double hz) { lfo_inc = static_cast<float>(kTwoPi * hz / kRate); }
void PHASER::set_min(double hz) { delay_min = static_cast<float>(hz / kHalfRate); }
void PHASER::set_max(double hz) { delay_max = static_cast<float>(hz / kHalfRate); }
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
    if (bypass != 0) {
        value = x;
        return 1;
    }
    const float d = delay_min + (delay_max - delay_min) * (std::sin(lfo_phase) + 1.0f) / 2.0f;
    lfo_phase += lfo_inc;
    if (lfo_phase >= kLfoWrap)
        lfo_phase -= kLfoWrap;
    for (AllpassDelay& stage : stages)
        stage.Delay(d);
    // The signal enters the last stage first and leaves through stage 0.
    float y = x + feedback_mem * feedback;
    for (int i = kStages - 1; i >= 0; i--)
        y = stages[i].Update(y);
    feedback_mem = y;
    value = x + y * depth;
    return 1;
}
