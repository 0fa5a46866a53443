// Synthesis engine: the oscillator. (Waveforms arrive with the oscillator work.)
#pragma once

#include "engine/ports.h"

class VCO : public OUTPUT, public INPUT, public INPUT_GATE, public INPUT_SYNC, public INPUTS {
public:
    int evolue() override { return 1; }

    char name[80] = "Emptynamed_VCO";
};
