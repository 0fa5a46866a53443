// The render plan's kernels of the oscillators: the step of engine/vco.cpp over a block, its
// oscillators side by side where none reads another, their sines a block at a time.
#include "engine/plan/vco_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <emmintrin.h>

#include "engine/lanes.h"
#include "engine/shared_field.h"
#include "engine/shared_rand.h"
#include "engine/simd.h"
#include "engine/sine.h"
#include "engine/sine_kernels.h"
#include "engine/vco_waves.h"

using namespace vco_waves;

namespace {

bool phase_only(int wave)
{
    return wave == WAVE_TRIANGLE || wave == WAVE_SAWTOOTH || wave == WAVE_SQUARE || wave == WAVE_PULSE;
}

// shape_at() and the clamp for a phase-only wave over a block of phases, a loop per wave
// so that each runs over whole vectors; at(t) is frame t's working values.
template <class AT>
void phase_shapes_at(AT at, int wave, const float* phases, float* out, int count)
{
    switch (wave) {
    case WAVE_TRIANGLE:
        for (int t = 0; t < count; t++)
            out[t] = clamp_output(triangle(at(t).A, phases[t]));
        break;
    case WAVE_SAWTOOTH:
        for (int t = 0; t < count; t++)
            out[t] = clamp_output(sawtooth(at(t).A, phases[t]));
        break;
    case WAVE_SQUARE:
        for (int t = 0; t < count; t++)
            out[t] = clamp_output(square(at(t).A, at(t).P, phases[t]));
        break;
    default:
        for (int t = 0; t < count; t++)
            out[t] = clamp_output(pulse(at(t).A, at(t).P, at(t).W, phases[t]));
        break;
    }
}

// The same with working values that hold for the block.
void phase_shapes(const VCO_WORKING& w, int wave, const float* phases, float* out, int count)
{
    phase_shapes_at([&w](int) -> const VCO_WORKING& { return w; }, wave, phases, out, count);
}

// shape_at() and the clamp for a chaotic noise over a block, its attractor held in registers.
template <class OSC, class AT>
void attractor_shapes(OSC& attractor, AT at, const float* phases, float* out, int count)
{
    OSC osc = attractor;
    for (int t = 0; t < count; t++) {
        if (phases[t] == -1.0f)
            osc.SetFreq(at(t).F);
        out[t] = clamp_output(at(t).A * osc.Iterate());
    }
    attractor = osc;
}

// shape_at() and the clamp for any wave but the sine over a block of phases.
template <class AT>
void shapes_at(VCO& vco, AT at, int wave, const float* phases, float* out, int count)
{
    if (phase_only(wave))
        phase_shapes_at(at, wave, phases, out, count);
    else if (wave == WAVE_ROSSLER_NOISE)
        attractor_shapes(vco.rossler, at, phases, out, count);
    else if (wave == WAVE_LORENZ_NOISE)
        attractor_shapes(vco.lorenz, at, phases, out, count);
    else
        for (int t = 0; t < count; t++)
            out[t] = clamp_output(vco.shape_at(at(t), wave, phases[t]));
}

// Four lanes from, or into, a vector of scalars.
template <class V, class T>
V lanes_at(const std::vector<T>& values, int at)
{
    V v;
    std::memcpy(&v, &values[at], sizeof v);
    return v;
}
template <class T, class V>
void put_lanes(std::vector<T>& values, int at, V v)
{
    std::memcpy(&values[at], &v, sizeof v);
}

// turn() and sine_phase() for eight oscillators over `count` frames, the same operations in
// SSE2 with the phases kept in registers; oscillator k's sine phases go to out[k * kBlockFrames].
void turn_eight(float* phases, const float* steps, const float* offsets, double* out, int count)
{
    __m128 p[2] = {_mm_loadu_ps(phases), _mm_loadu_ps(phases + 4)};
    const __m128 step[2] = {_mm_loadu_ps(steps), _mm_loadu_ps(steps + 4)};
    __m128d offset[4];
    for (int h = 0; h < 2; h++) {
        const __m128 o = _mm_loadu_ps(offsets + 4 * h);
        offset[2 * h] = _mm_cvtps_pd(o);
        offset[2 * h + 1] = _mm_cvtps_pd(_mm_movehl_ps(o, o));
    }
    const __m128d two_pi = _mm_set1_pd(kTwoPi);
    for (int t = 0; t < count; t++)
        for (int h = 0; h < 2; h++) {
            const __m128 next = _mm_add_ps(p[h], step[h]);
            const __m128 wrapped = _mm_cmpgt_ps(next, _mm_set1_ps(1.0f));
            p[h] = _mm_or_ps(_mm_and_ps(wrapped, _mm_set1_ps(-1.0f)), _mm_andnot_ps(wrapped, next));
            const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(p[h]), two_pi), offset[2 * h]);
            const __m128d high =
                _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(p[h], p[h])), two_pi), offset[2 * h + 1]);
            double* lane = out + 4 * h * kBlockFrames + t;
            _mm_storel_pd(lane, low);
            _mm_storeh_pd(lane + kBlockFrames, low);
            _mm_storel_pd(lane + 2 * kBlockFrames, high);
            _mm_storeh_pd(lane + 3 * kBlockFrames, high);
        }
    _mm_storeu_ps(phases, p[0]);
    _mm_storeu_ps(phases + 4, p[1]);
}

