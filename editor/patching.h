// Patch editor: patching with the mouse and keys: cables dragged from output jacks to input jacks, modules
// added from a list of kinds and removed, every step undone and redone.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/panel_kit.h"
#include "editor/scene_view.h"
#include "editor/scene_wires.h"
#include "editor/window_text.h"
#include "patchfile/patch_edit.h"

// The panels' edits of saved values are its undo steps too: a knob's drag from press to release is one step, and
// so are wheel notches in a row on one control; a button that changes a saved value is a step of its own.
class PATCHING : public EDIT_LISTENER {
public:
    using Say = std::function<void(const std::string&)>;
    PATCHING(GENERATOR_GUI& scene, SceneView& view, Say say);
    ~PATCHING() override;
    PATCHING(const PATCHING&) = delete;
    PATCHING& operator=(const PATCHING&) = delete;

    // An event patching takes before the panels: true when taken. Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo,
    // Delete removes the module under the pointer, Insert (Tab in a patch without keyboards, a right click on
    // empty space) opens the list of kinds; a press on an output jack drags a cable.
    bool event(const SDL_Event& e);
    // The jacks, a free input dim, the names of the pointed panel's jacks, and the cable being dragged; call it in
    // the window's 2D view.
    void draw() const;
    // The panel under the pointer, or whose jacks are: its jacks' names are shown.
    OBJET* pointed_panel() const;
    // The list of kinds while it is open: the typed filter, then the kinds it leaves, the chosen one strong.
    std::vector<BandLine> band() const;
    // Steps made since the patch was read.
    long steps() const { return made; }

    void store_edit(float& field, float value) override { keep(field, value); }
    void store_edit(int& field, int value) override { keep(field, value); }
    void modules_replaced() override { edit.forget(); }

private:
    template <class T>
    void keep(T& field, T value);
    // Where the next edit of a panel starts a step of its own: at a button press or a key, but not at a wheel
    // notch after a wheel notch.
    void mark_gesture(const SDL_Event& e);
    bool key(const SDL_keysym& key);
    bool list_key(const SDL_keysym& key);
    void open_list();
    std::vector<std::string> listed() const;
    bool press(int x, int y, int button);
    void release(int x, int y);
    // Unplugs the input and drags its cable on from the source's jack.
    void pull_plug(const Jack& source, const std::string& target, const std::string& port);
    // The dragged cable connected to the input under the point, or why not.
    void drop(int x, int y, const std::string& pulled_now);
    // The chosen kind added; a sub-patch asks for its file first.
    void add(const std::string& kind);
    std::string add_subpatch(const std::string& path);
    // The window scrolled to show the module's panel, if it has one.
    void show_module(const std::string& name);
    // The panels made anew for what the patch holds now; the answer of the step.
    std::string outcome(const std::string& refusal, const std::string& done);
    void after(const std::string& refusal, const std::string& done) { say(outcome(refusal, done)); }
    // The panels made anew for what the patch holds now, and laid out.
    void refresh();

    GENERATOR_GUI& scene;
    SceneView& view;
    Say say;
    PATCH_EDIT edit;
    long made = 0;
    bool fresh_step = true;
    bool wheeling = false;
    bool listing = false;
    TextField filter;
    int chosen = 0;
    // The jack a cable is dragged from, and the pointer.
    bool dragging = false;
    Jack from{};
    // What unplugging the dragged cable said, and the steps made before it.
    std::string pulled;
    std::size_t steps_before_pull = 0;
    int pointer_x = 0, pointer_y = 0;
};
