// The resonant filter's step and its blocks of samples; the render plan's kernel that runs them
// is in engine/plan/pcf_kernels.cpp.
#include "engine/pcf.h"

#include <algorithm>
#include <cmath>

#include "engine/filter_lanes.h"
#include "engine/pcf_avx2.h"
#include "engine/shared_field.h"
#include "engine/simd.h"
#include "engine/sine.h"

struct COEFFICIENT_FRAMES {
    double a0_inv[kBlockFrames], a1[kBlockFrames], a2[kBlockFrames];
    double b0[kBlockFrames], b1[kBlockFrames], b2[kBlockFrames];
};

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSampleRate = 44100.0;
constexpr int kCutoffStep = 100;

// The angle of a cut-off, in radians per sample.
double angle(double cutoff) { return kTwoPi * cutoff / kSampleRate; }

// The coefficients of every response but the pass, for the gain G = 10^(gain / 20) and
// A = 10^(gain / 40) (shelves and peaking only).
struct COEFFICIENTS {
    double a0_inv, a1, a2, b0, b1, b2;
};

template <int RESPONSE>
COEFFICIENTS response_coefficients(double sn, double cs, double q, double G, double A)
{
    COEFFICIENTS c;
    const double alpha = sn / (q + q);
    if constexpr (RESPONSE == FILTER_LOWSHELF || RESPONSE == FILTER_HIGHSHELF) {
        // Slope 1; the high shelf turns the sign of every cos w term.
        const double beta = std::sqrt((A * A + 1.0) / 1.0 - (A - 1.0) * (A - 1.0));
        const double p = A + 1.0;
        const double m = A - 1.0;
        const double k = beta * sn;
        const double s = RESPONSE == FILTER_HIGHSHELF ? -1.0 : 1.0;
        const double smc = s * m * cs;
        const double spc = s * p * cs;
        c.a0_inv = 1.0 / (p + smc + k);
        c.a1 = -2.0 * s * (m + spc) * c.a0_inv;
        c.a2 = (p + smc - k) * c.a0_inv;
        c.b0 = A * (p - smc + k) * c.a0_inv;
        c.b1 = 2.0 * s * A * (m - spc) * c.a0_inv;
        c.b2 = A * (p - smc - k) * c.a0_inv;
    } else if constexpr (RESPONSE == FILTER_PEAKING) {
        c.a0_inv = 1.0 / (1.0 + alpha / A);
        c.a1 = -2.0 * cs * c.a0_inv;
        c.a2 = (1.0 - alpha / A) * c.a0_inv;
        c.b0 = (1.0 + alpha * A) * c.a0_inv;
        c.b1 = c.a1;
        c.b2 = (1.0 - alpha * A) * c.a0_inv;
    } else {
        // The four responses that share one denominator scale their numerator by the gain,
        // unlike the textbook forms.
        c.a0_inv = 1.0 / (1.0 + alpha);
        c.a1 = -2.0 * cs * c.a0_inv;
        c.a2 = (1.0 - alpha) * c.a0_inv;
        if constexpr (RESPONSE == FILTER_LOWPASS) {
            c.b1 = (1.0 - cs) * c.a0_inv * G;
            c.b0 = c.b2 = c.b1 * 0.5;
        } else if constexpr (RESPONSE == FILTER_HIGHPASS) {
            c.b1 = -(1.0 + cs) * c.a0_inv * G;
            c.b0 = c.b2 = -c.b1 * 0.5;
        } else if constexpr (RESPONSE == FILTER_BANDPASS) {
            c.b0 = alpha * c.a0_inv * G;
            c.b1 = 0.0;
            c.b2 = -c.b0;
        } else {
            c.b0 = c.b2 = c.a0_inv * G;
            c.b1 = c.a1 * G;
        }
    }
    return c;
}

// The coefficients of frames `from` to `to` - 1 side by side, the loop a vector's width at a time.
template <int RESPONSE>
void response_frames(const double* sn, const double* cs, double q, double G, double A, COEFFICIENT_FRAMES& c,
                     int from, int to)
{
    for (int i = from; i < to; i++) {
        const COEFFICIENTS k = response_coefficients<RESPONSE>(sn[i], cs[i], q, G, A);
        c.a0_inv[i] = k.a0_inv;
        c.a1[i] = k.a1;
        c.a2[i] = k.a2;
        c.b0[i] = k.b0;
        c.b1[i] = k.b1;
        c.b2[i] = k.b2;
    }
}

using RESPONSE_FRAMES = void (*)(const double*, const double*, double, double, double, COEFFICIENT_FRAMES&, int,
                                 int);

// By response; the pass has no coefficients but its gain.
constexpr RESPONSE_FRAMES kResponseFrames[] = {
    nullptr,
    response_frames<FILTER_LOWPASS>,
    response_frames<FILTER_HIGHPASS>,
    response_frames<FILTER_BANDPASS>,
    response_frames<FILTER_NOTCH>,
    response_frames<FILTER_LOWSHELF>,
    response_frames<FILTER_HIGHSHELF>,
    response_frames<FILTER_PEAKING>,
};

float clamp_unit(float v)
{
    if (v > 1.0f)
        return 1.0f;
    if (v < -1.0f)
        return -1.0f;
    return v;
}

