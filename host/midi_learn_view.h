// Audio host: MIDI learn in the editor's window: the knobs a right click can bind, their tags, their pictures.
#pragma once

#include <string>

#include "editor/scene.h"
#include "host/midi_learn.h"

class GENERATOR;

// A knob or button of a panel that a controller can drive, by its module and key in the patch file; an empty
// module for none.
struct LEARNABLE {
    std::string module;
    std::string knob;
};

// The learnable knob or button drawn at the window's point (x, y), where a click there lands.
LEARNABLE learnable_at(const PanelList& panels, int x, int y);
// Turns the bound knobs and buttons the panels show to the values controllers gave their fields.
void follow_bound_controls(GENERATOR& patch, const PanelList& panels, const MIDI_LEARN& learn);
// The controller number of each bound knob and button shown, on its corner; in the window's 2D view.
void draw_learn_tags(const PanelList& panels, const MIDI_LEARN& learn, int window_height);
