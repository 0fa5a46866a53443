// Synthesis engine: what the render plan's block kernels share.
#pragma once

#include "engine/ports.h"

// A module's frames of one block sit behind the last frame of the block before:
// frames[0] is that frame, frames[1 + t] frame t. A reader that comes after the module in
// the kind order reads frame t of the block at [1 + t]; one that comes before it (or the
// module itself) reads the frame before, at [t]. Both are an array indexed by t.
constexpr int kBlockSlots = 1 + kBlockFrames;

// Where a kernel finds the frames its inputs read, resolved once when the plan is built.
class BLOCK_READS {
public:
    virtual ~BLOCK_READS() = default;
    // The block's frames as the module reading `source` sees them; null for no source.
    virtual const float* frames(const float* source) const = 0;
    virtual const int* frames(const int* source) const = 0;
};

// Where a kernel writes one module's frames of the block: its value and, for the pitch
// sources, its gate and its sync pulse (null for the kinds that have none).
struct BLOCK_OUT {
    float* value;
    int* gate;
    int* pulse;
};

// One stage of a plan: computes a block of frames of its modules at once.
class BLOCK_STAGE {
public:
    virtual ~BLOCK_STAGE() = default;
    // Frames 0 to count - 1 of the block; a kernel reads the fields that panels edit once,
    // at the start, so an edit is heard from the next block.
    virtual void run(int count) = 0;
};
