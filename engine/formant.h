// Synthesis engine: the formant filter and the phaser. (Their steps arrive with the module work.)
#pragma once

#include "engine/ports.h"

class FORMANT_PCF : public INPUT, public OUTPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    int evolue() override { return 1; }

    char name[800] = "";
};

class PHASER : public INPUT, public OUTPUT {
public:
    int evolue() override { return 1; }

    char name[800] = "";
};
