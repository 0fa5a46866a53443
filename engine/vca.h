// Synthesis engine: the envelope amplifier.
#pragma once

#include <cstdio>
#include <memory>

#include "engine/block.h"

struct VCA_MOTION;
struct VCA_SETTINGS;

// The envelope keeps no level of its own: its stages read and write the output,
// which already holds the previous sample's envelope times the input.
class VCA : public OUTPUT, public INPUT_GATE, public INPUT {
public:
    VCA() = default;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    float release_time = 0.0f;
    float env_time = 0.0f;
    int invert = 0;
    char name[88] = "";
    float attack = 1000.0f;
    float peak = 1.0f;
    float decay = 1000.0f;
    float sustain = 1.0f;
    float release = 1000.0f;
    float release_level = 0.0f;
    int bypass = 0;

    // The render plan's kernel (engine/plan/vca_kernels.cpp): a block of envelope steps over the
    // frames of its input and gate.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);
    // `count` steps with an input and a gate: their frames, and the outputs.
    void envelope(const float* input, const int* gate, float* out, int count);

private:
    VCA_MOTION motion() const;
    void set_motion(const VCA_MOTION& m);
    VCA_SETTINGS settings() const;
};