// Whether an oscillator is played by its pitch input and nothing else.
bool pitch_only(const VCO_SOURCES& frames)
{
    const float* others[] = {frames.alt_amp, frames.alt_freq, frames.alt_phase, frames.alt_pwm,
                             frames.mod_amp, frames.mod_freq, frames.mod_phase, frames.mod_pwm};
    return frames.in && !frames.sync &&
           std::all_of(std::begin(others), std::end(others), [](const float* f) { return !f; });
}

// The frequency a pitch gives against the knob, four at a time.
FLOAT4 pitched_frequencies(FLOAT4 pitch, FLOAT4 knob)
{
    return __builtin_convertvector(__builtin_convertvector(pitch * knob, DOUBLE4) / kPitchDivisor, FLOAT4);
}

class VCO_STAGE : public BLOCK_STAGE {
public:
    VCO_STAGE(VCO& vco, const BLOCK_READS& reads, float* out) : vco(vco), frames(vco.block_sources(reads)), out(out) {}

    void run(int count) override
    {
        if (load_shared(vco.power) == 0) {
            std::fill(out, out + count, 0.0f);
            return;
        }
        const int wave = load_shared(vco.type);
        if (pitch_only(frames))
            produce(count, wave, PITCHED(vco, frames.in));
        else
            produce(count, wave, ADVANCING(vco, frames, count));
    }

private:
    // The model's own first half of a sample, in two passes over the block: the working
    // values, which depend on the sources alone, then the phases, frame by frame.
    class ADVANCING {
    public:
        // Its working values may change from frame to frame.
        static constexpr bool kSteady = false;
        ADVANCING(VCO& vco, const VCO_SOURCES& frames, int count) : works(frames, vco.knobs(), count, vco.freq_eff)
        {
            float steps[kBlockFrames];
            for (int t = 0; t < count; t++)
                steps[t] = works.F[t] / kSampleRate;
            float phase = vco.phase;
            for (int t = 0; t < count; t++) {
                sync_phase(phase, frames, t);
                turn(phase, steps[t]);
                phases[t] = phase;
            }
            vco.phase = phase;
        }
        VCO_WORKING operator()(int t)
        {
            now = t;
            return works[t];
        }
        float phase() const { return phases[now]; }
        void finish() {}

    private:
        const WORKING_COLUMNS works;
        float phases[kBlockFrames];
        int now = 0;
    };

