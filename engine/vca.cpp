// The envelope amplifier's step, and its envelope over a block run by run; its kernel is
// in engine/plan/vca_kernels.cpp.
#include "engine/vca.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/lanes.h"
#include "engine/shared_field.h"

namespace {

// One sample at 44100 Hz; single precision on purpose, the attack of stored patches
// lasts the few extra samples this drift gives.
constexpr float kSampleSeconds = 2.2675736545352265e-05f;
constexpr float kMillisecondsPerSecond = 1000.0f;
// Each sample of the sustain approach takes this share off a level above the sustain.
constexpr float kSustainFall = 1000.0f;

} // namespace

// The envelope's moving parts, which a block keeps in registers.
struct VCA_MOTION {
    float value, env_time, release_time, release_level;
};

// What the front panel and the editor edit, read once a step or once a block.
struct VCA_SETTINGS {
    float attack, decay, sustain, release, peak;
    int invert;
};

namespace {

// The kernel computes the frames that do not feed back four at a time, with the same
// operations as one frame.
constexpr int kLanes = 4;

float magnitude(float v) { return std::fabs(v); }
FLOAT4 magnitude(FLOAT4 v) { return (FLOAT4)((INT4)v & 0x7fffffff); }

template <class F>
F milliseconds(F seconds)
{
    return seconds * kMillisecondsPerSecond;
}

template <class F>
F inverted(const VCA_SETTINGS& s, F value)
{
    return s.invert ? magnitude(value - 1.0f) : value;
}

// The stages' levels at `t` milliseconds into the note, or `elapsed` seconds into the release.
template <class F>
F attack_level(const VCA_SETTINGS& s, F t)
{
    return t * s.peak / s.attack;
}

template <class F>
F decay_level(const VCA_SETTINGS& s, F t)
{
    return s.peak - (t - s.attack) * s.peak / s.decay;
}

template <class F>
F release_fall(const VCA_SETTINGS& s, float from, F elapsed)
{
    return from - milliseconds(elapsed) * from / s.release;
}

float sustain_approach(const VCA_SETTINGS& s, float value)
{
    return value > s.sustain ? value - value / kSustainFall : s.peak * s.sustain;
}

void gate_on(VCA_MOTION& m, const VCA_SETTINGS& s, int level, float input)
{
    m.release_time = 0.0f;
    const float t = milliseconds(m.env_time);
    if (s.attack > t) {
        m.value = attack_level(s, t);
        m.env_time += kSampleSeconds;
        m.release_level = m.value;
    } else if (t < s.attack + s.decay) {
        if (s.sustain == 0.0f) {
            m.value = decay_level(s, t);
            m.env_time += kSampleSeconds;
        } else {
            m.value = sustain_approach(s, m.value);
        }
        m.release_level = m.value;
    }
    m.value = static_cast<float>(level) * inverted(s, m.value) * input;
}

void gate_off(VCA_MOTION& m, const VCA_SETTINGS& s, float input)
{
    m.env_time = 0.0f;
    if (s.release != 0.0f && m.value != 0.0f && s.release >= milliseconds(m.release_time)) {
        m.release_time += kSampleSeconds;
        m.value = release_fall(s, m.release_level, m.release_time);
    }
    m.value = inverted(s, m.value) * input;
}

// One step with the gate at `level`.
void envelope_step(VCA_MOTION& m, const VCA_SETTINGS& s, int level, float input)
{
    if (level == 1)
        gate_on(m, s, level, input);
    else
        gate_off(m, s, input);
}

} // namespace

int VCA::evolue()
{
    if (!INPUT::source)
        return 0;
    // Written every sample; the editor's panel writes it too, from its own thread.
    const int ungated = INPUT_GATE::source ? 0 : 1;
    store_shared(bypass, ungated);
    if (ungated) {
        value = 1.0f;
        return 1;
    }
    VCA_MOTION m = motion();
    envelope_step(m, settings(), *INPUT_GATE::source, *INPUT::source);
    set_motion(m);
    return 1;
}

