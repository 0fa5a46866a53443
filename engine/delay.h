// Synthesis engine: the echo, a ring of the last frames fed back into itself.
#pragma once

#include <cstdio>
#include <vector>

#include "engine/ports.h"

constexpr float kDelayShortestMs = 1.0f;
constexpr float kDelayLongestMs = 2000.0f;

class SFX_DELAY : public INPUT, public OUTPUT {
public:
    SFX_DELAY();
    int evolue() override;
    // Keeps the time within 1 to 2000 ms and makes a silent ring that long: it allocates,
    // so it is called when a patch is built, never while the delay plays.
    void set_time(float ms);
    int write_desc_to_file(std::FILE* file);

    // Milliseconds; the ring holds (int)(time x 44.1) frames.
    float time = 0.0f;
    float feedback = 0.5f;
    float mix = 0.5f;
    std::vector<float> ring;
    int index = 0;
    char name[800] = "";
};
