// Patch editor: saving the edited patch, with its links rebuilt from the panels' modules.
#pragma once

#include <cstdio>
#include <string>

#include "editor/scene.h"

// What a save did, and the one line that tells the person so ("Saved ZSY/..." or why not).
struct SaveOutcome {
    enum Result { saved, exists, refused, failed } result;
    std::string message;
};
// Writes "ZSY/<name>" atomically; an existing file is replaced only when `overwrite` is set.
SaveOutcome save_patch_as(GENERATOR_GUI& scene, const std::string& name, bool overwrite);
// Asks for a name on the terminal and writes "ZSY/<name>": 1 when written, 0 when refused or failed.
int SAVE_ZSY(GENERATOR_GUI& scene, PanelList panels);
// The whole patch file: the scene's objects, then one links line per panel, last panel first.
int write_patch_file(GENERATOR_GUI& scene, const PanelList& panels, std::FILE* file);
