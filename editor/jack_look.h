// Patch editor: the jacks beside the panels, a free input dim beside a plugged one, and their ports' names.
#pragma once

#include "editor/scene_wires.h"

enum class JackLook {
    output,
    plugged,  // an input a cable feeds
    free,     // an input nothing feeds
    offered,  // a free input a dragged cable may be dropped on
};

// Draws the jack's square in the window's 2D view.
void draw_jack(const Jack& jack, JackLook look);
// The port's name beside the jack, on the side away from its panel, on a dark ground; shortened to the room
// that the scene's panels and output jacks leave on its row.
void draw_jack_name(const GENERATOR_GUI& scene, const Jack& jack);
