// Synthesis engine: the resonant filter, one biquad section with eight responses.
#pragma once

#include <cstdio>

#include "engine/block.h"

enum filter_response : int {
    FILTER_PASS = 0,
    FILTER_LOWPASS = 1,
    FILTER_HIGHPASS = 2,
    FILTER_BANDPASS = 3,
    FILTER_NOTCH = 4,
    FILTER_LOWSHELF = 5,
    FILTER_HIGHSHELF = 6,
    FILTER_PEAKING = 7,
};

// Coefficients for each frame of a block.
struct COEFFICIENT_FRAMES;

class PCF : public INPUT, public OUTPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    PCF();
    ~PCF() override;
    PCF(const PCF&) = delete;
    PCF& operator=(const PCF&) = delete;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    void set_HiCutOff(int hz);
    int set_HiCutOff_Lower();
    // One direct-form-I step; the cell argument selects nothing, there is one section.
    double FilterCell(unsigned long cell, double x, double cutoff, double q, double gain, unsigned long type);

    int power = 1;
    INPUT* mod_phase = nullptr;
    INPUT* mod_freq = nullptr;
    INPUT* mod_amp = nullptr;
    char name[800] = "";
    float mix = 1.0f;
    int type = FILTER_BANDPASS;
    int bypass = 1;
    int hicut = 0;
    float gain = 1.0f;
    float amount = 1.0f;
    float q = 1.0f;

    // Filter memory: the last two inputs and outputs.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    // Coefficients, already divided by a0.
    double a0_inv = 0.0, a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
    // The parameters the coefficients were computed for.
    double key_cutoff = 0.0, key_q = 0.0, key_gain = 0.0;
    unsigned long key_type = 0;

    // One sample from the words its inputs point at.
    void step(const float* input, const float* mod_amp_source, const float* mod_freq_source);
    // `count` samples of n filters that are on, with an input and no modulation, computed
    // side by side, their coefficients brought up to date first.
    static void filter_blocks(PCF* const* filters, const float* const* inputs, float* const* outs, int n, int count);
    // `count` samples of a filter that is on, with an input that is silent throughout.
    void silent_block(float* out, int count);
    // `count` samples of a filter that is on, with an input and modulation.
    void modulated_block(const float* input, const float* mod_amp, const float* mod_freq, float* out, int count);

private:
    // 10^(gain / divisor) for the last gain asked: a modulated cut-off changes every
    // sample, the gain seldom.
    struct DECIBELS {
        double of(double decibels, double divisor);

        double gain = 0.0;
        double power = 1.0;
        bool known = false;
    };
    DECIBELS gain_20, gain_40;

    int stored_response();
    void update_coefficients(double cutoff, double q, double gain, unsigned long type);
    void refresh_coefficients();
    float filtered(float input, const float* mod_amp_source, const float* mod_freq_source);
    double biquad(double x);
    void compute_coefficients(double cutoff, double q, double gain, unsigned long type);
    struct SETTINGS {
        float mix, cutoff;
        double q, gain;
        float boost;
    };
    SETTINGS settings();
    double shelf_gain(double gain, int response);
    void set(const COEFFICIENT_FRAMES& c, int i);
    void swept_block(const float* input, const float* mod_amp, const float* mod_freq, float* out, int count,
                     int response);
};