VCA_MOTION VCA::motion() const { return {value, env_time, release_time, release_level}; }

void VCA::set_motion(const VCA_MOTION& m)
{
    value = m.value;
    env_time = m.env_time;
    release_time = m.release_time;
    release_level = m.release_level;
}

// The front panel edits the times and the sustain from its own thread while this plays.
VCA_SETTINGS VCA::settings() const
{
    return {load_shared(attack), load_shared(decay), load_shared(sustain), load_shared(release), peak, invert};
}

namespace {

template <class F, class T>
F load(const T* frames)
{
    F v;
    std::memcpy(&v, frames, sizeof v);
    return v;
}

template <class F>
void store(float* frames, F v)
{
    std::memcpy(frames, &v, sizeof v);
}

// The times a run goes through if every frame moves time on: the time after j steps, j from 0 to
// the run's length.
class STEPS {
public:
    STEPS(float start, int count) : start(start), step((start + kSampleSeconds) - start)
    {
        // Within a binade a step rounds alike from every time whose last bit is alike. When the
        // first two steps (from both last bits, or one twice) are alike and the run ends in the
        // binade it starts in, every step is alike and the times are exactly the start plus whole steps.
        const float second = start + step;
        const float end = start + static_cast<float>(count) * step;
        steady = start > 0.0f && step > 0.0f && (second + kSampleSeconds) - second == step && binade(end) == binade(start);
        if (steady)
            return;
        float time = start;
#pragma GCC unroll 4
        for (int j = 0; j < count; j++) {
            chain[j] = time;
            time += kSampleSeconds;
        }
        chain[count] = time;
    }

    float operator[](int j) const { return steady ? start + static_cast<float>(j) * step : chain[j]; }

    // `frame(k, t)` for frames k of 0 to count - 1 with the times t after from + k steps, four
    // at a time, then one at a time.
    template <class FRAME>
    void each_frame(int from, int count, FRAME frame) const
    {
        int k = 0;
        if (steady) {
            FLOAT4 t = start + (FLOAT4{0.0f, 1.0f, 2.0f, 3.0f} + static_cast<float>(from)) * step;
            for (; k + kLanes <= count; k += kLanes, t += kLanes * step)
                frame(k, t);
        } else {
            for (; k + kLanes <= count; k += kLanes)
                frame(k, load<FLOAT4>(chain + from + k));
        }
        for (; k < count; k++)
            frame(k, (*this)[from + k]);
    }

    // How many of the count times from `from` on pass `test`, which holds up to some time and no
    // later: most runs pass it or fail it whole.
    template <class TEST>
    int leading(int from, int count, TEST test) const
    {
        if (count == 0 || test((*this)[from + count - 1]))
            return count;
        if (!test((*this)[from]))
            return 0;
        int passed = 1;
        for (int failed = count - 1; passed < failed;) {
            const int middle = (passed + failed) / 2;
            if (test((*this)[from + middle]))
                passed = middle + 1;
            else
                failed = middle;
        }
        return passed;
    }

private:
    static std::uint32_t binade(float x)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits >> 23;
    }

    const float start, step;
    bool steady;
    float chain[kBlockFrames + 1];
};

// Frames that keep the last level, inverted if asked, times the input; the last level is returned.
float hold(const VCA_SETTINGS& s, float value, const float* in, float* out, int count)
{
    for (int k = 0; k < count; k++)
        out[k] = value = inverted(s, value) * in[k];
    return value;
}

