#include "engine/pcf.h"

#include <algorithm>
#include <cmath>

#include "engine/filter_lanes.h"
#include "engine/pcf_kernels.h"
#include "engine/shared_field.h"
#include "engine/simd.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSampleRate = 44100.0;
constexpr int kCutoffStep = 100;

float clamp_unit(float v)
{
    if (v > 1.0f)
        return 1.0f;
    if (v < -1.0f)
        return -1.0f;
    return v;
}

} // namespace

double PCF::DECIBELS::of(double decibels, double divisor)
{
    if (!known || decibels != gain) {
        gain = decibels;
        power = std::pow(10.0, decibels / divisor);
        known = true;
    }
    return power;
}

PCF::PCF() { set_HiCutOff(300); }

PCF::~PCF()
{
    delete mod_phase;
    delete mod_freq;
    delete mod_amp;
}

void PCF::set_HiCutOff(int hz) { hicut = hz; }

// The front panel calls this from its own thread while the filter plays.
int PCF::set_HiCutOff_Lower()
{
    store_shared(hicut, load_shared(hicut) + kCutoffStep);
    return 1;
}

int PCF::evolue()
{
    step(INPUT::source, source_of(mod_amp), source_of(mod_freq));
    return 1;
}

void PCF::step(const float* input, const float* mod_amp_source, const float* mod_freq_source)
{
    if (load_shared(power) != 0) {
        if (!input)
            value = 0.0f;
        else if (load_shared(bypass))
            value = *input;
        else
            value = filtered(*input, mod_amp_source, mod_freq_source);
    }
    value = clamp_unit(value);
}

float PCF::filtered(float input, const float* mod_amp_source, const float* mod_freq_source)
{
    float m = mix;
    float f = static_cast<float>(load_shared(hicut));
    if (mod_amp_source)
        m = m + m * *mod_amp_source;
    if (mod_freq_source)
        f = f + f * *mod_freq_source;
    const int response = stored_response();
    // Silence leaves the memory where it was.
    if (input == 0.0f)
        return 0.0f;
    float y = static_cast<float>(
        FilterCell(0, input, f, load_shared(q), load_shared(gain), static_cast<unsigned long>(response)));
    y = y + y * load_shared(amount);
    return y * m + (1.0f - m) * input;
}

// A response out of range is put back in range where it is stored.
int PCF::stored_response()
{
    const int stored = load_shared(type);
    int response = stored;
    if (response > FILTER_PEAKING)
        response = FILTER_PASS;
    if (response < FILTER_PASS)
        response = FILTER_PEAKING;
    if (response != stored)
        store_shared(type, response);
    return response;
}

double PCF::FilterCell(unsigned long, double x, double cutoff, double q_, double gain_, unsigned long type_)
{
    update_coefficients(cutoff, q_, gain_, type_);
    return biquad(x);
}

void PCF::update_coefficients(double cutoff, double q_, double gain_, unsigned long type_)
{
    if (cutoff != key_cutoff || q_ != key_q || gain_ != key_gain || type_ != key_type)
        compute_coefficients(cutoff, q_, gain_, type_);
}

// Coefficients are a function of the fields alone, so bringing them up to date at a block's
// start gives the same samples as at its first sound, where the step does it.
void PCF::refresh_coefficients()
{
    const int response = stored_response();
    update_coefficients(static_cast<float>(load_shared(hicut)), load_shared(q), load_shared(gain),
                        static_cast<unsigned long>(response));
}

double PCF::biquad(double x)
{
    double y = x;
    if (key_type != FILTER_PASS)
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    y2 = y1;
    y1 = y;
    x2 = x1;
    x1 = x;
    return y;
}

