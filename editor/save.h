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
// Writes "ZSY/<name>" atomically (the name taken whole, spaces included, without the white space around it);
// an existing file is replaced only when `overwrite` is set. Sequencer steps that differ from their partition
// file go first into a partition file of the patch's own ("PARTITIONS/<name>_<sequencer>.PAR"), never into one
// that another patch names. Once saved, the patch's path is the new file.
SaveOutcome save_patch_as(GENERATOR_GUI& scene, const std::string& name, bool overwrite);
// Asks for a name on the terminal and writes "ZSY/<name>": 1 when written, 0 when refused or failed.
int SAVE_ZSY(GENERATOR_GUI& scene, PanelList panels);
// The whole patch file: the scene's objects, then a links line for each panel with connected ports, last panel
// first; both in the order and with the comments of the file the patch was read from.
int write_patch_file(GENERATOR_GUI& scene, const PanelList& panels, std::FILE* file);
