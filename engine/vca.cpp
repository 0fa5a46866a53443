#include "engine/vca.h"

#include <cmath>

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

void apply_invert(VCA_MOTION& m, const VCA_SETTINGS& s)
{
    if (s.invert)
        m.value = std::fabs(m.value - 1.0f);
}

void gate_on(VCA_MOTION& m, const VCA_SETTINGS& s, int level, float input)
{
    m.release_time = 0.0f;
    const float t = m.env_time * kMillisecondsPerSecond;
    if (s.attack > t) {
        m.value = t * s.peak / s.attack;
        m.env_time += kSampleSeconds;
        m.release_level = m.value;
    } else if (t < s.attack + s.decay) {
        if (s.sustain == 0.0f) {
            m.value = s.peak - (t - s.attack) * s.peak / s.decay;
            m.env_time += kSampleSeconds;
        } else if (m.value > s.sustain) {
            m.value = m.value - m.value / kSustainFall;
        } else {
            m.value = s.peak * s.sustain;
        }
        m.release_level = m.value;
    }
    apply_invert(m, s);
    m.value = static_cast<float>(level) * m.value * input;
}

void gate_off(VCA_MOTION& m, const VCA_SETTINGS& s, float input)
{
    m.env_time = 0.0f;
    if (s.release != 0.0f && m.value != 0.0f && s.release >= m.release_time * kMillisecondsPerSecond) {
        m.release_time += kSampleSeconds;
        m.value = m.release_level - (m.release_time * kMillisecondsPerSecond) * m.release_level / s.release;
    }
    apply_invert(m, s);
    m.value = m.value * input;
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

class VCA_STAGE : public BLOCK_STAGE {
public:
    VCA_STAGE(VCA& vca, const BLOCK_READS& reads, float* out)
        : vca(vca), input(reads.frames(vca.INPUT::source)), gate(reads.frames(vca.INPUT_GATE::source)), out(out)
    {
    }

    void run(int count) override
    {
        if (input && gate)
            vca.envelope(input, gate, out, count);
        else
            // With no input the output holds; with no gate it is 1, every frame.
            for (int t = 0; t < count; t++) {
                vca.evolue();
                out[t] = vca.value;
            }
    }

private:
    VCA& vca;
    const float* input;
    const int* gate;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> VCA::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<VCA_STAGE>(*this, reads, out);
}

void VCA::envelope(const float* input, const int* gate, float* out, int count)
{
    store_shared(bypass, 0);
    const VCA_SETTINGS s = settings();
    VCA_MOTION m = motion();
    for (int t = 0; t < count; t++) {
        envelope_step(m, s, gate[t], input[t]);
        out[t] = m.value;
    }
    set_motion(m);
}
