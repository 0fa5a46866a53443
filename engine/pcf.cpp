#include "engine/pcf.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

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

namespace {

// Two filters side by side, lane 0 and lane 1 of each vector: the scalar arithmetic of a
// filter's step in the same order, so each lane's results are its own filter's.
class FILTER_PAIR {
public:
    FILTER_PAIR(PCF& a, PCF& b) : a(a), b(b)
    {
        B0 = _mm_set_pd(b.b0, a.b0);
        B1 = _mm_set_pd(b.b1, a.b1);
        B2 = _mm_set_pd(b.b2, a.b2);
        A1 = _mm_set_pd(b.a1, a.a1);
        A2 = _mm_set_pd(b.a2, a.a2);
        X1 = _mm_set_pd(b.x1, a.x1);
        X2 = _mm_set_pd(b.x2, a.x2);
        Y1 = _mm_set_pd(b.y1, a.y1);
        Y2 = _mm_set_pd(b.y2, a.y2);
        pass = _mm_castsi128_pd(
            _mm_set_epi64x(b.key_type == FILTER_PASS ? -1 : 0, a.key_type == FILTER_PASS ? -1 : 0));
        mix = _mm_set_ps(0.0f, 0.0f, b.mix, a.mix);
        dry = _mm_set_ps(0.0f, 0.0f, 1.0f - b.mix, 1.0f - a.mix);
        boost = _mm_set_ps(0.0f, 0.0f, load_shared(b.amount), load_shared(a.amount));
    }

    // The outputs for one sample of each input, in the two low lanes. A plain pair filters
    // sound on both lanes, neither passing its input through: no lane's choice to make.
    template <bool PLAIN>
    __m128 step(float in_a, float in_b)
    {
        const __m128 x = _mm_set_ps(0.0f, 0.0f, in_b, in_a);
        const __m128d dx = _mm_cvtps_pd(x);
        __m128d y = _mm_add_pd(_mm_mul_pd(B0, dx), _mm_mul_pd(B1, X1));
        y = _mm_add_pd(y, _mm_mul_pd(B2, X2));
        y = _mm_sub_pd(y, _mm_mul_pd(A1, Y1));
        y = _mm_sub_pd(y, _mm_mul_pd(A2, Y2));
        if (PLAIN) {
            Y2 = Y1;
            Y1 = y;
            X2 = X1;
            X1 = dx;
        } else {
            y = choose(pass, dx, y);
            // Silence leaves a filter's memory where it was and gives 0.
            const __m128d sound = _mm_cmpneq_pd(dx, _mm_setzero_pd());
            Y2 = choose(sound, Y1, Y2);
            Y1 = choose(sound, y, Y1);
            X2 = choose(sound, X1, X2);
            X1 = choose(sound, dx, X1);
        }
        __m128 f = _mm_cvtpd_ps(y);
        f = _mm_add_ps(f, _mm_mul_ps(f, boost));
        __m128 v = _mm_add_ps(_mm_mul_ps(f, mix), _mm_mul_ps(dry, x));
        // clamp_unit(): with these operands min and max let NaN pass, as it does.
        v = _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), v));
        return PLAIN ? v : _mm_and_ps(_mm_cmpneq_ps(x, _mm_setzero_ps()), v);
    }

    bool passes() const { return _mm_movemask_pd(pass) != 0; }

    // The memory back in the filters, and their last outputs.
    void finish(__m128 last)
    {
        a.x1 = low(X1);
        b.x1 = high(X1);
        a.x2 = low(X2);
        b.x2 = high(X2);
        a.y1 = low(Y1);
        b.y1 = high(Y1);
        a.y2 = low(Y2);
        b.y2 = high(Y2);
        a.value = _mm_cvtss_f32(last);
        b.value = _mm_cvtss_f32(_mm_shuffle_ps(last, last, 1));
    }

private:
    static __m128d choose(__m128d mask, __m128d yes, __m128d no)
    {
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    }
    static double low(__m128d v) { return _mm_cvtsd_f64(v); }
    static double high(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

    PCF& a;
    PCF& b;
    __m128d B0, B1, B2, A1, A2, X1, X2, Y1, Y2, pass;
    __m128 mix, dry, boost;
};

} // namespace

// The same arithmetic as a step, with the memory and the coefficients held in registers.
void PCF::filter_block(const float* input, float* out, int count)
{
    refresh_coefficients();
    const float m = mix;
    const float boost = load_shared(amount);
    const bool pass = key_type == FILTER_PASS;
    const double B0 = b0, B1 = b1, B2 = b2, A1 = a1, A2 = a2;
    double X1 = x1, X2 = x2, Y1 = y1, Y2 = y2;
    float v = value;
    for (int t = 0; t < count; t++) {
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

// Two pairs side by side, so that four filters' chains of dependent operations overlap.
template <bool PLAIN>
void filter_four(FILTER_PAIR& first, FILTER_PAIR& second, const float* const* inputs, float* const* outs, int count)
{
    __m128 last_first = _mm_setzero_ps(), last_second = _mm_setzero_ps();
    for (int t = 0; t < count; t++) {
        last_first = first.step<PLAIN>(inputs[0][t], inputs[1][t]);
        last_second = second.step<PLAIN>(inputs[2][t], inputs[3][t]);
        outs[0][t] = _mm_cvtss_f32(last_first);
        outs[1][t] = _mm_cvtss_f32(_mm_shuffle_ps(last_first, last_first, 1));
        outs[2][t] = _mm_cvtss_f32(last_second);
        outs[3][t] = _mm_cvtss_f32(_mm_shuffle_ps(last_second, last_second, 1));
    }
    if (count > 0) {
        first.finish(last_first);
        second.finish(last_second);
    }
}

bool any_silence(const float* input, int count)
{
    return std::any_of(input, input + count, [](float x) { return x == 0.0f; });
}

} // namespace

void PCF::filter_blocks(PCF* const* filters, const float* const* inputs, float* const* outs, int n, int count)
{
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        for (int i = 0; i < 4; i++)
            filters[k + i]->refresh_coefficients();
        FILTER_PAIR first(*filters[k], *filters[k + 1]);
        FILTER_PAIR second(*filters[k + 2], *filters[k + 3]);
        const auto silent = [count](const float* in) { return any_silence(in, count); };
        const bool plain = !first.passes() && !second.passes() && std::none_of(inputs + k, inputs + k + 4, silent);
        if (plain)
            filter_four<true>(first, second, inputs + k, outs + k, count);
        else
            filter_four<false>(first, second, inputs + k, outs + k, count);
    }
    for (; k < n; k++)
        filters[k]->filter_block(inputs[k], outs[k], count);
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
