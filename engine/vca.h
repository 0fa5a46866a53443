// Synthesis engine: the envelope amplifier.
#pragma once

#include "engine/ports.h"

// The envelope keeps no level of its own: its stages read and write the output,
// which already holds the previous sample's envelope times the input.
class VCA : public OUTPUT, public INPUT_GATE, public INPUT {
public:
    VCA() = default;
    int evolue() override;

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

private:
    void gate_on(int level);
    void gate_off();
    void apply_invert();
};
