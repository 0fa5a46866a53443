// Patch editor: what the scene shows summed up in one number, so that the window is drawn only when it changes.
#pragma once

#include <cstdint>

#include "editor/scene.h"

// A hash of each panel's place, size and view and of each shown widget's picture, place, size, angle, alpha,
// hover and caption: two scenes with the same number look the same.
std::uint64_t scene_look(const PanelList& panels);