    // An oscillator played by its pitch input alone, the commonest: the pitch changes only
    // from note to note, so its two divisions are done again only when the pitch's bits change.
    class PITCHED {
    public:
        // Its amount, phase offset and pulse width hold for the block.
        static constexpr bool kSteady = true;
        PITCHED(VCO& vco, const float* in) : vco(vco), in(in), knob(load_shared(vco.freq)), turned(vco.phase)
        {
            const VCO_WORKING w = vco.hold().w;
            held = {w.A, 0.0f, w.P, w.W};
        }
        // advance() with only the pitch input.
        VCO_WORKING operator()(int t)
        {
            const float pitch = in[t];
            if (!known || bits(pitch) != last) {
                held.F = static_cast<float>(pitch * knob / kPitchDivisor);
                step = held.F / kSampleRate;
                vco.freq_eff = held.F;
                last = bits(pitch);
                known = true;
            }
            turn(turned, step);
            return held;
        }
        VCO_WORKING working() const { return held; }
        // The phase is held here for the block, then given back.
        float phase() const { return turned; }
        void finish() { vco.phase = turned; }

    private:
        static std::uint32_t bits(float v)
        {
            std::uint32_t b;
            std::memcpy(&b, &v, sizeof b);
            return b;
        }

        VCO& vco;
        const float* in;
        const float knob;
        float turned;
        VCO_WORKING held;
        float step = 0.0f;
        std::uint32_t last = 0;
        bool known = false;
    };

    // The block's outputs from `advance(t)`, which turns the phase and gives frame t's
    // working values. Sines take the block's phases first, then compute them together.
    template <class ADVANCE>
    void produce(int count, int wave, ADVANCE&& advance)
    {
        if (wave != WAVE_SINE) {
            float phases[kBlockFrames];
            // Held for the block but for the frequency, which a phase-only wave does not read.
            if constexpr (std::decay_t<ADVANCE>::kSteady) {
                if (phase_only(wave)) {
                    for (int t = 0; t < count; t++) {
                        advance(t);
                        phases[t] = advance.phase();
                    }
                    advance.finish();
                    phase_shapes(advance.working(), wave, phases, out, count);
                    return;
                }
            }
            VCO_WORKING works[kBlockFrames];
            for (int t = 0; t < count; t++) {
                works[t] = advance(t);
                phases[t] = advance.phase();
            }
            advance.finish();
            shapes_at(vco, [&works](int t) -> const VCO_WORKING& { return works[t]; }, wave, phases, out, count);
            return;
        }
        float amounts[kBlockFrames] = {};
        double phases[kBlockFrames] = {};
        for (int t = 0; t < count; t++) {
            const VCO_WORKING w = advance(t);
            amounts[t] = w.A;
            phases[t] = sine_phase(advance.phase(), w.P);
        }
        advance.finish();
        scaled_sines(amounts, phases, out, count);
        for (int t = 0; t < count; t++)
            out[t] = clamp_output(out[t]);
    }

private:
    VCO& vco;
    VCO_SOURCES frames;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> VCO::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<VCO_STAGE>(*this, reads, out);
}

void VCO_BANK::add(VCO& vco, const BLOCK_READS& reads, float* out)
{
    const VCO_SOURCES frames = vco.block_sources(reads);
    members.push_back({&vco, pitch_only(frames) ? frames.in : nullptr, out, vco.block_stage(reads, out)});
    turning.resize(members.size());
    waves.resize(members.size());
    phases.resize((members.size() + 3) / 4 * 4 * kBlockFrames);
}

void VCO_BANK::run(int count)
{
    int n = 0;
    for (size_t i = 0; i < members.size(); i++) {
        const MEMBER& m = members[i];
        const int wave = load_shared(m.vco->type);
        if (m.pitch && load_shared(m.vco->power) != 0 && (phase_only(wave) || wave == WAVE_SINE)) {
            turning[n] = static_cast<int>(i);
            waves[n++] = wave;
        } else {
            m.alone->run(count);
        }
    }
    // A last group of fewer than four repeats its last member: those lanes compute the same.
    for (int k = 0; k < n;) {
        const int lanes = n - k > 4 ? 8 : 4;
        int slots[8];
        for (int i = 0; i < lanes; i++)
            slots[i] = std::min(k + i, n - 1);
        if (lanes == 8)
            turn_groups<2>(slots, count);
        else
            turn_groups<1>(slots, count);
        k += lanes;
    }
    for (int k = 0; k < n; k++)
        shape(k, count);
}

