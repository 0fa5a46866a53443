// Patch editor: the patch's connections drawn as wires between jacks that hang on the panels' edges.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/scene.h"

// A jack of a panel placed in the scene (PANEL_JACK is its resource file's record).
struct Jack {
    OBJET* panel;
    std::string name;  // JACK_ and the port's word: an input's links key, or OUT, GATE_OUT, SYNC_OUT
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
// Every jack of the panel, from its resource file's JACK records: a mixer shows the jacks of the channels
// it has and, on the top row, the next channel's, where a cable adds a channel.
std::vector<Jack> panel_jacks(OBJET* panel);
// The panel's jack of that name, if it shows one.
std::optional<Jack> find_jack(OBJET* panel, const std::string& name);
// A mixer channel's jack name, from 0: "JACK_CHANNEL_07" as the channel's V_07 key in a patch file.
std::string channel_jack(int channel);
// The rows the panel's jacks take, on the side that has more.
int jack_rows(OBJET* panel);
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
