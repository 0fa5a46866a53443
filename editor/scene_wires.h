// Patch editor: the patch's connections drawn as wires between jacks that hang on the panels' edges.
#pragma once

#include <string>
#include <vector>

#include "editor/scene.h"

// A port of a panel shown as a jack: outside the panel's left edge for an input, its right edge for an
// output, a row each from the panel's top, so that no jack covers a caption or a control.
struct Jack {
    OBJET* panel;
    std::string name;  // JACK_ and the port's word: an input's links key, or OUT, GATE, SYNC for an output
    bool input;
    int row;
};

// The jack's port word: its name without JACK_ ("MOD_FREQ", "CHANNEL_07", "GATE_OUT").
inline std::string port_word(const Jack& jack) { return jack.name.substr(5); }

struct Connection {
    Jack from, to;
    PortLink::Signal kind;
};

constexpr float kJackSize = 16.0f;
// The free strip a jack takes beside its panel's edge.
constexpr float kJackStrip = kJackSize + 8.0f;

// Every connection whose source is a panel of the scene, with the jacks at both ends.
std::vector<Connection> connections(const GENERATOR_GUI& scene);
// An input jack's row: its port's place in the links table of the panel's kind; a mixer's row 0 adds a
// channel and channel n ("CHANNEL_07") is on row n + 1.
int input_row(const GENERATOR_GUI& scene, OBJET* panel, const std::string& port);
// Every jack of the panel: its inputs by the links table's port names (a mixer's one jack adds a channel),
// its outputs (JACK_OUT, and JACK_GATE_OUT and JACK_SYNC_OUT of a keyboard or sequencer).
std::vector<Jack> panel_jacks(const GENERATOR_GUI& scene, OBJET* panel);
// The rows the panel's jacks take, on the side that has more.
int jack_rows(const GENERATOR_GUI& scene, OBJET* panel);
// The jack's square in screen pixels, from its panel's place and size now.
Box jack_box(const Jack& jack);
// How far below its panel's top a column of that many jacks reaches.
float jacks_depth(int rows);

// Makes the wire list liens anew from the scene's connections.
void rebuild_wires(const GENERATOR_GUI& scene);
// Cables go under the panels, so that the panels stay legible; the plugs on the jacks go over everything.
// The cables sag no lower than the window's row `lowest`.
void draw_cables(int lowest);
// Every plug, or those that reach into the box.
void draw_jacks(const Box* within = nullptr);