// Frame by frame each phase turns by the step of its own pitch, recomputed whenever a lane's
// pitch changes: an unchanged pitch gives its lane the same step again. GROUPS groups of four
// side by side, so that their chains of additions overlap.
template <int GROUPS>
void VCO_BANK::turn_groups(const int* slots, int count)
{
    constexpr int kLanes = 4 * GROUPS;
    const float* in[kLanes];
    float* out[kLanes];
    FLOAT4 p[GROUPS], knob[GROUPS], step[GROUPS];
    INT4 last[GROUPS];
    for (int i = 0; i < kLanes; i++) {
        const MEMBER& m = members[turning[slots[i]]];
        in[i] = m.pitch;
        out[i] = &phases[slots[i] * kBlockFrames];
        p[i / 4][i % 4] = m.vco->phase;
        knob[i / 4][i % 4] = load_shared(m.vco->freq);
    }
    auto pitches = [&](int g, int t) { return FLOAT4{in[4 * g][t], in[4 * g + 1][t], in[4 * g + 2][t], in[4 * g + 3][t]}; };
    for (int g = 0; g < GROUPS; g++) {
        // GCC's casts between vectors of one size keep the bits.
        last[g] = (INT4)pitches(g, 0);
        step[g] = pitched_frequencies(pitches(g, 0), knob[g]) / kSampleRate;
    }
    auto turn_frame = [&](int g, FLOAT4 pitch) {
        const INT4 bits = (INT4)pitch;
        if (any_lane(bits != last[g])) {
            step[g] = pitched_frequencies(pitch, knob[g]) / kSampleRate;
            last[g] = bits;
        }
        const FLOAT4 next = p[g] + step[g];
        p[g] = next > 1.0f ? FLOAT4{} - 1.0f : next;
        return p[g];
    };
    int t = 0;
    for (; t + 4 <= count; t += 4) {
        FLOAT4 frames[GROUPS][4];
        for (int g = 0; g < GROUPS; g++) {
            for (int i = 0; i < 4; i++)
                std::memcpy(&frames[g][i], in[4 * g + i] + t, sizeof(FLOAT4));
            transpose_lanes(frames[g]);
        }
        for (int f = 0; f < 4; f++)
            for (int g = 0; g < GROUPS; g++)
                frames[g][f] = turn_frame(g, frames[g][f]);
        for (int g = 0; g < GROUPS; g++) {
            transpose_lanes(frames[g]);
            for (int i = 0; i < 4; i++)
                std::memcpy(out[4 * g + i] + t, &frames[g][i], sizeof(FLOAT4));
        }
    }
    for (; t < count; t++)
        for (int g = 0; g < GROUPS; g++) {
            const FLOAT4 turned = turn_frame(g, pitches(g, t));
            for (int i = 0; i < 4; i++)
                out[4 * g + i][t] = turned[i];
        }
    for (int g = 0; g < GROUPS; g++) {
        const FLOAT4 frequency = pitched_frequencies(pitches(g, count - 1), knob[g]);
        for (int i = 0; i < 4; i++) {
            VCO& vco = *members[turning[slots[4 * g + i]]].vco;
            vco.phase = p[g][i];
            vco.freq_eff = frequency[i];
        }
    }
}

// A turning member's outputs from its phases, with what holds for the block.
void VCO_BANK::shape(int slot, int count)
{
    const MEMBER& m = members[turning[slot]];
    const VCO_WORKING w = m.vco->hold().w;
    const float* turned = &phases[slot * kBlockFrames];
    if (phase_only(waves[slot])) {
        phase_shapes(w, waves[slot], turned, m.out, count);
        return;
    }
    float amounts[kBlockFrames] = {};
    double sine_phases[kBlockFrames] = {};
    for (int t = 0; t < count; t++) {
        amounts[t] = w.A;
        sine_phases[t] = sine_phase(turned[t], w.P);
    }
    scaled_sines(amounts, sine_phases, m.out, count);
    for (int t = 0; t < count; t++)
        m.out[t] = clamp_output(m.out[t]);
}

