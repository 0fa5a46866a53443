// Patch editor: what each panel shows summed up in one number, so that the window draws only what changed.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/scene.h"

// For each panel in the list's order, a hash of its place, size and view and of each shown widget's picture,
// place, size, angle, alpha, hover and caption: two panels with the same number look the same.
std::vector<std::uint64_t> panel_looks(const PanelList& panels);
