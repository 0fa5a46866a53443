// Synthesis engine: the echo, a ring of the last frames fed back into itself.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/block.h"
#include "engine/swapped.h"

constexpr float kDelayShortestMs = 1.0f;
constexpr float kDelayLongestMs = 2000.0f;
// Below 1, so that an echo always dies away.
constexpr float kDelayMostFeedback = 0.99f;

// The last frames and the place in them, replaced whole when the time changes.
struct DELAY_RING {
    explicit DELAY_RING(int size) : frames(static_cast<size_t>(size), 0.0f) {}
    std::vector<float> frames;
    int index = 0;
};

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

class SFX_DELAY : public INPUT, public OUTPUT {
public:
    SFX_DELAY();
    int evolue() override;
    // Keeps the time within 1 to 2000 ms and swaps in a silent ring that long, made on the
    // calling thread: safe while the delay plays, whose thread never allocates.
    void set_time(float ms);
    int write_desc_to_file(std::FILE* file);
    // The render plan's kernel (engine/plan/delay_kernels.cpp); the feedback and the mix are read once a block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);

    // Milliseconds; the ring holds (int)(time x 44.1) frames.
    float time = 0.0f;
    float feedback = 0.5f;
    float mix = 0.5f;
    char name[800] = "";

    // The ring being played, held by the sound thread while it plays it.
    SWAPPED<DELAY_RING> ring{new DELAY_RING(1)};
};