void FREE_VCO_STAGE::add(VCO& vco, float* out)
{
    vcos.push_back(&vco);
    outs.push_back(out);
    const size_t n = vcos.size();
    sine_lanes.resize(n);
    sine_outs.resize(n);
    amounts.resize(n);
    steps.resize(n);
    offsets.resize(n);
    phases.resize(n);
    sine_phases.resize(n * kBlockFrames);
    noises.resize(n);
    block_draws.resize(2 * n * kBlockFrames);
    wraps.resize(n * kBlockFrames);
    level_draws.resize(n * kBlockFrames);
    sign_draws.resize(n * kBlockFrames);
    white.resize(n);
}

void FREE_VCO_STAGE::run(int count)
{
    int sines = 0;
    int noise_count = 0;
    for (size_t i = 0; i < vcos.size(); i++) {
        VCO& vco = *vcos[i];
        const VCO_HELD held = vco.hold();
        if (held.on && (held.wave == WAVE_WHITE_NOISE || held.wave == WAVE_ZEB_NOISE)) {
            noises[noise_count++] = {static_cast<int>(i), held, zeb_range(held.w.A), false, false};
        } else if (held.wave == WAVE_SINE && held.on) {
            sine_lanes[sines] = static_cast<int>(i);
            amounts[sines] = held.w.A;
            steps[sines] = held.step;
            offsets[sines] = held.w.P;
            phases[sines] = vco.phase;
            sines++;
        } else if (!held.on) {
            std::fill(outs[i], outs[i] + count, 0.0f);
        } else {
            // step_held() with the phase in a register.
            float p = vco.phase;
            float turned[kBlockFrames];
            for (int t = 0; t < count; t++) {
                turn(p, held.step);
                turned[t] = p;
            }
            vco.phase = p;
            shapes_at(vco, [&held](int) -> const VCO_WORKING& { return held.w; }, held.wave, turned, outs[i], count);
        }
    }
    sines_ahead(sines, count);
    noises_ahead(noise_count, count);
}

// The noises draw frame by frame in the order of the list, as their steps would. Their
// phases come first, then the block's draws all at once, dealt out in that order, then
// their outputs.
void FREE_VCO_STAGE::noises_ahead(int noise_count, int count)
{
    if (noise_count == 0)
        return;
    if (std::all_of(noises.begin(), noises.begin() + noise_count,
                    [](const NOISE& n) { return n.held.wave == WAVE_WHITE_NOISE; })) {
        white_noises_ahead(noise_count, count);
        return;
    }
    int needed = 0;
    for (int k = 0; k < noise_count; k++) {
        NOISE& n = noises[k];
        float p = vcos[n.lane]->phase;
        int wrapped = 0;
        for (int t = 0; t < count; t++) {
            turn(p, n.held.step);
            wraps[k * kBlockFrames + t] = p == -1.0f;
            wrapped += p == -1.0f;
        }
        vcos[n.lane]->phase = p;
        n.draws_level = n.held.w.A != 0.0f && (n.held.wave == WAVE_WHITE_NOISE || n.zeb_range != 0);
        n.draws_sign = n.held.w.A != 0.0f && n.held.wave == WAVE_ZEB_NOISE;
        needed += (n.draws_level ? wrapped : 0) + (n.draws_sign ? count : 0);
    }
    shared_rand_fill(block_draws.data(), needed);
    const int* draw = block_draws.data();
    for (int t = 0; t < count; t++)
        for (int k = 0; k < noise_count; k++) {
            const NOISE& n = noises[k];
            const int at = k * kBlockFrames + t;
            if (n.draws_level && wraps[at])
                level_draws[at] = *draw++;
            if (n.draws_sign)
                sign_draws[at] = *draw++;
        }
    for (int k = 0; k < noise_count; k++) {
        const NOISE& n = noises[k];
        VCO& vco = *vcos[n.lane];
        float* out = outs[n.lane];
        const float A = n.held.w.A;
        const int at = k * kBlockFrames;
        if (A == 0.0f) {
            std::fill(out, out + count, 0.0f);
        } else if (n.held.wave == WAVE_WHITE_NOISE) {
            // Three passes, the first and the last over whole vectors: a level for every
            // draw slot, the level each frame holds, its output.
            float levels[kBlockFrames];
            for (int t = 0; t < count; t++)
                levels[t] = white_level(level_draws[at + t], A);
            float level = vco.white_noise_level;
            for (int t = 0; t < count; t++) {
                level = wraps[at + t] ? levels[t] : level;
                levels[t] = level;
            }
            vco.white_noise_level = level;
            for (int t = 0; t < count; t++)
                out[t] = clamp_output(white_output(levels[t]));
        } else {
            float level = vco.zeb_noise_level;
            for (int t = 0; t < count; t++) {
                if (wraps[at + t])
                    level = n.zeb_range == 0 ? 0.0f : static_cast<float>(level_draws[at + t] % n.zeb_range);
                if (sign_draws[at + t] % 2 == 1)
                    level = -level;
                out[t] = clamp_output(level / kZebDivisor);
            }
            vco.zeb_noise_level = level;
        }
    }
}

