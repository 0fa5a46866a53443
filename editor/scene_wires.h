// Patch editor: the patch's connections drawn as wires between the panels of the scene.
#pragma once

#include "editor/scene.h"

// Makes the wire list liens anew from the scene's bindings: one wire per bound port fed by a shown panel,
// from the feeding panel's right edge to a plug on the fed panel's left edge.
void rebuild_wires(const GENERATOR_GUI& scene);
void draw_wires();
