// Patch editor: the jacks beside the panels, a free input dim beside a plugged one, and their ports' names.
#pragma once

#include <vector>

#include "editor/scene_wires.h"

enum class JackLook {
    output,
    plugged,  // an input a cable feeds
    free,     // an input nothing feeds
    offered,  // a free input a dragged cable may be dropped on
};

// Draws the jack's square in the window's 2D view.
void draw_jack(const Jack& jack, JackLook look);
// The ports' names beside the jacks of one panel, on the side away from it, on a dark ground, in one size;
// shortened to the room that the scene's panels and output jacks leave on its row when none fits.
void draw_jack_names(const GENERATOR_GUI& scene, const std::vector<Jack>& jacks);