// The block's draws dealt out to the white noises in order, and their outputs: a lane that
// does not wrap looks at the next draw without taking it, and four lanes that do not wrap
// keep their levels.
[[gnu::always_inline]] inline void FREE_VCO_STAGE::deal_white(WHITE_NOISES& white, const int* draw, int groups,
                                                            int count)
{
    const int lanes = 4 * groups;
    for (int t = 0; t < count; t++)
        for (int g = 0; g < groups; g++) {
            const int at = t * lanes + 4 * g;
            const INT4 wrapped = lanes_at<INT4>(white.wraps, at);
            FLOAT4 level = lanes_at<FLOAT4>(white.level, 4 * g);
            if (any_lane(wrapped)) {
                INT4 drawn;
                if (all_lanes(wrapped)) {
                    std::memcpy(&drawn, draw, sizeof drawn);
                    draw += 4;
                } else {
                    for (int i = 0; i < 4; i++) {
                        drawn[i] = *draw;
                        draw -= wrapped[i];
                    }
                }
                // Read in place: a vector of 32 bytes is passed as no function's value.
                DOUBLE4 divisor;
                std::memcpy(&divisor, &white.divisor[4 * g], sizeof divisor);
                const DOUBLE4 levels = __builtin_convertvector(drawn, DOUBLE4) / divisor;
                level = wrapped != 0 ? __builtin_convertvector(levels, FLOAT4) : level;
                put_lanes(white.level, 4 * g, level);
            }
            const FLOAT4 sound = clamp_lanes(white_output(level));
            put_lanes(white.out, at, lanes_at<INT4>(white.drawing, 4 * g) != 0 ? sound : FLOAT4{});
        }
}

// Compiled for AVX2 as well, called where the processor has it: the divisions of a group
// run four to a vector.
[[gnu::target("avx2")]] void FREE_VCO_STAGE::deal_white_avx2(WHITE_NOISES& white, const int* draw, int groups,
                                                             int count)
{
    deal_white(white, draw, groups, count);
}