// In a gate-on run the time moves on through the attack and a decay to no sustain, and only grows,
// so those frames come first and do not depend on the level before them. After them the time
// stays: the sustain approach or the hold after the decay fills the rest of the run. A gate level
// of 1 multiplies no bit, so it is left out.
void gate_on_run(VCA_MOTION& m, VCA_SETTINGS s, const float* in, float* out, int count)
{
    m.release_time = 0.0f;
    const auto attacking = [&s](float e) { return s.attack > milliseconds(e); };
    const auto in_decay = [&s](float e) { return milliseconds(e) < s.attack + s.decay; };
    int moved = 0;
    if (attacking(m.env_time) || (s.sustain == 0.0f && in_decay(m.env_time))) {
        const STEPS times(m.env_time, count);
        const int attacks = times.leading(0, count, attacking);
        moved = s.sustain == 0.0f ? attacks + times.leading(attacks, count - attacks, in_decay) : attacks;
        times.each_frame(0, attacks, [&](int k, auto time) {
            using F = decltype(time);
            store(out + k, inverted(s, attack_level(s, milliseconds(time))) * load<F>(in + k));
        });
        times.each_frame(attacks, moved - attacks, [&](int j, auto time) {
            using F = decltype(time);
            const int k = attacks + j;
            store(out + k, inverted(s, decay_level(s, milliseconds(time))) * load<F>(in + k));
        });
        const float last = milliseconds(times[moved - 1]);
        m.release_level = moved > attacks ? decay_level(s, last) : attack_level(s, last);
        m.env_time = times[moved];
        m.value = out[moved - 1];
    }
    if (!in_decay(m.env_time)) {
        m.value = hold(s, m.value, in + moved, out + moved, count - moved);
        return;
    }
    for (int k = moved; k < count; k++) {
        m.release_level = sustain_approach(s, m.value);
        out[k] = m.value = inverted(s, m.release_level) * in[k];
    }
}

// In a gate-off run the release moves its time on while the level before is not silent and the
// time is within the release; its frames do not depend on the level before them otherwise. A
// silent frame holds the time until a frame that is not.
void gate_off_run(VCA_MOTION& m, VCA_SETTINGS s, const float* in, float* out, int count)
{
    m.env_time = 0.0f;
    const auto releasing = [&s](float r) { return s.release != 0.0f && s.release >= milliseconds(r); };
    int k = 0;
    if (releasing(m.release_time)) {
        const STEPS times(m.release_time, count);
        const int steps = times.leading(0, count, releasing);
        const float from = m.release_level;
        int moved = 0;
        while (k < count && moved < steps) {
            if (m.value == 0.0f) {
                for (; k < count && m.value == 0.0f; k++)
                    out[k] = m.value = inverted(s, m.value) * in[k];
                continue;
            }
            const int frames = std::min(count - k, steps - moved);
            INT4 silences = {};
            times.each_frame(moved + 1, frames, [&](int j, auto time) {
                using F = decltype(time);
                const F level = release_fall(s, from, time);
                const F sound = inverted(s, level) * load<F>(in + k + j);
                store(out + k + j, sound);
                silences |= sound == 0.0f;
            });
            // A silent frame holds the time of the next one.
            const int kept = any_lane(silences)
                ? static_cast<int>(std::find(out + k, out + k + frames - 1, 0.0f) - (out + k)) + 1
                : frames;
            k += kept;
            moved += kept;
            m.value = out[k - 1];
        }
        m.release_time = times[moved];
    }
    m.value = hold(s, m.value, in + k, out + k, count - k);
}

// The frames from the first whose gate is on, or off, like the first's.
int run_length(const int* gate, int count)
{
    // Most blocks are one run of one gate level, which four frames at a time show.
    INT4 others = {};
    int k = 0;
#pragma GCC unroll 4
    for (; k + kLanes <= count; k += kLanes)
        others |= load<INT4>(gate + k) ^ gate[0];
    if (!any_lane(others) && std::all_of(gate + k, gate + count, [gate](int g) { return g == gate[0]; }))
        return count;
    const bool on = gate[0] == 1;
    return static_cast<int>(std::find_if(gate, gate + count, [on](int g) { return (g == 1) != on; }) - gate);
}

} // namespace

void VCA::envelope(const float* input, const int* gate, float* out, int count)
{
    store_shared(bypass, 0);
    const VCA_SETTINGS s = settings();
    VCA_MOTION m = motion();
    for (int k = 0; k < count;) {
        const int run = run_length(gate + k, count - k);
        (gate[k] == 1 ? gate_on_run : gate_off_run)(m, s, input + k, out + k, run);
        k += run;
    }
    set_motion(m);
}
