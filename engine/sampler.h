// Synthesis engine: the sample player. (Playback arrives with the module work.)
#pragma once

#include <cstdio>

#include "engine/vco.h"

class SAMPLER : public VCO {
public:
    SAMPLER() : VCO(1.0f, 1.0f, WAVE_SINE) {}
    int evolue() override { return 1; }
    void load_SAMPLE(const char* path) { std::snprintf(sample_file, sizeof sample_file, "%s", path); }
    int write_desc_to_file(std::FILE* file);

    char name[800] = "";
    char sample_file[80] = "";
};