// Every noise white: the block frame by frame across the noises, four to a vector. Phases
// and wraps first, then the block's draws dealt out in the order the steps take them, then
// levels and outputs. Frame t of lane k is at t * lanes + k; lanes past the last noise
// neither turn nor draw.
void FREE_VCO_STAGE::white_noises_ahead(int n, int count)
{
    const int groups = (n + 3) / 4;
    const int lanes = 4 * groups;
    for (int k = 0; k < lanes; k++) {
        const VCO_HELD* held = k < n ? &noises[k].held : nullptr;
        const VCO* vco = k < n ? vcos[noises[k].lane] : nullptr;
        white.phase[k] = vco ? vco->phase : 0.0f;
        white.step[k] = held ? held->step : 0.0f;
        white.level[k] = vco ? vco->white_noise_level : 0.0f;
        white.divisor[k] = held ? held->w.A * 2147483648.0 + 1 : 1.0;
        white.drawing[k] = held && held->w.A != 0.0f ? -1 : 0;
        white.outs[k] = k < n ? outs[noises[k].lane] : nullptr;
    }
    INT4 needed = {};
    for (int t = 0; t < count; t++)
        for (int g = 0; g < groups; g++) {
            FLOAT4 p = lanes_at<FLOAT4>(white.phase, 4 * g) + lanes_at<FLOAT4>(white.step, 4 * g);
            p = p > 1.0f ? FLOAT4{} - 1.0f : p;
            put_lanes(white.phase, 4 * g, p);
            const INT4 wrapped = (p == -1.0f) & lanes_at<INT4>(white.drawing, 4 * g);
            put_lanes(white.wraps, t * lanes + 4 * g, wrapped);
            needed -= wrapped;
        }
    shared_rand_fill(block_draws.data(), needed[0] + needed[1] + needed[2] + needed[3]);
    if (simd_width() == SIMD_SSE2)
        deal_white(white, block_draws.data(), groups, count);
    else
        deal_white_avx2(white, block_draws.data(), groups, count);
    for (int k = 0; k < n; k++) {
        VCO& vco = *vcos[noises[k].lane];
        vco.phase = white.phase[k];
        vco.white_noise_level = white.level[k];
    }
    // Four frames of four noises at a time, turned from frames by noise to noises by frame.
    int t = 0;
    for (; t + 4 <= count; t += 4)
        for (int g = 0; g < groups; g++) {
            FLOAT4 frames[4];
            for (int i = 0; i < 4; i++)
                frames[i] = lanes_at<FLOAT4>(white.out, (t + i) * lanes + 4 * g);
            transpose_lanes(frames);
            for (int i = 0; i < 4 && 4 * g + i < n; i++)
                std::memcpy(white.outs[4 * g + i] + t, &frames[i], sizeof frames[i]);
        }
    for (; t < count; t++)
        for (int k = 0; k < n; k++)
            white.outs[k][t] = white.out[t * lanes + k];
}

// The free sines of the block, their phases turned side by side so that no oscillator's
// chain of additions waits on itself, then their sines a block at a time.
void FREE_VCO_STAGE::sines_ahead(int sines, int count)
{
    for (int i = 0; i < sines; i++)
        sine_outs[i] = outs[sine_lanes[i]];
    int k = 0;
    if (turned_sines(phases.data(), steps.data(), offsets.data(), amounts.data(), sine_outs.data(), sines / 8 * 8,
                     count))
        k = sines / 8 * 8;
    const int turned = k;
    for (; k + 8 <= sines; k += 8)
        turn_eight(&phases[k], &steps[k], &offsets[k], &sine_phases[k * kBlockFrames], count);
    for (; k < sines; k++)
        for (int t = 0; t < count; t++) {
            turn(phases[k], steps[k]);
            sine_phases[k * kBlockFrames + t] = sine_phase(phases[k], offsets[k]);
        }
    float block_amounts[kBlockFrames];
    for (int k = 0; k < sines; k++) {
        vcos[sine_lanes[k]]->phase = phases[k];
        float* out = outs[sine_lanes[k]];
        if (k >= turned) {
            std::fill(block_amounts, block_amounts + count, amounts[k]);
            scaled_sines(block_amounts, &sine_phases[k * kBlockFrames], out, count);
        }
        // A sine no larger than 1 needs no clamp.
        if (!(std::fabs(amounts[k]) <= 1.0f))
            for (int t = 0; t < count; t++)
                out[t] = clamp_output(out[t]);
    }
}
