// Synthesis engine: the sample player. (Playback arrives with the module work.)
#pragma once

#include "engine/vco.h"

class SAMPLER : public VCO {
public:
    int evolue() override { return 1; }
};
