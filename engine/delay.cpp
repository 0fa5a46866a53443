#include "engine/delay.h"

#include <algorithm>

#include "engine/shared_field.h"

namespace {

constexpr double kFramesPerMs = 44.1;

// One frame: the echo read, the input and the echo fed back in its place, the place moved on.
// Single precision throughout: the ring holds what was heard, fed back once more.
inline float echo(float* ring, int size, int& index, float x, float feedback, float mix)
{
    const float d = ring[index];
    ring[index] = x + d * feedback;
    if (++index == size)
        index = 0;
    return x * (1.0f - mix) + d * mix;
}

// The delay's frames of a block, its place in the ring kept in a register.
class DELAY_STAGE : public BLOCK_STAGE {
public:
    DELAY_STAGE(SFX_DELAY& delay, const float* input, float* out) : delay(delay), input(input), out(out) {}

    void run(int count) override
    {
        if (!input) {
            std::fill_n(out, count, 0.0f);
            return;
        }
        const float feedback = load_shared(delay.feedback);
        const float mix = load_shared(delay.mix);
        DELAY_RING& held = delay.ring.hold();
        float* ring = held.frames.data();
        const int size = static_cast<int>(held.frames.size());
        int index = held.index;
        for (int t = 0; t < count; t++)
            out[t] = echo(ring, size, index, input[t], feedback, mix);
        held.index = index;
        delay.ring.let_go();
    }

private:
    SFX_DELAY& delay;
    const float* input;
    float* out;
};

} // namespace

SFX_DELAY::SFX_DELAY() { set_time(250.0f); }

void SFX_DELAY::set_time(float ms)
{
    time = std::clamp(ms, kDelayShortestMs, kDelayLongestMs);
    const int frames = static_cast<int>(static_cast<double>(time) * kFramesPerMs);
    ring.replace(new DELAY_RING(std::max(frames, 1)));
}

int SFX_DELAY::evolue()
{
    if (!INPUT::source) {
        value = 0.0f;
        return 1;
    }
    DELAY_RING& held = ring.hold();
    value = echo(held.frames.data(), static_cast<int>(held.frames.size()), held.index, *INPUT::source, feedback,
                 mix);
    ring.let_go();
    return 1;
}

std::unique_ptr<BLOCK_STAGE> SFX_DELAY::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<DELAY_STAGE>(*this, reads.frames(INPUT::source), out);
}
