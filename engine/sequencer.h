// Synthesis engine: step sequencer and keyboard. (Their steps arrive with the module work.)
#pragma once

#include "engine/ports.h"

class SEQUENCER : public OUTPUT, public OUTPUT_GATE, public OUTPUT_SYNC, public INPUT_SYNC {
public:
    SEQUENCER() : OUTPUT_GATE(0), OUTPUT_SYNC(0) {}
    int evolue() override { return 1; }

    char name[800] = "";
};

class KEYBOARD : public OUTPUT, public OUTPUT_GATE, public OUTPUT_SYNC {
public:
    KEYBOARD() : OUTPUT_GATE(0), OUTPUT_SYNC(0) {}
    int evolue() override { return 1; }

    char name[800] = "";
};
