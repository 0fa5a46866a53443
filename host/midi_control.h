// Audio host: the knobs and buttons a patch's MIDI bindings drive, set from controller messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/midi_bindings.h"

class GENERATOR;

// One bound knob or button of the running patch: the field a controller sets, and for a knob the value each
// controller position 0 to 127 gives, worked out before playing so that the audio thread only stores.
struct MIDI_CONTROL {
    static constexpr int kPositions = 128;
    int controller = 0;
    float* knob = nullptr; // a knob's field, or
    int* whole = nullptr;  // a knob's field of whole numbers, or
    int* button = nullptr; // a button's field (0 off, 1 on)
    int side = -1;         // the button's side of 64 last moved to (-1: not yet moved)
    float values[kPositions] = {};
};

// A mixer channel's volume key in the patch file, V_00 for the first.
std::string mixer_volume_key(int channel);

// The bound fields of the patch, in binding order: the patch's own modules, not its sub-patches', which a
// reload rebuilds. A binding whose module the patch lacks, or whose key names
// no knob or button a controller drives, is left out with a message "PATH: [MODULE KNOB] reason".
std::vector<MIDI_CONTROL> bind_controls(GENERATOR& patch, const std::vector<MIDI_BINDING>& bindings,
                                        const std::string& path, std::vector<std::string>* messages);
// A controller message moves every knob and button it is bound to. Never allocates: safe on the render thread.
void apply_controller(std::vector<MIDI_CONTROL>& controls, int controller, int position);
// The bindings of the file beside the patch (PATCH.midi), bound to the patch.
std::vector<MIDI_CONTROL> load_controls(GENERATOR& patch, const std::string& patch_path,
                                        std::vector<std::string>* messages);

// The played patch's bindings for the live MIDI input, swapped in whole. Not on the audio thread: it waits until
// the audio thread has let go of the bindings it replaces, and frees them.
void publish_live_controls(std::vector<MIDI_CONTROL> controls);
// On the rendering thread: a live controller message moves the knobs and buttons the published bindings bind.
void apply_live_controller(int controller, int position);
// The live input's controller messages so far, counted, and the number of the last one: MIDI learn's "the
// controller just moved", read from any thread.
struct LIVE_MOVE {
    unsigned count;
    int controller;
};
LIVE_MOVE last_live_move();
// On the rendering thread: a message of the live MIDI input, its notes to the keyboards and its controllers to
// the published bindings.
void apply_live_input(GENERATOR& patch, const unsigned char* bytes, std::size_t size);
