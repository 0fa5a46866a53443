// Synthesis engine: the vowel (formant) filter and the six-stage phaser.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/block.h"

constexpr int kVowels = 5;
constexpr int kFormantOrder = 10;

// One tenth-order section per vowel (a, e, i, o, u): input gain, then the ten feedback terms.
inline constexpr double kVowelSections[kVowels][kFormantOrder + 1] = {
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

// One frame of a vowel's section over the last ten outputs, newest first, which it shifts
// in; inline so that the render plan's kernel keeps the memory in registers.
inline float formant_section(const double* section, double* memory, float x)
{
    double acc = section[0] * x;
    for (int i = 1; i <= kFormantOrder; i++)
        acc += section[i] * memory[i - 1];
    const float r = static_cast<float>(acc);
    for (int i = kFormantOrder - 1; i > 0; i--)
        memory[i] = memory[i - 1];
    memory[0] = r;
    return r;
}

class FORMANT_PCF : public INPUT, public OUTPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    int evolue() override;
    float formant_filter(const float* input, int vowel);
    int write_desc_to_file(std::FILE* file);
    // The render plan's kernel (engine/plan/formant_kernels.cpp); the keys are read once a block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);
    // The output for input x with the filtered value `filtered`, before the clamp.
    static float mixed(float filtered, float x, float mix) { return filtered * mix + (1.0f - mix) * x; }

    int power = 1;
    float mix = 1.0f;
    int bypass = 0;
    float vowel = 0.0f;
    double memory[kFormantOrder] = {};
    char name[800] = "";
};

class PHASER : public INPUT, public OUTPUT {
public:
    // One first-order all-pass section.
    struct AllpassDelay {
        void Delay(float d) { a1 = (1.0f - d) / (1.0f + d); }
        float Update(float x)
        {
            const float y = x * -a1 + zm1;
            zm1 = y * a1 + x;
            return y;
        }

        float a1 = 0.0f;
        float zm1 = 0.0f;
    };

    static constexpr int kStages = 6;
    // The single-precision value of 6.28318, the wrap point stored patches and renders rely on.
    static constexpr float kLfoWrap = 6.28318f;

    // The stages' delay at the LFO's phase: a fraction of half the sample rate.
    static float swept(float phase, float low, float high) { return low + (high - low) * (std::sin(phase) + 1.0f) / 2.0f; }
    // The LFO's phase a frame later.
    static float turned(float phase, float inc)
    {
        phase += inc;
        return phase >= kLfoWrap ? phase - kLfoWrap : phase;
    }
    // The wet signal of input x through the stages delayed by d, fed back through `memory`.
    static float wet(AllpassDelay* stages, float d, float x, float& memory, float feedback)
    {
        for (int i = 0; i < kStages; i++)
            stages[i].Delay(d);
        // The signal enters the last stage first and leaves through stage 0.
        float y = x + memory * feedback;
        for (int i = kStages - 1; i >= 0; i--)
            y = stages[i].Update(y);
        memory = y;
        return y;
    }

    PHASER();
    int evolue() override;
    // The sweep does not depend on the signal: the render plan takes a block's delays at once,
    // turning the LFO past them, then steps with frame t's delay.
    void sweep_ahead(float* delays, int count);
    float step_swept(float d)
    {
        const float x = *INPUT::source;
        return x + wet(stages, d, x, feedback_mem, feedback) * depth;
    }
    // The sweep in hertz: the LFO's rate, and the lowest and highest all-pass frequencies
    // (up to the 22050 Hz half of the sample rate).
    void set_rate(double hz);
    void set_min(double hz);
    void set_max(double hz);
    double rate() const;
    double min_hz() const;
    double max_hz() const;
    int write_desc_to_file(std::FILE* file);

    int bypass = 0;
    AllpassDelay stages[kStages];
    float lfo_phase = 0.0f;
    float lfo_inc;
    float feedback_mem = 0.0f;
    float delay_min;
    float delay_max;
    float feedback = 0.7f;
    float depth = 1.0f;
    char name[800] = "";
};
