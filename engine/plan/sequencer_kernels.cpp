// The render plan's kernels of the pitch sources: the steps of engine/sequencer.cpp over a
// block, the keyboard's fields read once.
#include <algorithm>

#include "engine/sequencer.h"

namespace {

class SEQUENCER_STAGE : public BLOCK_STAGE {
public:
    SEQUENCER_STAGE(SEQUENCER& sequencer, const int* syncs, const BLOCK_OUT& out)
        : sequencer(sequencer), syncs(syncs), out(out)
    {
    }

    void run(int count) override
    {
        // Its pulse never moves, and comes first: the sequencer may read its own.
        std::fill_n(out.pulse, count, sequencer.pulse);
        sequencer.run_block(out.value, out.gate, syncs, count);
    }

private:
    SEQUENCER& sequencer;
    const int* syncs;
    BLOCK_OUT out;
};

class KEYBOARD_STAGE : public BLOCK_STAGE {
public:
    KEYBOARD_STAGE(KEYBOARD& keyboard, const BLOCK_OUT& out) : keyboard(keyboard), out(out) {}

    // The first frame may pulse; from the second on nothing moves but what the first left.
    void run(int count) override
    {
        for (int t = 0; t < std::min(count, 2); t++) {
            keyboard.KEYBOARD::evolue();
            out.value[t] = keyboard.value;
            out.gate[t] = keyboard.gate;
            out.pulse[t] = keyboard.pulse;
        }
        if (count > 2) {
            std::fill(out.value + 2, out.value + count, keyboard.value);
            std::fill(out.gate + 2, out.gate + count, keyboard.gate);
            std::fill(out.pulse + 2, out.pulse + count, keyboard.pulse);
        }
    }

private:
    KEYBOARD& keyboard;
    BLOCK_OUT out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> SEQUENCER::block_stage(const BLOCK_READS& reads, const BLOCK_OUT& out)
{
    return std::make_unique<SEQUENCER_STAGE>(*this, reads.frames(INPUT_SYNC::source), out);
}

std::unique_ptr<BLOCK_STAGE> KEYBOARD::block_stage(const BLOCK_OUT& out)
{
    return std::make_unique<KEYBOARD_STAGE>(*this, out);
}
