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
    const int level = *INPUT_GATE::source;
    if (level == 1)
        gate_on(level, *INPUT::source);
    else
        gate_off(*INPUT::source);
    return 1;
}

void VCA::gate_on(int level, float input)
{
    // The front panel edits the times and the sustain from its own thread while this plays.
    const float attack_ms = load_shared(attack);
    const float decay_ms = load_shared(decay);
    const float sustain_level = load_shared(sustain);
    release_time = 0.0f;
    const float t = env_time * kMillisecondsPerSecond;
    if (attack_ms > t) {
        value = t * peak / attack_ms;
        env_time += kSampleSeconds;
        release_level = value;
    } else if (t < attack_ms + decay_ms) {
        if (sustain_level == 0.0f) {
            value = peak - (t - attack_ms) * peak / decay_ms;
            env_time += kSampleSeconds;
        } else if (value > sustain_level) {
            value = value - value / kSustainFall;
        } else {
            value = peak * sustain_level;
        }
        release_level = value;
    }
    apply_invert();
    value = static_cast<float>(level) * value * input;
}

void VCA::gate_off(float input)
{
    const float release_ms = load_shared(release);
    env_time = 0.0f;
    if (release_ms != 0.0f && value != 0.0f && release_ms >= release_time * kMillisecondsPerSecond) {
        release_time += kSampleSeconds;
        value = release_level - (release_time * kMillisecondsPerSecond) * release_level / release_ms;
    }
    apply_invert();
    value = value * input;
}

void VCA::apply_invert()
{
    if (invert)
        value = std::fabs(value - 1.0f);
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
    for (int t = 0; t < count; t++) {
        if (gate[t] == 1)
            gate_on(1, input[t]);
        else
            gate_off(input[t]);
        out[t] = value;
    }
}
