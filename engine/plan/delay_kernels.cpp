// The render plan's kernel of the echo: the step of engine/delay.cpp over a block.
#include <algorithm>

#include "engine/delay.h"
#include "engine/shared_field.h"

namespace {

// The delay's frames of a block, its place in the ring kept in a register; frame by frame,
// so that it may read itself.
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

std::unique_ptr<BLOCK_STAGE> SFX_DELAY::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<DELAY_STAGE>(*this, reads.frames(INPUT::source), out);
}
