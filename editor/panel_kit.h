// Patch editor: module panels, the panels that show and edit one module of the running patch each.
#pragma once

#include <cstdio>
#include <string>

#include "engine/shared_field.h"
#include "gfx/zeb_panel.h"

// The drag rules of the panels' decimal parameters; values and steps in single precision, bounds compared
// in double as the stored patches were edited with.
float fine_step_up(float v);
float fine_step_down(float v);
float volume_step_up(float v);
float volume_step_down(float v);
float speed_step_up(float s);
float speed_step_down(float s);
// One degree back (up) or on (down), kept within -359 to 359.
float phase_step(float v, bool down);

// The panel's own image name: its class's pattern with the panel's name in place of "%s".
void name_picture(OBJET& panel, const char* pattern);
// One white-space-delimited word from the terminal, read unbuffered like the menus' keys; false at the end.
bool read_terminal_word(std::string& word);
// Loads the back view, then the front view, leaving the front view current.
void load_views(OBJET& panel, const char* back, const char* front);

// A label's caption, formatted; a label the current view lacks is skipped.
void show(OBJET& panel, const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A sprite's picture, formatted; skipped when absent.
void show_picture(OBJET& panel, const char* sprite, const char* format, ...) __attribute__((format(printf, 3, 4)));
BUTTON* button_named(const OBJET& panel, const char* short_name);
// The state of a button as 0 or 1; 0 when the view lacks it.
int pressed_state(const OBJET& panel, const char* button);
void set_angle(OBJET& panel, const char* slider, float value);
// Flags every widget of the current view for redraw and runs the toolkit step once.
void redraw_all(OBJET& panel);

// What a queued message says.
const char* target_name(const MESSAGE& m);
bool is_release(const MESSAGE& m);
// The mouse button of a pointer message: 1 left, 4 wheel up, 5 wheel down.
int button_of(const MESSAGE& m);
// A drag step aimed at a knob whose full name holds word; down tells "SLD_DOWN" from "SLD_UP".
bool is_drag(const MESSAGE& m, const char* word, bool& down);
bool targets(const MESSAGE& m, const char* word);

// Walks the panel's messages oldest first without removing them; handle may drop the oldest one.
template <class F>
void walk_messages(OBJET& panel, F handle)
{
    for (size_t i = panel.messages.size(); i-- > 0;)
        if (i < panel.messages.size())
            handle(panel.messages[i]);
}

// Edits a field the sound thread reads while it plays.
template <class T, class F>
T edit(T& field, F change)
{
    const T v = change(load_shared(field));
    store_shared(field, v);
    return v;
}
