// Synthesis engine: the envelope amplifier. (The envelope arrives with the module work.)
#pragma once

#include "engine/ports.h"

class VCA : public OUTPUT, public INPUT_GATE, public INPUT {
public:
    int evolue() override { return 1; }

    char name[88] = "";
};
