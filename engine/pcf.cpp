#include "engine/pcf.h"

#include <cmath>

#include "engine/shared_field.h"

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
    step(INPUT::source, source_of(mod_amp), source_of(mod_freq), false);
    return 1;
}

void PCF::step(const float* input, const float* mod_amp_source, const float* mod_freq_source, bool keys_current)
{
    if (load_shared(power) != 0) {
        if (!input)
            value = 0.0f;
        else if (load_shared(bypass))
            value = *input;
        else
            value = filtered(*input, mod_amp_source, mod_freq_source, keys_current);
    }
    value = clamp_unit(value);
}

float PCF::filtered(float input, const float* mod_amp_source, const float* mod_freq_source, bool keys_current)
{
    float m = mix;
    float f = static_cast<float>(load_shared(hicut));
    if (mod_amp_source)
        m = m + m * *mod_amp_source;
    if (mod_freq_source)
        f = f + f * *mod_freq_source;
    // A response out of range is put back in range where it is stored.
    const int stored = load_shared(type);
    int response = stored;
    if (response > FILTER_PEAKING)
        response = FILTER_PASS;
    if (response < FILTER_PASS)
        response = FILTER_PEAKING;
    if (response != stored)
        store_shared(type, response);
    // Silence leaves the memory where it was.
    if (input == 0.0f)
        return 0.0f;
    float y = keys_current ? static_cast<float>(biquad(input))
                           : static_cast<float>(FilterCell(0, input, f, load_shared(q), load_shared(gain),
                                                           static_cast<unsigned long>(response)));
    y = y + y * load_shared(amount);
    return y * m + (1.0f - m) * input;
}

double PCF::FilterCell(unsigned long, double x, double cutoff, double q_, double gain_, unsigned long type_)
{
    if (cutoff != key_cutoff || q_ != key_q || gain_ != key_gain || type_ != key_type)
        compute_coefficients(cutoff, q_, gain_, type_);
    return biquad(x);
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
    const double G = std::pow(10.0, gain_ / 20.0);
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
        const double A = std::pow(10.0, gain_ / 40.0);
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
    const double A = std::pow(10.0, gain_ / 40.0);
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

// The model's own step up to the first sound of the block, which brings the coefficients up
// to date, then the same arithmetic with the memory and the coefficients held in registers.
void PCF::filter_block(const float* input, float* out, int count)
{
    int t = 0;
    while (t < count) {
        const bool sound = input[t] != 0.0f;
        step(input + t, nullptr, nullptr, false);
        out[t++] = value;
        if (sound)
            break;
    }
    const float m = mix;
    const float boost = load_shared(amount);
    const bool pass = key_type == FILTER_PASS;
    const double B0 = b0, B1 = b1, B2 = b2, A1 = a1, A2 = a2;
    double X1 = x1, X2 = x2, Y1 = y1, Y2 = y2;
    float v = value;
    for (; t < count; t++) {
        const float x = input[t];
        if (x == 0.0f) {
            v = 0.0f;
        } else {
            const double dx = x;
            const double y = pass ? dx : B0 * dx + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
            Y2 = Y1;
            Y1 = y;
            X2 = X1;
            X1 = dx;
            float f = static_cast<float>(y);
            f = f + f * boost;
            v = clamp_unit(f * m + (1.0f - m) * x);
        }
        out[t] = v;
    }
    x1 = X1;
    x2 = X2;
    y1 = Y1;
    y2 = Y2;
    value = v;
}

namespace {

class PCF_STAGE : public BLOCK_STAGE {
public:
    PCF_STAGE(PCF& pcf, const BLOCK_READS& reads, float* out)
        : pcf(pcf), input(reads.frames(pcf.INPUT::source)), mod_amp(reads.frames(source_of(pcf.mod_amp))),
          mod_freq(reads.frames(source_of(pcf.mod_freq))), out(out)
    {
    }

    void run(int count) override
    {
        const bool filtering = input && load_shared(pcf.power) != 0 && !load_shared(pcf.bypass);
        if (filtering && !mod_amp && !mod_freq) {
            pcf.filter_block(input, out, count);
            return;
        }
        bool keys_current = false;
        for (int t = 0; t < count; t++) {
            pcf.step(at(input, t), at(mod_amp, t), at(mod_freq, t), keys_current);
            out[t] = pcf.value;
            // One filtered sample with the keys compared makes them current for the block.
            keys_current |= filtering && !mod_freq && input[t] != 0.0f;
        }
    }

private:
    static const float* at(const float* frames, int t) { return frames ? frames + t : nullptr; }

    PCF& pcf;
    const float* input;
    const float* mod_amp;
    const float* mod_freq;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> PCF::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<PCF_STAGE>(*this, reads, out);
}
