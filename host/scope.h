// Audio host: the scope test's frame and the player's oscilloscope trace.
#pragma once

#include "engine/vco.h"

// Three oscillators plotted one sample per displayed frame, in one column that advances each frame.
class SCOPE_TEST {
public:
    SCOPE_TEST();
    void frame();

    VCO osc110{1.0f, 110.0f, WAVE_SINE};
    VCO osc55{1.0f, 110.0f, WAVE_SINE};
    VCO osc220{1.0f, 110.0f, WAVE_SINE};
    float X = 0;
    int T0 = 0;
    int Frames = 0;
};

// The player's trace: one point column per sample of the patch output v.
struct OSCILLOSCOPE {
    void step(float v, int length);

    float MX = 0;
};
