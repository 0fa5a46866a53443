// Synthesis engine: the resonant filter. (The filter arrives with the module work.)
#pragma once

#include "engine/ports.h"

class PCF : public INPUT, public OUTPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    int evolue() override { return 1; }

    char name[800] = "";
};