void PCF::compute_coefficients(double cutoff, double q_, double gain_, unsigned long type_)
{
    key_cutoff = cutoff;
    key_q = q_;
    key_gain = gain_;
    key_type = type_;
    const double w = kTwoPi * cutoff / kSampleRate;
    const double sn = std::sin(w);
    const double cs = std::cos(w);
    const double alpha = sn / (q_ + q_);
    // These four responses scale their numerator by the gain, unlike the textbook forms.
    const double G = gain_20.of(gain_, 20.0);
    switch (type_) {
    case FILTER_PASS:
        b0 = G;
        break;
    case FILTER_LOWPASS:
        set_resonant(cs, alpha);
        b1 = (1.0 - cs) * a0_inv * G;
        b0 = b2 = b1 * 0.5;
        break;
    case FILTER_HIGHPASS:
        set_resonant(cs, alpha);
        b1 = -(1.0 + cs) * a0_inv * G;
        b0 = b2 = -b1 * 0.5;
        break;
    case FILTER_BANDPASS:
        set_resonant(cs, alpha);
        b0 = alpha * a0_inv * G;
        b1 = 0.0;
        b2 = -b0;
        break;
    case FILTER_NOTCH:
        set_resonant(cs, alpha);
        b0 = b2 = a0_inv * G;
        b1 = a1 * G;
        break;
    case FILTER_LOWSHELF:
    case FILTER_HIGHSHELF:
        set_shelf(cs, sn, gain_, type_ == FILTER_HIGHSHELF);
        break;
    case FILTER_PEAKING: {
        const double A = gain_40.of(gain_, 40.0);
        a0_inv = 1.0 / (1.0 + alpha / A);
        a1 = -2.0 * cs * a0_inv;
        a2 = (1.0 - alpha / A) * a0_inv;
        b0 = (1.0 + alpha * A) * a0_inv;
        b1 = a1;
        b2 = (1.0 - alpha * A) * a0_inv;
        break;
    }
    default:
        break;
    }
}

// The denominator shared by low-pass, high-pass, band-pass and notch.
void PCF::set_resonant(double cs, double alpha)
{
    a0_inv = 1.0 / (1.0 + alpha);
    a1 = -2.0 * cs * a0_inv;
    a2 = (1.0 - alpha) * a0_inv;
}

// Shelves with a slope of 1; the high shelf turns the sign of every cos w term.
void PCF::set_shelf(double cs, double sn, double gain_, bool high)
{
    const double A = gain_40.of(gain_, 40.0);
    const double beta = std::sqrt((A * A + 1.0) / 1.0 - (A - 1.0) * (A - 1.0));
    const double p = A + 1.0;
    const double m = A - 1.0;
    const double k = beta * sn;
    const double s = high ? -1.0 : 1.0;
    const double smc = s * m * cs;
    const double spc = s * p * cs;
    a0_inv = 1.0 / (p + smc + k);
    a1 = -2.0 * s * (m + spc) * a0_inv;
    a2 = (p + smc - k) * a0_inv;
    b0 = A * (p - smc + k) * a0_inv;
    b1 = 2.0 * s * A * (m - spc) * a0_inv;
    b2 = A * (p - smc - k) * a0_inv;
}

// The step's arithmetic with the fields read once. A modulated cut-off compares the
// coefficient keys at every sample; an unmodulated one at the first sound only.
void PCF::modulated_block(const float* input, const float* mod_amp, const float* mod_freq, float* out, int count)
{
    const float mix_set = mix;
    const float cutoff_set = static_cast<float>(load_shared(hicut));
    const int response = stored_response();
    const double q_set = load_shared(q);
    const double gain_set = load_shared(gain);
    const float boost = load_shared(amount);
    bool keys_current = false;
    float v = value;
    for (int t = 0; t < count; t++) {
        const float x = input[t];
        // Silence leaves the memory where it was.
        if (x == 0.0f) {
            v = 0.0f;
            out[t] = v;
            continue;
        }
        float m = mix_set;
        float f = cutoff_set;
        if (mod_amp)
            m = m + m * mod_amp[t];
        if (mod_freq)
            f = f + f * mod_freq[t];
        const unsigned long type_set = static_cast<unsigned long>(response);
        float y = static_cast<float>(keys_current ? biquad(x) : FilterCell(0, x, f, q_set, gain_set, type_set));
        keys_current = !mod_freq;
        y = y + y * boost;
        v = clamp_unit(y * m + (1.0f - m) * x);
        out[t] = v;
    }
    value = v;
}

