// Synthesis engine: the vowel (formant) filter and the six-stage phaser.
#pragma once

#include <cstdio>

#include "engine/ports.h"

constexpr int kVowels = 5;
constexpr int kFormantOrder = 10;

class FORMANT_PCF : public INPUT, public OUTPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    int evolue() override;
    float formant_filter(const float* input, int vowel);
    int write_desc_to_file(std::FILE* file);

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

    PHASER();
    int evolue() override;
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