// The mix at frame t, moved by its modulator if any.
float mix_at(float mix, const float* mod_amp, int t)
{
    return mod_amp ? mix + mix * mod_amp[t] : mix;
}

// A block's filtered sample, boosted and mixed with the dry one.
float wet_dry(float filtered, float dry, float boost, float m)
{
    filtered = filtered + filtered * boost;
    return clamp_unit(filtered * m + (1.0f - m) * dry);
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
    const double w = angle(cutoff);
    const double sn = std::sin(w);
    const double cs = std::cos(w);
    const double G = gain_20.of(gain_, 20.0);
    if (type_ == FILTER_PASS)
        b0 = G;
    if (type_ == FILTER_PASS || type_ > FILTER_PEAKING)
        return;
    COEFFICIENT_FRAMES one;
    kResponseFrames[type_](&sn, &cs, q_, G, shelf_gain(gain_, static_cast<int>(type_)), one, 0, 1);
    set(one, 0);
}

// A = 10^(gain / 40), which only the shelves and the peaking response use.
double PCF::shelf_gain(double gain_, int response)
{
    return response >= FILTER_LOWSHELF ? gain_40.of(gain_, 40.0) : 0.0;
}

void PCF::set(const COEFFICIENT_FRAMES& c, int i)
{
    a0_inv = c.a0_inv[i];
    a1 = c.a1[i];
    a2 = c.a2[i];
    b0 = c.b0[i];
    b1 = c.b1[i];
    b2 = c.b2[i];
}

// The fields a block reads once.
PCF::SETTINGS PCF::settings()
{
    return {mix, static_cast<float>(load_shared(hicut)), load_shared(q), load_shared(gain), load_shared(amount)};
}

// The step's arithmetic with the fields read once. A modulated cut-off compares the
// coefficient keys at every sample; an unmodulated one at the first sound only.
void PCF::modulated_block(const float* input, const float* mod_amp, const float* mod_freq, float* out, int count)
{
    const int response = stored_response();
    if (mod_freq && response != FILTER_PASS)
        return swept_block(input, mod_amp, mod_freq, out, count, response);
    const SETTINGS fields = settings();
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
        const float m = mix_at(fields.mix, mod_amp, t);
        float f = fields.cutoff;
        if (mod_freq)
            f = f + f * mod_freq[t];
        const unsigned long type_set = static_cast<unsigned long>(response);
        const double y = keys_current ? biquad(x) : FilterCell(0, x, f, fields.q, fields.gain, type_set);
        keys_current = !mod_freq;
        v = wet_dry(static_cast<float>(y), x, fields.boost, m);
        out[t] = v;
    }
    value = v;
}

// A cut-off that changes at every frame: the coefficients of the sounding frames are computed
// side by side, their sines and cosines included, eight frames at a time, while the eight
// before are filtered, which only wait on one another. Each frame's coefficients are those its
// keys give, as when the step compares them.
void PCF::swept_block(const float* input, const float* mod_amp, const float* mod_freq, float* out, int count,
                      int response)
{
    constexpr int kGroup = 8;
    const SETTINGS fields = settings();
    const double G = gain_20.of(fields.gain, 20.0);
    const double A = shelf_gain(fields.gain, response);
    // Silence leaves the memory where it was, and needs no coefficients.
    float cutoffs[kBlockFrames];
    int sounding = 0;
    for (int t = 0; t < count; t++)
        if (input[t] != 0.0f)
            cutoffs[sounding++] = fields.cutoff + fields.cutoff * mod_freq[t];
    double angles[kBlockFrames], sines[kBlockFrames], cosines[kBlockFrames];
    for (int i = 0; i < sounding; i++)
        angles[i] = angle(cutoffs[i]);
    COEFFICIENT_FRAMES c;
    double in1 = x1, in2 = x2, out1 = y1, out2 = y2;
    float v = value;
    int t = 0;
    for (int from = 0; from < sounding + kGroup; from += kGroup) {
        if (from < sounding) {
            const int to = std::min(from + kGroup, sounding);
            library_sines_cosines(angles + from, sines + from, cosines + from, to - from);
            kResponseFrames[response](sines, cosines, fields.q, G, A, c, from, to);
        }
        // The group before: its frames up to the one after its last sound.
        for (int i = from - kGroup; i >= 0 && i < from && i < sounding; t++) {
            const float x = input[t];
            if (x == 0.0f) {
                v = 0.0f;
                out[t] = v;
                continue;
            }
            const float m = mix_at(fields.mix, mod_amp, t);
            const double y = c.b0[i] * x + c.b1[i] * in1 + c.b2[i] * in2 - c.a1[i] * out1 - c.a2[i] * out2;
            i++;
            out2 = out1;
            out1 = y;
            in2 = in1;
            in1 = x;
            v = wet_dry(static_cast<float>(y), x, fields.boost, m);
            out[t] = v;
        }
    }
    // Silence after the last sound.
    for (; t < count; t++) {
        v = 0.0f;
        out[t] = v;
    }
    x1 = in1;
    x2 = in2;
    y1 = out1;
    y2 = out2;
    value = v;
    if (sounding > 0) {
        key_cutoff = cutoffs[sounding - 1];
        key_q = fields.q;
        key_gain = fields.gain;
        key_type = static_cast<unsigned long>(response);
        set(c, sounding - 1);
    }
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