namespace {

// Every frame is looked at, so that the loops run over whole vectors: sound is the rule.
bool any_silence(const float* input, int count)
{
    int silent = 0;
    for (int t = 0; t < count; t++)
        silent |= input[t] == 0.0f;
    return silent != 0;
}

bool all_silence(const float* input, int count)
{
    int sound = 0;
    for (int t = 0; t < count; t++)
        sound |= input[t] != 0.0f;
    return sound == 0;
}

} // namespace

void PCF::filter_blocks(PCF* const* filters, const float* const* inputs, float* const* outs, int n, int count)
{
    const bool eight_wide = simd_width() != SIMD_SSE2;
    for (int k = 0; k < n;) {
        const int wide = eight_wide && n - k >= 8 ? 8 : 4;
        const int taken = std::min(wide, n - k);
        // A last group of fewer than four repeats its last filter: those lanes compute the same.
        PCF* group[8];
        const float* group_inputs[8];
        float* group_outs[8];
        for (int i = 0; i < wide; i++) {
            const int j = k + std::min(i, taken - 1);
            group[i] = filters[j];
            group_inputs[i] = inputs[j];
            group_outs[i] = outs[j];
        }
        for (int i = 0; i < taken; i++)
            filters[k + i]->refresh_coefficients();
        const bool plain_inputs = std::none_of(group_inputs, group_inputs + wide,
                                               [count](const float* in) { return any_silence(in, count); });
        if (eight_wide)
            avx2_filter_lanes(wide / 4, group, group_inputs, group_outs, count, plain_inputs);
        else
            filter_lanes(std::make_integer_sequence<int, 1>(), group, group_inputs, group_outs, count, plain_inputs);
        k += taken;
    }
}

// What the steps give for silence: the memory stays and every output is 0.
void PCF::silent_block(float* out, int count)
{
    refresh_coefficients();
    std::fill_n(out, count, 0.0f);
}

void PCF_BANK::add(PCF& pcf, const BLOCK_READS& reads, float* out)
{
    lanes.push_back({&pcf, reads.frames(pcf.INPUT::source), reads.frames(source_of(pcf.mod_amp)),
                     reads.frames(source_of(pcf.mod_freq)), out});
    plain_filters.resize(lanes.size());
    plain_inputs.resize(lanes.size());
    plain_outs.resize(lanes.size());
}

void PCF_BANK::run(int count)
{
    int plain = 0;
    for (const LANE& lane : lanes) {
        PCF& pcf = *lane.pcf;
        const bool filtering = lane.input && load_shared(pcf.power) != 0 && !load_shared(pcf.bypass);
        if (filtering && !lane.mod_amp && !lane.mod_freq) {
            if (all_silence(lane.input, count)) {
                pcf.silent_block(lane.out, count);
                continue;
            }
            plain_filters[plain] = &pcf;
            plain_inputs[plain] = lane.input;
            plain_outs[plain] = lane.out;
            plain++;
            continue;
        }
        if (filtering) {
            pcf.modulated_block(lane.input, lane.mod_amp, lane.mod_freq, lane.out, count);
            continue;
        }
        // Off, bypassed or with no input: nothing is filtered.
        for (int t = 0; t < count; t++) {
            pcf.step(at(lane.input, t), at(lane.mod_amp, t), at(lane.mod_freq, t));
            lane.out[t] = pcf.value;
        }
    }
    PCF::filter_blocks(plain_filters.data(), plain_inputs.data(), plain_outs.data(), plain, count);
}
