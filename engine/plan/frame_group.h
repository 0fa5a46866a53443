// Synthesis engine: modules the render plan steps together one frame at a time.
#pragma once

#include <vector>

#include "engine/block.h"
#include "engine/formant.h"
#include "engine/mixer_values.h"
#include "engine/vco.h"

// Modules stepped together one frame at a time, in the kind order, through their own steps.
// Before each step the words of the modules outside the group that it reads are set to the
// frame it would read; a word that holds one value over the block is set once, at its start.
// Oscillators, mixers and phasers read their fields once, at the start too.
class FRAME_GROUP : public BLOCK_STAGE {
public:
    template <class T>
    struct FEED {
        T* word;
        const T* frames;
        // Another member's feed sets the same word, maybe to another frame.
        bool shared;
    };
    struct MEMBER {
        // What every frame reads first, together.
        OUTPUT* module;
        void (*step)(OUTPUT*);
        float* out;
        // How it steps, chosen once.
        enum class STEP { own, free_oscillator, oscillator, mixer, phaser } how;
        // Whether a feed varies over this block.
        bool varies;
        // An oscillator with no input is stepped with what holds for the block.
        VCO* free_oscillator;
        VCO_HELD held;
        // So is one with inputs: its fields.
        VCO* oscillator;
        VCO_BLOCK oscillating;
        // So is a mixer: its live channels and volumes.
        MIXER* mixer;
        MIXER_HELD mixed;
        // A phaser with an input, not bypassed, takes its sweep's delays for the block.
        PHASER* phaser;
        std::vector<float> delays;
        std::vector<FEED<float>> value_feeds;
        std::vector<FEED<int>> int_feeds;
        int* gate;
        int* gate_out;
        int* pulse;
        int* pulse_out;
        // This block's feeds that vary come first in their lists.
        size_t varying_values;
        size_t varying_ints;
    };

    // Members in the kind order.
    void add(MEMBER member);
    void run(int count) override;

private:
    void step_frames(int count);
    static void feed(const MEMBER& m, int t);

    std::vector<MEMBER> members;
    // The members with a gate or a pulse.
    std::vector<const MEMBER*> signalling;
};
