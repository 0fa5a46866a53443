// Patch editor: patching with the mouse and keys: cables dragged from output jacks to input jacks, modules
// added from a list of kinds and removed, every step undone and redone.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/scene_view.h"
#include "editor/scene_wires.h"
#include "editor/window_text.h"
#include "patchfile/patch_edit.h"

class PATCHING {
public:
    using Say = std::function<void(const std::string&)>;
    PATCHING(GENERATOR_GUI& scene, SceneView& view, Say say);

    // An event patching takes before the panels: true when taken. Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo,
    // Delete removes the module under the pointer, Insert (Tab in a patch without keyboards, a right click on
    // empty space) opens the list of kinds; a press on an output jack drags a cable.
    bool event(const SDL_Event& e);
    // The cable being dragged and the jacks it may be dropped on; call it in the window's 2D view.
    void draw() const;
    // The list of kinds while it is open: the typed filter, then the kinds it leaves, the chosen one strong.
    std::vector<BandLine> band() const;
    // Steps made since the patch was read.
    long steps() const { return made; }

private:
    bool key(const SDL_keysym& key);
    bool list_key(const SDL_keysym& key);
    void open_list();
    std::vector<std::string> listed() const;
    bool press(int x, int y, int button);
    void release(int x, int y);
    // The panels made anew for what the patch holds now, and the answer of the step said.
    void after(const std::string& refusal, const std::string& done);

    GENERATOR_GUI& scene;
    SceneView& view;
    Say say;
    PATCH_EDIT edit;
    long made = 0;
    bool listing = false;
    TextField filter;
    int chosen = 0;
    // The jack a cable is dragged from, and the pointer.
    bool dragging = false;
    Jack from{};
    int pointer_x = 0, pointer_y = 0;
};

// Every jack of the panel: its inputs by the links table's port names (a mixer's one jack adds a channel),
// its outputs (JACK_OUT, and JACK_GATE_OUT and JACK_SYNC_OUT of a keyboard or sequencer).
std::vector<Jack> panel_jacks(const GENERATOR_GUI& scene, OBJET* panel);
